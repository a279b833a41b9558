// The startup model over the real Run keys: the user's and the system's autostart entries in
// temporary XDG folders.

#include "RunKeys.h"
#include "ctl/Commands.h"
#include "fakes/FakePlatform.h"
#include "platform/linux/LinuxServices.h"
#include "startup/StartupClass.h"
#include "support/SmallDisk.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tuple>

namespace brenvik {
namespace {

using namespace platform;
using test::RunKey;

// Splits text at newlines with getline, so a trailing newline adds no empty last line and empty
// text gives no lines. The tests compare desktop files as sets of lines, so a rewrite may reorder
// lines or add keys without failing.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

using Row = std::tuple<std::string, std::string, std::string, std::string>;

// Each test gets its own temporary home, fake platform and store path. The member initializers
// read home, so home must stay declared before the folder and store paths that are built from it.
class StartupAutostartTest : public ::testing::Test {
protected:
    test::TempHome home;
    test::FakePlatformScope fake;
    // The user's autostart folder. An entry written here is listed at the user Run location,
    // test::UserRun.
    std::filesystem::path userFolder = home.config() / "autostart";
    // The system's autostart folder. An entry here is listed at the machine Run location, and the
    // tests write to it directly, as a package would.
    std::filesystem::path systemFolder = home.root() / "etc-xdg" / "autostart";
    // Where brenvikctl keeps it too: the program's folder, a portable copy's.
    std::filesystem::path store = home.root() / "portable" / "startup.dat";

    // Runs before any list or brenvikctl call. The fake platform's registry becomes the one from
    // makeLinuxRegistry, whose Run keys the tests read as autostart entries. The program file is
    // placed beside the store, so the program and brenvikctl use the same store.
    StartupAutostartTest() {
        fake->registry = makeLinuxRegistry();
        std::filesystem::create_directories(store.parent_path());
        fake->fakeSystem().program = store.parent_path() / "brenvik";
        // Set once here, so every scan and ctl call in a test runs under the same desktop setting.
        home.setEnv("XDG_CURRENT_DESKTOP", "GNOME");
    }

