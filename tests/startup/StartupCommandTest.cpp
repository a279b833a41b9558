/*
 * Drives the brenvikctl startup commands (list, disable, enable, delete) against a fake platform
 * in a temporary home, and checks their exit codes, their text and JSON output, the Run values
 * left in the fake registry and the store file. Each test starts with a user Run value "app" and a
 * machine Run value "Backup". It calls run() with the command's arguments, then reads back the
 * streams, the registry values or the store through stored(). Exit code 0 is success, 1 a name
 * that matches nothing or a store that cannot be read, and 2 bad usage.
 */
#include "RunKeys.h"
#include "ctl/Commands.h"
#include "fakes/FakePlatform.h"
#include "startup/StartupClass.h"
#include "startup/StartupStore.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>

namespace brenvik {
namespace {

using namespace platform;
using test::putString;
using test::RunKey;
using test::valueOf;

class StartupCommandTest : public ::testing::Test {
protected:
    test::TempHome home;
    test::FakePlatformScope fake;
    std::ostringstream out;
    std::ostringstream err;

    StartupCommandTest() {
        std::filesystem::create_directories(home.root() / "portable");
        // stored() and the existence checks read startup.dat from this same portable folder.
        fake->fakeSystem().program = home.root() / "portable" / "brenvik";
        putString(HKEY_CURRENT_USER, RunKey, "app", "/usr/bin/app");
        putString(HKEY_LOCAL_MACHINE, RunKey, "Backup", "/usr/bin/backup --quiet");
    }

