/*
 * Checks how desktop entry text is parsed, edited and written back, and how Exec command lines are
 * split and joined. Reading covers key trimming, string escapes, booleans and group order. Editing
 * must keep every untouched line byte for byte, CRLF endings included, and add a missing main
 * group in a fixed place. The escape and Exec tests feed each function's output back into its
 * inverse, so every listed value must survive the round trip.
 */
#include "platform/DesktopEntry.h"

#include <gtest/gtest.h>

namespace brenvik::platform {
namespace {

TEST(DesktopEntry, ReadsKeysOfTheMainGroupOnly) {
    // The spaces around "=" on the Name line are trimmed away. "\\s" in a value reads as a space
    // and "\\\\" reads as one backslash. Exec in the action group is a key of its own and does not
    // change the main group's Exec.
    const auto entry = DesktopEntry::parse("# written by hand\n"
                                           "[Desktop Entry]\n"
                                           "Name = Mail checker\n"
                                           "Name[de]=Postprüfer\n"
                                           "Exec=check\\smail \\\\ now\n"
                                           "Hidden= true\n"
                                           "X-Flag=maybe\n"
                                           "[Desktop Action New]\n"
                                           "Exec=other\n");
    EXPECT_EQ(entry.string("Desktop Entry", "Name"), "Mail checker");
    EXPECT_EQ(entry.string("Desktop Entry", "Name[de]"), "Postprüfer");
    EXPECT_EQ(entry.string("Desktop Entry", "Exec"), "check mail \\ now");
    EXPECT_EQ(entry.string("Desktop Action New", "Exec"), "other");
    // " true" still reads as true once the leading space is trimmed. "maybe" is neither boolean
    // word, so the next line expects nullopt rather than false.
    EXPECT_EQ(entry.boolean("Desktop Entry", "Hidden"), true);
    EXPECT_EQ(entry.boolean("Desktop Entry", "X-Flag"), std::nullopt);
    EXPECT_FALSE(entry.raw("Desktop Entry", "Icon"));
    // Groups come back in the order they appear in the file.
    EXPECT_EQ(entry.groups(), (std::vector<std::string>{"Desktop Entry", "Desktop Action New"}));
}

TEST(DesktopEntry, ChangesOnlyTheLinesItMust) {
    const std::string text = "# comment\r\n"
                             "[Desktop Entry]\r\n"
                             "Type=Application\r\n"
                             "Exec=old\r\n"
                             "Name[fr]=Nom\r\n"
                             "odd line without equals\r\n"
                             "\r\n"
                             "[Other]\r\n"
                             "Exec=keep";
    auto entry = DesktopEntry::parse(text);
    // With no edits, text() returns the input unchanged, including its CRLF line ends and the
    // file's missing final newline.
    EXPECT_EQ(entry.text(), text);
    // The line without "=" is what marks the entry as holding unknown lines.
    EXPECT_TRUE(entry.hasUnknownLines());
    entry.setString("Desktop Entry", "Exec", "new");
    entry.setRaw("Desktop Entry", "Hidden", "true");
    // A rewritten line ends in "\n", not in the CRLF of the line it replaced. The new Hidden key
    // goes right after the group's last key line, ahead of the unknown line and the blank line.
    EXPECT_EQ(entry.text(), "# comment\r\n[Desktop Entry]\r\nType=Application\r\nExec=new\n"
                            "Name[fr]=Nom\r\nHidden=true\nodd line without equals\r\n\r\n"
                            "[Other]\r\nExec=keep");
    // The predicate accepts every value, so the count of 1 shows that exactly one Hidden line
    // existed.
    EXPECT_EQ(entry.removeIf("Desktop Entry", "Hidden", [](auto) { return true; }), 1u);
    entry.setString("Desktop Entry", "Exec", "old\r");
    EXPECT_NE(entry.text(), text); // "\r" is escaped, not a line end
    entry.setRaw("Desktop Entry", "Exec", "old");
    // Removing Hidden drops its whole line; every other line keeps its original ending.
    EXPECT_EQ(entry.text(), "# comment\r\n[Desktop Entry]\r\nType=Application\r\nExec=old\n"
                            "Name[fr]=Nom\r\nodd line without equals\r\n\r\n[Other]\r\nExec=keep");
}

TEST(DesktopEntry, MissingMainGroupGoesBeforeOtherGroups) {
    auto entry = DesktopEntry::parse("# top\n[Other]\nA=1\n");
    // The new main group goes after the leading comment but before the first existing group.
    entry.setRaw("Desktop Entry", "Hidden", "true");
    EXPECT_EQ(entry.text(), "# top\n[Desktop Entry]\nHidden=true\n[Other]\nA=1\n");
    DesktopEntry fresh;
    fresh.setRaw("Desktop Entry", "Type", "Application");
    fresh.setString("Desktop Entry", "Name", " lead");
    // A leading space is written as "\\s" so that the trimming seen in the first test cannot drop
    // it. The next line parses the text again to confirm this.
    EXPECT_EQ(fresh.text(), "[Desktop Entry]\nType=Application\nName=\\slead\n");
    EXPECT_EQ(DesktopEntry::parse(fresh.text()).string("Desktop Entry", "Name"), " lead");
}

TEST(DesktopEntry, StringEscapesRoundTrip) {
    // Each value holds a character the format must escape: leading or trailing spaces, control
    // characters, a backslash or a semicolon.
    for (const std::string value : {"", " a", "tab\there", "line\nbreak", "cr\rx", "back\\slash",
                                    "semi;colon", "trailing "}) {
        const auto escaped = escapeDesktopString(value);
        // No raw newline may remain, so an escaped value always fits on one line.
        EXPECT_EQ(escaped.find('\n'), std::string::npos) << value;
        EXPECT_EQ(unescapeDesktopString(escaped), value) << value;
    }
}

TEST(DesktopEntry, SplitsExecLines) {
    // Inside double quotes, a backslash escapes ", $, ` and \\. "%%" becomes a single "%", a pair
    // of quotes gives an empty argument, and an empty line gives no arguments at all.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"/usr/bin/app", {"/usr/bin/app"}},
        {"app  --flag\targ", {"app", "--flag", "arg"}},
        {R"("/opt/my apps/app" %U)", {"/opt/my apps/app", "%U"}},
        {R"("a \"quoted\" \$HOME \`x\` \\ end")", {R"(a "quoted" $HOME `x` \ end)"}},
        {"app 100%%", {"app", "100%"}},
        {R"(app "")", {"app", ""}},
        {"", {}},
    };
    for (const auto& [exec, arguments] : cases)
        EXPECT_EQ(splitExec(exec), arguments) << exec;
    // An unclosed quote gives no result instead of a partial split.
    EXPECT_FALSE(splitExec(R"("unclosed)"));
}

TEST(DesktopEntry, JoinsExecLinesThatSplitBack) {
    const std::vector<std::vector<std::string>> cases{
        {"/usr/bin/app"},
        {"/opt/my apps/app", "--min"},
        {"a\"b", "$HOME", "`x`", "back\\slash", "~", "a;b", "50%", "#", "(x)", "it's"},
        {""},
        {"new\nline", "\ttab"},
    };
    for (const auto& arguments : cases) {
        // joinExec must quote or escape every argument that splitExec would otherwise break apart
        // or reinterpret.
        const std::string exec = joinExec(arguments);
        EXPECT_EQ(splitExec(exec), arguments) << exec;
        // Through the file as well: string escapes are undone before the quoting.
        EXPECT_EQ(splitExec(unescapeDesktopString(escapeDesktopString(exec))), arguments) << exec;
    }
    // Only the argument containing a space is quoted; "--min" is left bare.
    EXPECT_EQ(joinExec({"/opt/my apps/app", "--min"}), R"("/opt/my apps/app" --min)");
    // Worked example: the argument C:\x has one backslash. joinExec quotes it and doubles the
    // backslash to two, and escapeDesktopString doubles each again, giving the four in the
    // expected text.
    EXPECT_EQ(escapeDesktopString(joinExec({"C:\\x"})), R"("C:\\\\x")");
}

} // namespace
} // namespace brenvik::platform
