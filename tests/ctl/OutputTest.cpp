#include "ctl/Commands.h"
#include "platform/DisplayWidth.h"

#include <gtest/gtest.h>
#include <sstream>

namespace brenvik::ctl {
namespace {

TEST(DisplayWidthTest, ColumnsAsATerminalShowsTheText) {
    struct Case {
        const char* text;
        std::size_t columns;
    };
    const std::vector<Case> cases{
        {"", 0},
        {"brenvik", 7},
        {"B\xC3\xA4r", 3},                           // two bytes, one column
        {"Cafe\xCC\x81", 4},                         // combining acute accent
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", 6}, // CJK ideographs are wide
        {"\xEF\xBC\xA1", 2},                         // fullwidth A
        {"\xED\x95\x9C", 2},                         // a Hangul syllable
        {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", 2}, // the same syllable as three jamo
        {"a\u200Bb", 2},                             // zero-width space
        {"\xF0\x9F\x98\x80", 2},                     // an emoji
        {"\xC2\xAD", 1},                             // the soft hyphen shows
        {"a\xFFz", 3},                               // a stray byte shows as one mark
        {"\xE6\x97", 1},                             // a cut-off sequence likewise
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::displayWidth(c.text), c.columns) << c.text;
}

TEST(DisplayWidthTest, TablesPadEachCellToItsColumnsWidth) {
    std::ostringstream out;
    printColumns(out, {{"Name", "PID"}, {"B\xC3\xA4r", "1"}, {"\xE6\x97\xA5\xE6\x9C\xAC", "2"}});
    EXPECT_EQ(out.str(), "Name  PID\n"
                         "B\xC3\xA4r   1\n"
                         "\xE6\x97\xA5\xE6\x9C\xAC  2\n");
    out.str({});
    printAligned(out, {{"\xC3\x84rger:", "1"}, {"Total:", "2"}});
    EXPECT_EQ(out.str(), "\xC3\x84rger:  1\n"
                         "Total:  2\n");
}

} // namespace
} // namespace brenvik::ctl
