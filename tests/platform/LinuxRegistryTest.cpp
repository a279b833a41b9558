/*
 * Runs the program's settings class against the Linux registry backend. Hive files and the
 * autostart folder sit under a temporary home, and the fake platform reports a script as the
 * running program. The tests cover the defaults written on first load, a stored value kept while
 * missing ones are added, and a damaged hive set aside. They also map RunAtStartup to an autostart
 * desktop entry that keeps a user's own keys, and list the live keys that appear inside the stored
 * key tree.
 */
#include "common/SettingsClass.h"
#include "fakes/FakePlatform.h"
#include "platform/linux/LinuxServices.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace brenvik {
namespace {

namespace fs = std::filesystem;
using namespace platform;
using test::readFile;
using test::writeFile;

// The program's settings against the real Linux registry: hive files and autostart folder in a
// temporary home, the rest of the platform faked.
class LinuxRegistryTest : public ::testing::Test {
protected:
    test::TempHome home; // first: the registry takes its folders from the environment
    test::FakePlatformScope fake;
    fs::path machineHive = home.config() / "brenvik" / "HKEY_LOCAL_MACHINE.reg";
    fs::path autostart = home.config() / "autostart" / "Brenvik.desktop";
    // The folder name contains a space, so the autostart Exec line has to quote this path.
    fs::path program = home.root() / "my apps" / "brenvik";

