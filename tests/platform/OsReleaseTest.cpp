/*
 * Tests the shell-style parser for os-release text, and the read-only registry key built from two
 * os-release files and a machine id. The parser yields a map from name to value and drops lines it
 * cannot read. The key shows ProductName from the first file that exists and ProductID from a
 * well-formed id, always as string values. It refuses all writes.
 */
#include "platform/linux/OsRelease.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace brenvik::platform {
namespace {

using test::writeFile;

TEST(OsRelease, ParsesShellStyleAssignments) {
    const auto values = parseOsRelease("# comment\n"
                                       "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                       "NAME='Single $quoted'\n"
                                       "ID=debian\n"
                                       "  VERSION_ID=12  \r\n"
                                       "ESCAPED=\"say \\\"hi\\\" \\$5 \\\\ \\`x\\` \\n\"\n"
                                       "UNQUOTED=a\\ b\n"
                                       "EMPTY=\n"
                                       "CONCAT=\"a\"\"b\"\n"
                                       "OPEN=\"never closed\n"
                                       "bad-key=x\n"
                                       "=nothing\n"
                                       "no equals sign\n");
    const std::map<std::string, std::string> expected{
        {"PRETTY_NAME", "Debian GNU/Linux 12 (bookworm)"},
        {"NAME", "Single $quoted"},
        {"ID", "debian"},
        {"VERSION_ID", "12"},
        {"ESCAPED", "say \"hi\" $5 \\ `x` \\n"},
        {"UNQUOTED", "a b"},
        {"EMPTY", ""},
    };
    EXPECT_EQ(values, expected);
}

class OsReleaseKeyTest : public ::testing::Test {
protected:
    test::TempHome home;
    // The two os-release paths point into the temporary home and do not exist until a test writes
    // them. The id is a 32-character hex string.
    OsReleaseKey::Files files{home.root() / "etc-os-release", home.root() / "usr-lib-os-release",
                              "57e00f0d174d48ac8f9bf56f7abe7c48"};
    // The key reads the files on each query, which is why writes made after it is built still show
    // up.
    OsReleaseKey key{files};

    std::optional<std::string> text(std::string_view name) {
        auto value = key.value(name);
        if (!value)
            return std::nullopt;
        // Every value the key returns must be a REG_SZ string.
        EXPECT_EQ(value->type, REG_SZ);
        return value->text;
    }
};

TEST_F(OsReleaseKeyTest, ProductNameAndIdComeFromTheSystemFiles) {
    writeFile(files.osRelease, "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12\"\n");
    writeFile(files.osReleaseFallback, "PRETTY_NAME=\"Fallback\"\n");
    EXPECT_EQ(text("ProductName"), "Debian GNU/Linux 12");
    // Value names are matched without regard to case.
    EXPECT_EQ(text("productid"), "57e00f0d174d48ac8f9bf56f7abe7c48"); // a made-up machine's
    // Both names are listed in a fixed order whenever the id is valid.
    EXPECT_EQ(key.valueNames(), (std::vector<std::string>{"ProductName", "ProductID"}));
    EXPECT_FALSE(key.value("CSDVersion")); // no Linux counterpart
    // The key is read-only, so any write is refused with ERROR_ACCESS_DENIED.
    EXPECT_EQ(key.setValue("ProductName", RegValue::string("x")), ERROR_ACCESS_DENIED);
}

TEST_F(OsReleaseKeyTest, FallbacksAndAbsentValues) {
    files.productId = "";
    // Neither file exists and the id is empty, so the key has no value names.
    EXPECT_TRUE(OsReleaseKey(files).valueNames().empty());
    writeFile(files.osReleaseFallback, "NAME=Fallback\n");
    EXPECT_EQ(text("ProductName"), "Fallback"); // NAME when PRETTY_NAME is missing
    writeFile(files.osRelease, "ID=x\n");
    // The first file exists but has neither PRETTY_NAME nor NAME, so "Linux" is used and the
    // fallback file is not read.
    EXPECT_EQ(text("ProductName"), "Linux"); // the first file alone counts once it exists
    // An empty id, the word "uninitialized", and an id with non-hex characters each give no
    // ProductID.
    for (const char* id : {"", "uninitialized", "5f2b8a0c9e4d4c7a8b1e2d3f4a5b6cZZ"}) {
        files.productId = id;
        EXPECT_FALSE(OsReleaseKey(files).value("ProductID")) << id;
    }
}

} // namespace
} // namespace brenvik::platform
