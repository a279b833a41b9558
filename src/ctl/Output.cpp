/*
 * Shared output for the brenvikctl commands. Widths come from platform::displayWidth, not byte
 * counts, so aligned columns stay aligned with wide or multi-byte text. printAligned and
 * printColumns both pad through printPadded, so each padded cell is followed by its fill and two
 * blanks.
 */
#include "ctl/Commands.h"
#include "platform/DisplayWidth.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <ostream>

namespace brenvik::ctl {

namespace {

// The cell and the blanks that fill it to the width, then the two between columns.
void printPadded(std::ostream& out, const std::string& cell, std::size_t width) {
    // The width must be at least the cell's display width, which holds because callers pass the
    // widest cell of the column. Example: a cell of width 3 in a column of 7 gets 4 + 2 = 6
    // blanks.
    out << cell << std::string(width - platform::displayWidth(cell) + 2, ' ');
}

} // namespace

void printAligned(std::ostream& out, const std::vector<std::pair<std::string, std::string>>& rows) {
    // There are two passes: the widest caption is found first, so every value starts in the same
    // column.
    std::size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, platform::displayWidth(row.first));
    for (const auto& [caption, value] : rows) {
        printPadded(out, caption, width);
        out << value << '\n';
    }
}

void printColumns(std::ostream& out, const std::vector<std::vector<std::string>>& rows) {
    // Rows may differ in length: widths grows to the longest row, and a column's width comes only
    // from the rows that reach it.
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        if (widths.size() < row.size())
            widths.resize(row.size());
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], platform::displayWidth(row[column]));
    }
    for (const auto& row : rows) {
        // The last cell of a row is never padded, so lines carry no trailing blanks. An empty row
        // prints only its newline.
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