    // A run of the program: the store, then a refresh as the Startup page does it.
    void start(TStartupList& list) {
        // Order matters: first the store is loaded, then enabled entries whose value is no longer
        // current are dropped, and only then the registry is scanned. A live value therefore comes
        // back once, through the scan, while a disabled entry stays from the store. Example: a
        // stored enabled "gone" whose desktop file was deleted fails IsValueCurrent and is deleted
        // here; the scan then finds nothing, which leaves zero entries.
        list.LoadFromFile(store);
        // i advances only when nothing is deleted, because Delete shifts the next entry into slot
        // i.
        for (int i = 0; i < list.Count();) {
            if (list.Items(i)->Enabled() && !list.Items(i)->IsValueCurrent())
                list.Delete(i);
            else
                ++i;
        }
        list.ScanRegistry();
    }
    // Returns the first entry with exactly this name, or nullptr.
    static TStartupItem* find(TStartupList& list, const std::string& name) {
        for (int i = 0; i < list.Count(); ++i)
            if (list.Items(i)->Name() == name)
                return list.Items(i);
        return nullptr;
    }
    // Also matches the enabled state. This tells an old disabled entry from a live one of the same
    // name.
    static TStartupItem* find(TStartupList& list, const std::string& name, bool enabled) {
        for (int i = 0; i < list.Count(); ++i)
            if (list.Items(i)->Name() == name && list.Items(i)->Enabled() == enabled)
                return list.Items(i);
        return nullptr;
    }
    // The rows a fresh start of the program shows, sorted.
    std::vector<Row> programRows() {
        // A new list on each call, so the rows reflect only what the store and folders hold, not
        // any list a test still has open. Sorting makes the comparison independent of list order.
        TStartupList list;
        start(list);
        std::vector<Row> rows;
        for (int i = 0; i < list.Count(); ++i) {
            const TStartupItem& item = *list.Items(i);
            // "Active" and "Disabled" are the status words brenvikctl's JSON uses, so these rows
            // compare directly with ctlRows.
            rows.emplace_back(item.Name(), item.Enabled() ? "Active" : "Disabled",
                              item.CommandLine(), item.Location());
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Runs one brenvikctl startup command and returns its exit code: 0 on success, and 1 on the
    // failure the full-disk test expects. ctlOut is emptied first, so ctlRows parses only this
    // call's output. ctlErr keeps the text of earlier calls in the same test.
    int ctl(std::vector<std::string> args, bool json = false) {
        ctl::Invocation call{std::move(args), json, ctlOut, ctlErr};
        ctlOut.str({});
        return ctl::runStartup(call);
    }
    // What `brenvikctl startup list` shows, sorted.
    std::vector<Row> ctlRows() {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_EQ(ctl({"list"}, true), 0) << ctlErr.str();
        std::vector<Row> rows;
        // The output is a JSON array. The name, status, commandLine and location fields of each
        // element make one row.
        for (const auto& entry : nlohmann::json::parse(ctlOut.str()))
            rows.emplace_back(entry["name"], entry["status"], entry["commandLine"],
                              entry["location"]);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    std::ostringstream ctlOut;
    std::ostringstream ctlErr;
};

TEST_F(StartupAutostartTest, UserEntryKeepsItsOtherKeysThroughDisableRestartEnable) {
    const std::string original = "[Desktop Entry]\n"
                                 "Type=Application\n"
                                 "Name=Note Taker\n"
                                 "Name[de]=Notizen\n"
                                 "Comment=Keeps notes\n"
                                 "Exec=/usr/bin/notes --tray\n"
                                 "Icon=notes\n"
                                 "X-Custom-Key=kept\n";
    test::writeFile(userFolder / "notes.desktop", original);
    {
        TStartupList list;
        start(list);
        TStartupItem* notes = find(list, "notes");
        ASSERT_NE(notes, nullptr);
        EXPECT_TRUE(notes->Enabled());
        EXPECT_EQ(notes->CommandLine(), "/usr/bin/notes --tray");
        EXPECT_EQ(notes->Location(), test::UserRun);
        notes->SetEnabled(false);
        ASSERT_TRUE(list.SaveToFile(store).saved);
    }
    // After the disable and the save, the user Run key holds no "notes" value.
    EXPECT_FALSE(test::valueOf(HKEY_CURRENT_USER, RunKey, "notes"));

    TStartupList list;
    start(list);
    TStartupItem* notes = find(list, "notes");
    ASSERT_NE(notes, nullptr);
    EXPECT_FALSE(notes->Enabled());
    EXPECT_EQ(notes->CommandLine(), "/usr/bin/notes --tray");
    // Only the stored disabled entry is listed. With its value gone, the scan adds no second
    // "notes".
    EXPECT_EQ(list.Count(), 1);

    // Enabling writes the command back as a plain string value under the user Run key.
    notes->SetEnabled(true);
    EXPECT_EQ(test::valueOf(HKEY_CURRENT_USER, RunKey, "notes"),
              RegValue::string("/usr/bin/notes --tray"));
    const auto after = linesOf(test::readFile(userFolder / "notes.desktop"));
    // Each original line must appear somewhere in the rewritten file, in any order. Other lines
    // may be added, but not Hidden=true.
    for (const std::string& line : linesOf(original))
        EXPECT_NE(std::find(after.begin(), after.end(), line), after.end()) << line;
    EXPECT_EQ(std::find(after.begin(), after.end(), "Hidden=true"), after.end());
}

// brenvikctl on an autostart folder whose disk is full: the command fails with one message, and
// the entry, in its folder and in the store, stays what the session starts.
TEST_F(StartupAutostartTest, CtlChangeTheDiskRefusesLeavesTheEntryAsItWas) {
    test::SmallDisk disk{userFolder};
    // When the small disk cannot be set up on this machine, unavailable() gives the reason and the
    // test is skipped.
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    const std::string text = "[Desktop Entry]\nType=Application\nExec=tool\n";
    test::writeFile(userFolder / "tool.desktop", text);
    // The disk is filled only after the entry is written, so the entry exists but disabling it has
    // no room.
    disk.fill();
    EXPECT_EQ(ctl({"disable", "tool"}), 1);
    EXPECT_NE(ctlErr.str().find("could not be written"), std::string::npos) << ctlErr.str();
    // The desktop file must still be byte for byte what was written.
    EXPECT_EQ(test::readFile(userFolder / "tool.desktop"), text);
    disk.free();
    // Still listed as active with its command. Neither the folder nor the store recorded the
    // failed disable.
    const Row active{"tool", "Active", "tool", test::UserRun};
    EXPECT_EQ(programRows(), std::vector<Row>{active});
}

TEST_F(StartupAutostartTest, SystemEntryIsMaskedByAUserOverrideAndNeverWritten) {
    // A real entry of this system when there is one, else one of the same shape.
    const std::filesystem::path real = "/etc/xdg/autostart/xdg-user-dirs.desktop";
    // Uses the machine's own xdg-user-dirs entry when it exists, so a real system file's keys pass
    // through. Otherwise it uses a minimal entry of the same shape.
    const std::string text = std::filesystem::exists(real)
                                 ? test::readFile(real)
                                 : "[Desktop Entry]\nType=Application\nName=User folders update\n"
                                   "Exec=xdg-user-dirs-update\nNoDisplay=true\n";
    // The text is copied into the temporary system folder; the real file is only read.
    test::writeFile(systemFolder / "xdg-user-dirs.desktop", text);

    TStartupList list;
    start(list);
    TStartupItem* entry = find(list, "xdg-user-dirs");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Location(), test::MachineRun);
    EXPECT_EQ(entry->CommandLine(), "xdg-user-dirs-update");

    // Disabling a system entry writes a mask with Hidden=true into the user folder. The value then
    // reads as absent, and the system file stays unchanged.
    entry->SetEnabled(false);
    EXPECT_FALSE(entry->IsValuePresent());
    const auto mask = linesOf(test::readFile(userFolder / "xdg-user-dirs.desktop"));
    EXPECT_NE(std::find(mask.begin(), mask.end(), "Hidden=true"), mask.end());
    EXPECT_EQ(test::readFile(systemFolder / "xdg-user-dirs.desktop"), text);
    // The mask is no entry of the user's own; it records the system entry as disabled.
    TStartupList rescanned;
    rescanned.ScanRegistry();
    ASSERT_EQ(rescanned.Count(), 1);
    EXPECT_FALSE(rescanned.Items(0)->Enabled());
    EXPECT_EQ(rescanned.Items(0)->Location(), test::MachineRun);

    // Enabling deletes the mask again and leaves the system file as it was.
    entry->SetEnabled(true);
    EXPECT_TRUE(entry->IsValuePresent());
    EXPECT_FALSE(std::filesystem::exists(userFolder / "xdg-user-dirs.desktop"));
    EXPECT_EQ(test::readFile(systemFolder / "xdg-user-dirs.desktop"), text);
}

TEST_F(StartupAutostartTest, EntryRemovedByAnotherProgramIsDroppedAtTheNextStart) {
    test::writeFile(userFolder / "gone.desktop", "[Desktop Entry]\nType=Application\nExec=/gone\n");
    {
        TStartupList list;
        start(list);
        ASSERT_NE(find(list, "gone"), nullptr);
        ASSERT_TRUE(list.SaveToFile(store).saved);
    }
    // Deleted behind the program's back after the store saved it as enabled. The next start drops
    // it, as described at start.
    std::filesystem::remove(userFolder / "gone.desktop");
    TStartupList list;
    start(list);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(StartupAutostartTest, DeletingADisabledEntryLeavesALiveEntryOfTheSameNameAlone) {
    struct Case {
        std::filesystem::path folder; // where the entry lives
        std::string location;
    };
    // Runs once with the entry in the user folder and once in the system folder, each with its
    // expected location.
    for (const Case& c : {Case{userFolder, test::UserRun}, Case{systemFolder, test::MachineRun}}) {
        SCOPED_TRACE(c.location);
        const auto file = c.folder / "agent.desktop";
        test::writeFile(file, "[Desktop Entry]\nType=Application\nExec=/usr/bin/agent --old\n");
        {
            TStartupList list;
            start(list);
            // Disabled and saved, so the store remembers the entry with its --old command.
            find(list, "agent")->SetEnabled(false);
            ASSERT_TRUE(list.SaveToFile(store).saved);
        }
        // The program writes its entry anew, with a new command (and no override hides it).
        std::filesystem::remove(userFolder / "agent.desktop");
        const std::string live = "[Desktop Entry]\nType=Application\nExec=/usr/bin/agent --new\n";
        test::writeFile(file, live);

        TStartupList list;
        start(list);
        // Two entries: the stored disabled one with --old, and the live one the scan adds. The
        // live one's different command makes it a separate entry.
        ASSERT_EQ(list.Count(), 2);
        TStartupItem* disabled = find(list, "agent", false);
        ASSERT_NE(disabled, nullptr);
        EXPECT_EQ(disabled->CommandLine(), "/usr/bin/agent --old");
        // Removing the disabled entry must not delete the live file that shares its name.
        list.Remove(disabled);
        EXPECT_EQ(test::readFile(file), live);
        // A user-folder file remains only in the user case, where it is the live entry itself. In
        // the system case, no mask reappears.
        EXPECT_EQ(c.folder == userFolder, std::filesystem::exists(userFolder / "agent.desktop"));
        ASSERT_TRUE(list.SaveToFile(store).saved);
        EXPECT_EQ(programRows(),
                  (std::vector<Row>{{"agent", "Active", "/usr/bin/agent --new", c.location}}));
        // Both are cleared, so the next case starts with no entry file and no store.
        std::filesystem::remove(file);
        std::filesystem::remove(store);
    }
}

// One entry, disabled or switched by the program (a list kept open, saved at its end) and by
// brenvikctl in either order; afterwards both show the same, and a disabled entry is listed.
TEST_F(StartupAutostartTest, ProgramAndCtlAgreeInEitherOrderOfSaving) {
    const std::string entry = "[Desktop Entry]\nType=Application\nExec=/usr/bin/notes --tray\n";
    struct Case {
        std::string what;
        bool disabledBefore;          // the entry's state when both start
        std::vector<std::string> ctl; // what brenvikctl does while the program runs
        bool programSavesFirst;
        std::string status; // afterwards; empty when the entry is gone
    };
    // In each case the entry starts enabled, or disabled by an earlier run. The program then opens
    // its list, and brenvikctl changes the entry either before or after the program saves that
    // unchanged list.
    const std::vector<Case> cases{
        {"ctl disables, program saves after", false, {"disable", "notes"}, false, "Disabled"},
        {"ctl disables, program saved before", false, {"disable", "notes"}, true, "Disabled"},
        {"ctl enables, program saves after", true, {"enable", "notes"}, false, "Active"},
        {"ctl enables, program saved before", true, {"enable", "notes"}, true, "Active"},
        {"ctl deletes, program saves after", true, {"delete", "notes"}, false, ""},
        {"ctl deletes, program saved before", true, {"delete", "notes"}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The store is removed and the file rewritten, so every case starts from the same state.
        std::filesystem::remove(store);
        test::writeFile(userFolder / "notes.desktop", entry);
        // An earlier run disables the entry and saves, which records it in the store as disabled.
        if (c.disabledBefore) {
            TStartupList list;
            start(list);
            find(list, "notes")->SetEnabled(false);
            ASSERT_TRUE(list.SaveToFile(store).saved);
        }
        TStartupList program;
        start(program);
        if (c.programSavesFirst) {
            ASSERT_TRUE(program.SaveToFile(store).saved);
        }
        ASSERT_EQ(ctl(c.ctl), 0) << ctlErr.str();
        if (!c.programSavesFirst) {
            // The program's list still holds its older view. The expected status follows ctl's
            // command in both orders, so this later save must not bring that older view back.
            ASSERT_TRUE(program.SaveToFile(store).saved);
        }

        // A fresh program start and brenvikctl must list the same rows.
        const auto rows = programRows();
        EXPECT_EQ(rows, ctlRows());
        std::vector<Row> expected;
        if (!c.status.empty())
            expected.emplace_back("notes", c.status, "/usr/bin/notes --tray", test::UserRun);
        EXPECT_EQ(rows, expected);
        // The Run value exists exactly when the entry is active. A deleted or disabled entry has
        // no value.
        EXPECT_EQ(test::valueOf(HKEY_CURRENT_USER, RunKey, "notes").has_value(),
                  c.status == "Active");
    }
}

TEST_F(StartupAutostartTest, EntryDisabledByACopyThatNeverSavedIsListedAsDisabled) {
    test::writeFile(userFolder / "notes.desktop",
                    "[Desktop Entry]\nType=Application\nExec=/usr/bin/notes\n");
    test::writeFile(systemFolder / "agent.desktop",
                    "[Desktop Entry]\nType=Application\nExec=/usr/bin/agent\n");
    {
        TStartupList list;
        start(list);
        // The store is written while both entries are enabled. Both are then disabled without a
        // second save, so the store still records them as enabled.
        ASSERT_TRUE(list.SaveToFile(store).saved);
        // Killed before the store was written again.
        find(list, "notes")->SetEnabled(false);
        find(list, "agent")->SetEnabled(false);
    }
    const std::vector<Row> disabled{{"agent", "Disabled", "/usr/bin/agent", test::MachineRun},
                                    {"notes", "Disabled", "/usr/bin/notes", test::UserRun}};
    // Both come back as disabled for the program and for brenvikctl alike, even though the store
    // says enabled.
    EXPECT_EQ(programRows(), disabled);
    EXPECT_EQ(ctlRows(), disabled);
    // And they can be enabled again.
    ASSERT_EQ(ctl({"enable", "notes"}), 0);
    ASSERT_EQ(ctl({"enable", "agent"}), 0);
    EXPECT_EQ(test::valueOf(HKEY_CURRENT_USER, RunKey, "notes"),
              RegValue::string("/usr/bin/notes"));
    EXPECT_EQ(test::valueOf(HKEY_LOCAL_MACHINE, RunKey, "agent"),
              RegValue::string("/usr/bin/agent"));
    // Enabling the system entry again leaves no file for it in the user folder.
    EXPECT_FALSE(std::filesystem::exists(userFolder / "agent.desktop"));
}

TEST_F(StartupAutostartTest, EnabledSystemEntryIsListedWithThePackagesCurrentCommand) {
    test::writeFile(systemFolder / "agent.desktop",
                    "[Desktop Entry]\nType=Application\nExec=/usr/bin/agent --old %U\n");
    // brenvikctl disables the system entry, and then the package rewrites the entry with a new
    // command.
    ASSERT_EQ(ctl({"disable", "agent"}), 0);
    test::writeFile(systemFolder / "agent.desktop",
                    "[Desktop Entry]\nType=Application\nExec=/usr/bin/agent --new %U\n");
    {
        TStartupList list;
        start(list);
        // The program enables the entry it listed and saves its list.
        find(list, "agent")->SetEnabled(true);
        ASSERT_TRUE(list.SaveToFile(store).saved);
    }
    // The row shows the package's new command, with %U kept as written, at the machine location.
    const std::vector<Row> rows{{"agent", "Active", "/usr/bin/agent --new %U", test::MachineRun}};
    EXPECT_EQ(programRows(), rows);
    EXPECT_EQ(ctlRows(), rows);
    EXPECT_FALSE(std::filesystem::exists(userFolder / "agent.desktop"));
}

} // namespace
} // namespace brenvik
