#include "platform/Files.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace brenvik::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr fs::perms groupReadable =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& file : fs::directory_iterator(folder))
        names.push_back(file.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Files, ReplacingLeavesOnlyTheFile) {
    test::TempHome home;
    const fs::path file = home.root() / "tool.desktop";
    for (const std::string text : {"first\n", "second\n"}) {
        const auto written = replaceFile(file, text, {groupReadable});
        ASSERT_TRUE(written);
        EXPECT_EQ(written->readAll(100), text);
        EXPECT_EQ(test::readFile(file), text);
    }
#ifndef _WIN32 // Windows files carry no such modes
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, groupReadable);
#endif
    EXPECT_EQ(namesIn(home.root()), (std::vector<std::string>{"tool.desktop"}));
}

TEST(Files, TemporaryFilesOfKilledSavesGoAtALaterSave) {
    test::TempHome home;
    const fs::path file = home.root() / "tool.desktop";
    struct Case {
        std::string name;
        fs::file_time_type::duration age;
        bool removed;
    };
    const std::vector<Case> cases{
        {".tool.desktop.a1B2c3", 1h, true},   {".tool.desktop.XXXXXX", StaleTemporaryAge, true},
        {".tool.desktop.Zz9Zz9", 0s, false}, // may be a save in progress
        {".tool.desktop.a1B2c", 1h, false},  // not a temporary name
        {".tool.desktop.a1-2c3", 1h, false},  {"tool.desktop.a1B2c3", 1h, false},
        {".other.desktop.a1B2c3", 1h, false},
    };
    for (const Case& c : cases) {
        test::writeFile(home.root() / c.name, "left over");
        fs::last_write_time(home.root() / c.name, fs::file_time_type::clock::now() - c.age);
    }
    ASSERT_TRUE(replaceFile(file, "text\n", {}));
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(home.root() / c.name), !c.removed) << c.name;

    // A caller that holds the save lock removes a fresh one too.
    removeStaleTemporaries(file, 0s);
    EXPECT_FALSE(fs::exists(home.root() / ".tool.desktop.Zz9Zz9"));
}

// A damaged file goes to the first free ".bad" name; moved, it is gone, copied, it stays.
TEST(Files, DamagedFilesAreSetAsideWithoutOverwritingEarlierOnes) {
    for (const Aside how : {Aside::Move, Aside::Copy}) {
        test::TempHome home;
        const fs::path file = home.root() / "hive.reg";
        test::writeFile(home.root() / "hive.reg.bad", "first");
#ifdef _WIN32 // this C++ runtime makes no symbolic links there
        test::writeFile(home.root() / "hive.reg.bad.1", "second");
#else
        // A dangling link holds its name too: moving onto it would lose nothing, but replace it.
        fs::create_symlink("missing", home.root() / "hive.reg.bad.1");
#endif
        test::writeFile(file, "damaged");
        EXPECT_EQ(setAside(file, how), home.root() / "hive.reg.bad.2");
        EXPECT_EQ(test::readFile(home.root() / "hive.reg.bad.2"), "damaged");
        EXPECT_EQ(test::readFile(home.root() / "hive.reg.bad"), "first");
#ifndef _WIN32
        EXPECT_TRUE(fs::is_symlink(home.root() / "hive.reg.bad.1"));
#endif
        EXPECT_EQ(fs::exists(file), how == Aside::Copy);
        EXPECT_EQ(setAside(home.root() / "missing.reg", how), fs::path());
    }
}

#ifndef _WIN32 // symbolic links and file modes
// Replacing through a symbolic link replaces the file it names; the new file keeps the mode of
// the old one when asked to, and takes the given one when not.
TEST(Files, ReplacingFollowsLinksAndKeepsTheModeWhenAsked) {
    test::TempHome home;
    const fs::path target = home.root() / "dotfiles" / "entry.desktop";
    const fs::path link = home.root() / "entry.desktop";
    fs::create_directories(target.parent_path());
    fs::create_symlink(target, link);
    ASSERT_TRUE(replaceFile(link, "new\n", {groupReadable, true})); // a first file
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::readFile(target), "new\n");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, groupReadable);

    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(replaceFile(link, "kept\n", {groupReadable, true}));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(replaceFile(link, "set\n", {groupReadable, false}));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, groupReadable);
    EXPECT_EQ(test::readFile(link), "set\n");
}
#endif

// A stamp tells a file that another copy replaced or changed from the one held open.
TEST(Files, StampsChangeWhenAnotherCopySaves) {
    test::TempHome home;
    const fs::path file = home.root() / "hive.reg";
    const auto held = replaceFile(file, "one\n", {});
    ASSERT_TRUE(held);
    std::error_code error;
    EXPECT_EQ(stampOf(file, error), held->stamp());
#ifdef _WIN32
    // Windows keeps a file that is open from being replaced: the save fails, the file stays.
    EXPECT_FALSE(replaceFile(file, "two\n", {}));
    EXPECT_EQ(test::readFile(file), "one\n");
    EXPECT_EQ(stampOf(file, error), held->stamp());
#else
    ASSERT_TRUE(replaceFile(file, "two\n", {}));
    EXPECT_NE(stampOf(file, error), held->stamp());
    EXPECT_EQ(held->readAll(100), "one\n"); // the old file, still open
#endif
    EXPECT_FALSE(stampOf(home.root() / "missing", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
}

TEST(Files, ReadsStopAtTheLimit) {
    test::TempHome home;
    const fs::path file = home.root() / "big";
    test::writeFile(file, std::string(10000, 'x'));
    EXPECT_EQ(readWholeFile(file, 10000)->size(), 10000u);
    EXPECT_FALSE(readWholeFile(file, 9999));
    EXPECT_FALSE(readWholeFile(home.root() / "missing", 10));
    std::string buffer = "old";
    EXPECT_TRUE(readWholeFileInto(file, buffer));
    EXPECT_EQ(buffer.size(), 10000u);
    EXPECT_FALSE(readWholeFileInto(home.root() / "missing", buffer));
    EXPECT_TRUE(buffer.empty());
}

} // namespace
} // namespace brenvik::platform
