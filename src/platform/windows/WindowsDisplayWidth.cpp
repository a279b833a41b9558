#include "platform/DisplayWidth.h"
#include "platform/windows/WideText.h"

#include <vector>
#include <windows.h>

namespace brenvik::platform {

namespace {

bool isInvisibleFormat(wchar_t c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF;
}

// A mark drawn on the character before it. Letters that carry their accent in themselves are
// non-spacing to the system too, but they are letters and take their own column.
bool isCombining(WORD type) {
    return (type & C3_NONSPACING) && !(type & C3_ALPHA);
}

// Hangul is drawn in syllables: a leading consonant and a whole syllable take two columns, the
// vowels and finals that join them none.
bool isWideHangul(wchar_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0xAC00 && c <= 0xD7A3);
}

} // namespace

// The system's character types (GetStringTypeW, CT_CTYPE3) say which characters are fullwidth,
// ideographs or kana and which are non-spacing marks; characters beyond the first plane are
// mostly ideographs and emoji, which terminals draw wide.
std::size_t displayWidth(std::string_view text) {
    const std::wstring wide = toWide(text);
    if (wide.empty())
        return 0;
    std::vector<WORD> types(wide.size());
    if (!GetStringTypeW(CT_CTYPE3, wide.data(), static_cast<int>(wide.size()), types.data()))
        return wide.size();
    std::size_t width = 0;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const wchar_t c = wide[i];
        if (IS_LOW_SURROGATE(c))
            continue;
        if (IS_HIGH_SURROGATE(c))
            width += 2;
        else if (isCombining(types[i]) || isInvisibleFormat(c) || (c >= 0x1160 && c <= 0x11FF))
            continue;
        else if (isWideHangul(c) ||
                 ((types[i] & (C3_FULLWIDTH | C3_IDEOGRAPH | C3_HIRAGANA | C3_KATAKANA)) &&
                  !(types[i] & C3_HALFWIDTH)))
            width += 2;
        else
            width += 1;
    }
    return width;
}

} // namespace brenvik::platform