    void SetUp() override {
        // The registry is replaced before any test body runs, so every TSettings and TRegistry in
        // a test uses the Linux backend.
        fake->registry = makeLinuxRegistry();
        writeFile(program, "#!/bin/sh\n");
        // The path reported here is the one the autostart entry's Exec line and the Run value must
        // name.
        fake->fakeSystem().program = program;
    }
    // Each call builds a fresh TSettings and loads it from the machine hive. The first test shows
    // that loading also writes any defaults that are missing.
    static TSettings loaded() {
        TSettings settings;
        settings.SetRootKey(HKEY_LOCAL_MACHINE);
        settings.SetKeyPath(SettingsKeyPath);
        settings.Load();
        return settings;
    }
    // Builds the text a hive holds for the settings key: a blank line, the bracketed key path,
    // then the value lines.
    static std::string settingsSection(const std::string& values) {
        return "\n[HKEY_LOCAL_MACHINE\\Software\\Orlevo\\Brenvik\\Settings]\n" + values;
    }
};

TEST_F(LinuxRegistryTest, FirstStartWritesTheDefaultsInLoadOrder) {
    const TSettings settings = loaded();
    EXPECT_TRUE(settings.ShowSplashOnStartup());
    EXPECT_FALSE(settings.RunAtStartup());
    const std::string text = readFile(machineHive);
    // All nine flags are written in the order Load reads them. ShowSplashOnStartup and
    // ShowMemoryLoadInTray default to 1 and the rest to 0.
    EXPECT_TRUE(text.ends_with(settingsSection("\"LoadBVSystemTray\"=dword:00000000\n"
                                               "\"CloseBVAfterWash\"=dword:00000000\n"
                                               "\"CleanMemWhenMemReach\"=dword:00000000\n"
                                               "\"CleanMemoryOnTimer\"=dword:00000000\n"
                                               "\"ShowSplashOnStartup\"=dword:00000001\n"
                                               "\"AutoRefreshTimerInt\"=dword:00000000\n"
                                               "\"CleanMemoryEveryMinute\"=dword:00000000\n"
                                               "\"CleanMemoryOnMemLimit\"=dword:00000000\n"
                                               "\"ShowMemoryLoadInTray\"=dword:00000001\n")))
        << text;
    EXPECT_FALSE(fs::exists(home.config() / "autostart")); // reading Run writes nothing
    // Only the machine hive is written; reading the Run key does not create a user hive.
    EXPECT_FALSE(fs::exists(home.config() / "brenvik" / "HKEY_CURRENT_USER.reg"));
}

TEST_F(LinuxRegistryTest, StoredValueIsKeptAndTheOthersAdded) {
    // A hive holding only its header line and one stored value.
    writeFile(machineHive, "Brenvik Registry Hive Version 1\n" +
                               settingsSection("\"ShowSplashOnStartup\"=dword:00000000\n"));
    TSettings settings = loaded();
    EXPECT_FALSE(settings.ShowSplashOnStartup());
    // The stored value stays first and keeps its 0. The missing values are appended after it in
    // load order, without a second ShowSplashOnStartup line.
    EXPECT_TRUE(readFile(machineHive)
                    .ends_with(settingsSection("\"ShowSplashOnStartup\"=dword:00000000\n"
                                               "\"LoadBVSystemTray\"=dword:00000000\n"
                                               "\"CloseBVAfterWash\"=dword:00000000\n"
                                               "\"CleanMemWhenMemReach\"=dword:00000000\n"
                                               "\"CleanMemoryOnTimer\"=dword:00000000\n"
                                               "\"AutoRefreshTimerInt\"=dword:00000000\n"
                                               "\"CleanMemoryEveryMinute\"=dword:00000000\n"
                                               "\"CleanMemoryOnMemLimit\"=dword:00000000\n"
                                               "\"ShowMemoryLoadInTray\"=dword:00000001\n")));
    settings.SetLoadBVSystemTray(true);
    // The setter writes through at once, so a direct read of the flag already sees the new value.
    EXPECT_TRUE(ReadSettingsFlag("LoadBVSystemTray"));
}

TEST_F(LinuxRegistryTest, DamagedHiveIsSetAsideAndStartUpCarriesOn) {
    // The dword value is cut short, so the hive cannot be parsed.
    writeFile(machineHive, "Brenvik Registry Hive Version 1\n" +
                               settingsSection("\"ShowSplashOnStartup\"=dword:0000"));
    // A flag read from the damaged hive comes back false. Loading then sets the file aside under
    // ".bad" and falls back to the defaults, which turn the splash on.
    EXPECT_FALSE(ReadSettingsFlag("ShowSplashOnStartup"));
    EXPECT_TRUE(loaded().ShowSplashOnStartup());
    EXPECT_TRUE(fs::exists(machineHive.string() + ".bad"));
}

TEST_F(LinuxRegistryTest, RunAtStartupMakesAnAutostartEntryForTheProgram) {
    TSettings settings = loaded();
    settings.SetRunAtStartup(true);
    // The entry gets only the four keys shown, and Exec quotes the program path.
    EXPECT_EQ(readFile(autostart), "[Desktop Entry]\nType=Application\nName=Brenvik\nExec=\"" +
                                       program.string() + "\"\n");
    {
        // In the user view, the Run key shows the autostart entry as one value holding the
        // unquoted program path.
        TRegistry run(HKEY_CURRENT_USER);
        ASSERT_TRUE(run.OpenKey(RunKeyPath, false));
        EXPECT_EQ(run.ReadString(RunValueName), program.string());
        EXPECT_EQ(run.GetValueNames(), std::vector<std::string>{RunValueName});
    }
    EXPECT_TRUE(loaded().RunAtStartup());
    // The next start writes the same value again: the file is not replaced.
    struct stat before {};
    // An unchanged inode shows the file was left in place rather than replaced by a new one.
    ASSERT_EQ(::stat(autostart.c_str(), &before), 0);
    settings.SetRunAtStartup(true);
    struct stat after {};
    ASSERT_EQ(::stat(autostart.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);

    settings.SetRunAtStartup(false);
    // Turning the option off does not delete the entry; it marks it Hidden.
    EXPECT_TRUE(readFile(autostart).ends_with("\nHidden=true\n"));
    EXPECT_FALSE(loaded().RunAtStartup());
    settings.SetRunAtStartup(true);
    EXPECT_TRUE(loaded().RunAtStartup());
    // Turning the option back on removes the Hidden key instead of setting it to false.
    EXPECT_EQ(readFile(autostart).find("Hidden"), std::string::npos);
}

TEST_F(LinuxRegistryTest, UserWrittenEntryKeepsItsOtherKeysThroughACycle) {
    // A hand-written entry with extra keys, a localized key and a comment line, whose Exec already
    // names the program.
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Brenvik memory\n"
                              "Comment[de]=Speicher\n"
                              "Exec=\"" +
                              program.string() +
                              "\"\n"
                              "Icon=brenvik\n"
                              "# started late on purpose\n"
                              "X-GNOME-Autostart-Delay=10\n";
    writeFile(autostart, entry);
    TSettings settings = loaded();
    EXPECT_TRUE(settings.RunAtStartup());
    settings.SetRunAtStartup(false);
    EXPECT_FALSE(loaded().RunAtStartup());
    settings.SetRunAtStartup(true);
    // After one off and on cycle the file is byte for byte as written: Hidden was added and then
    // removed, and nothing else changed.
    EXPECT_EQ(readFile(autostart), entry);
}

TEST_F(LinuxRegistryTest, LiveKeysSitInTheStoredTree) {
    TRegistry registry(HKEY_LOCAL_MACHINE);
    // Nothing is stored under this path, yet the key opens and lists the live CurrentVersion key
    // beneath it.
    ASSERT_TRUE(registry.OpenKey("\\Software\\Microsoft\\Windows", false)); // above a live key
    EXPECT_EQ(registry.GetKeyNames(), std::vector<std::string>{"CurrentVersion"});
    ASSERT_TRUE(registry.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion", false));
    EXPECT_EQ(registry.GetKeyNames(), std::vector<std::string>{"Run"});
    // ProductName exists only when one of the two os-release files is present on this machine.
    EXPECT_EQ(registry.ValueExists("ProductName"),
              fs::exists("/etc/os-release") || fs::exists("/usr/lib/os-release"));

    // RunOnce has no Linux counterpart: an ordinary stored key next to the live Run key.
    TRegistry user(HKEY_CURRENT_USER);
    ASSERT_TRUE(user.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", true));
    user.WriteString("Once", "/usr/bin/once");
    ASSERT_TRUE(user.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion", false));
    // The stored RunOnce key is listed before the live Run key.
    EXPECT_EQ(user.GetKeyNames(), (std::vector<std::string>{"RunOnce", "Run"}));
    EXPECT_NE(readFile(home.config() / "brenvik" / "HKEY_CURRENT_USER.reg")
                  .find("CurrentVersion\\RunOnce]\n\"Once\"=\"/usr/bin/once\"\n"),
              std::string::npos);
    // Writing under RunOnce leaves the autostart folder untouched.
    EXPECT_FALSE(fs::exists(home.config() / "autostart"));
}

} // namespace
} // namespace brenvik
