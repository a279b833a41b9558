#include "ctl/Commands.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace brenvik::ctl {

namespace {

// The columns a terminal gives one character: none to combining marks, invisible format
// characters and the vowels and finals that join a Hangul syllable; two to East Asian wide and
// fullwidth characters. A byte that is not UTF-8 shows as one replacement character.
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

// The cell and the blanks that fill it to the width, then the two between columns.
void printPadded(std::ostream& out, const std::string& cell, std::size_t width) {
    out << cell << std::string(width - displayWidth(cell) + 2, ' ');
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

void printAligned(std::ostream& out, const std::vector<std::pair<std::string, std::string>>& rows) {
    std::size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, displayWidth(row.first));
    for (const auto& [caption, value] : rows) {
        printPadded(out, caption, width);
        out << value << '\n';
    }
}

void printColumns(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        if (widths.size() < row.size())
            widths.resize(row.size());
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], displayWidth(row[column]));
    }
    for (const auto& row : rows) {
        for (std::size_t column = 0; column + 1 < row.size(); ++column)
            printPadded(out, row[column], widths[column]);
        if (!row.empty())
            out << row.back();
        out << '\n';
    }
}

void printJson(std::ostream& out, const nlohmann::ordered_json& json) {
    out << json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

} // namespace brenvik::ctl