    int run(std::vector<std::string> args, bool json = false) {
        // Both streams are emptied so that each call's output is read on its own; otherwise a
        // second run in one test would append to the first run's text.
        out.str({});
        err.str({});
        ctl::Invocation call{std::move(args), json, out, err};
        return ctl::runStartup(call);
    }
    // Reads the store back from disk as name and enabled pairs in stored order, so a test sees
    // what a later run would load.
    std::vector<std::pair<std::string, bool>> stored() {
        TStartupList list;
        list.LoadFromFile(home.root() / "portable" / "startup.dat");
        std::vector<std::pair<std::string, bool>> entries;
        for (int i = 0; i < list.Count(); ++i)
            entries.emplace_back(list.Items(i)->Name(), list.Items(i)->Enabled());
        return entries;
    }
};

TEST_F(StartupCommandTest, ListShowsEntriesByNameAsTextAndJson) {
    ASSERT_EQ(run({"list"}), 0);
    std::istringstream lines(out.str());
    std::string header;
    std::string first;
    std::getline(lines, header);
    std::getline(lines, first);
    // rfind at position 0 only checks that the line starts with the given text.
    EXPECT_EQ(header.rfind("Program Name", 0), 0u);
    EXPECT_EQ(first.rfind("app ", 0), 0u) << first;
    EXPECT_NE(first.find("Active"), std::string::npos);

    ASSERT_EQ(run({"list"}, true), 0);
    const auto json = nlohmann::json::parse(out.str());
    // JSON rows come in the same name order as the text, "app" then "Backup", so index 1 is the
    // machine entry.
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[1]["name"], "Backup");
    EXPECT_EQ(json[1]["status"], "Active");
    EXPECT_EQ(json[1]["commandLine"], "/usr/bin/backup --quiet");
    EXPECT_EQ(json[1]["location"], test::MachineRun);
    // Listing alone never creates the store file.
    EXPECT_FALSE(std::filesystem::exists(home.root() / "portable" / "startup.dat"));
}

TEST_F(StartupCommandTest, JsonReplacesBytesThatAreNotUtf8) {
    // The name holds a lone byte that is not valid UTF-8, so JSON output replaces it.
    putString(HKEY_CURRENT_USER, RunKey, "caf\xe9", "/usr/bin/caf\xe9");
    ASSERT_EQ(run({"list"}, true), 0);
    const auto json = nlohmann::json::parse(out.str());
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(json[2]["name"], "caf\uFFFD");
    EXPECT_EQ(json[2]["commandLine"], "/usr/bin/caf\uFFFD");
    // disable still matches the raw bytes, while its JSON report carries the replacement
    // character.
    ASSERT_EQ(run({"disable", "caf\xe9"}, true), 0);
    EXPECT_EQ(nlohmann::json::parse(out.str())["entries"][0]["name"], "caf\uFFFD");
}

TEST_F(StartupCommandTest, DisableEnableAndDeleteGoThroughTheStore) {
    // The name matches without regard to case, and the report uses the entry's own spelling.
    ASSERT_EQ(run({"disable", "APP"}), 0) << err.str();
    EXPECT_EQ(out.str(), "Disabled app (" + test::UserRun + ")\n");
    EXPECT_FALSE(valueOf(HKEY_CURRENT_USER, RunKey, "app"));
    // The store keeps every entry with its enabled flag, not just the one that was disabled.
    EXPECT_EQ(stored(),
              (std::vector<std::pair<std::string, bool>>{{"app", false}, {"Backup", true}}));

    ASSERT_EQ(run({"list"}, true), 0);
    EXPECT_EQ(nlohmann::json::parse(out.str())[0]["status"], "Disabled");

    ASSERT_EQ(run({"enable", "app"}, true), 0);
    const auto json = nlohmann::json::parse(out.str());
    EXPECT_EQ(json["action"], "Enabled");
    EXPECT_EQ(json["entries"][0]["status"], "Active");
    EXPECT_EQ(valueOf(HKEY_CURRENT_USER, RunKey, "app"), RegValue::string("/usr/bin/app"));

    ASSERT_EQ(run({"delete", "Backup"}), 0);
    EXPECT_FALSE(valueOf(HKEY_LOCAL_MACHINE, RunKey, "Backup"));
    EXPECT_EQ(stored(), (std::vector<std::pair<std::string, bool>>{{"app", true}}));
}

TEST_F(StartupCommandTest, NameThatMatchesNothingFailsAndChangesNothing) {
    const auto before = test::runValues();
    EXPECT_EQ(run({"disable", "nothing"}), 1);
    EXPECT_EQ(err.str(), "brenvikctl: no startup entry is named 'nothing'\n");
    EXPECT_EQ(test::runValues(), before);
    EXPECT_FALSE(std::filesystem::exists(home.root() / "portable" / "startup.dat"));
}

TEST_F(StartupCommandTest, StoreThatCannotBeReadIsNeitherChangedNorReplaced) {
#ifdef _WIN32
    GTEST_SKIP() << "a pipe in a file's place is a POSIX file system's";
#else
    const auto store = home.root() / "portable" / "startup.dat";
    // A FIFO stands where the store file should be, so reading the store fails.
    ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
    const auto before = test::runValues();
    for (const char* command : {"disable", "delete"}) {
        // Both commands must fail before they touch any Run value, and must leave the FIFO in
        // place.
        EXPECT_EQ(run({command, "app"}), 1) << command;
        EXPECT_NE(err.str().find("could not be read"), std::string::npos) << err.str();
        EXPECT_EQ(test::runValues(), before) << command;
        EXPECT_TRUE(std::filesystem::is_fifo(store)) << command;
    }
#endif
}

// Columns line up on a terminal whatever the names' characters: "Bär" takes 3 columns (4 bytes),
// "日本語" 6 (9 bytes), "Café" spelt with a combining accent 4 (6 bytes).
TEST_F(StartupCommandTest, ListPadsColumnsByDisplayWidth) {
    putString(HKEY_CURRENT_USER, RunKey, "B\xC3\xA4r", "/b");
    putString(HKEY_CURRENT_USER, RunKey, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "/j");
    putString(HKEY_CURRENT_USER, RunKey, "Cafe\xCC\x81", "/c");
    ASSERT_EQ(run({"list"}), 0) << err.str();
    // Each column is its widest cell plus two spaces: "Program Name" gives 12 + 2 = 14, and
    // "/usr/bin/backup --quiet" gives 23 + 2 = 25. Rows sort by name, with non-ASCII names after
    // ASCII ones.
    const std::vector<std::string> expected{
        "Program Name  Status  Command Line             Location",
        "app           Active  /usr/bin/app             " + test::UserRun,
        "Backup        Active  /usr/bin/backup --quiet  " + test::MachineRun,
        "B\xC3\xA4r           Active  /b                       " + test::UserRun,
        "Cafe\xCC\x81          Active  /c                       " + test::UserRun,
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E        Active  /j                       " +
            test::UserRun,
    };
    std::istringstream text(out.str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    EXPECT_EQ(lines, expected);
}

TEST_F(StartupCommandTest, BadUsageIsExitCodeTwo) {
    // The cases are no command, disable without a name, list with an extra word, an unknown
    // command, and enable with two names.
    const std::vector<std::vector<std::string>> cases{
        {}, {"disable"}, {"list", "extra"}, {"rename", "app"}, {"enable", "a", "b"}};
    for (const auto& args : cases)
        EXPECT_EQ(run(args), 2) << (args.empty() ? "" : args[0]);
}

} // namespace
} // namespace brenvik
