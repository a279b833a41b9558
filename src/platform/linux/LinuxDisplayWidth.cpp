#include "platform/DisplayWidth.h"

#include <cstdint>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace brenvik::platform {

namespace {

// ICU's character properties: the vowels and finals that join a Hangul syllable take no column
// of their own, and the soft hyphen shows although it is a format character.
std::size_t columnsOf(UChar32 c) {
    if (c < 0)
        return 1;
    const auto type = static_cast<UCharCategory>(u_charType(c));
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK ||
        (type == U_FORMAT_CHAR && c != 0x00AD) || (c >= 0x1160 && c <= 0x11FF))
        return 0;
    const auto width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

} // namespace

std::size_t displayWidth(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::size_t width = 0;
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        width += columnsOf(c);
    }
    return width;
}

} // namespace brenvik::platform
