// The settings on a full disk: the real registry files on a small file system of their own that
// the test fills up, as a user's full home would be.

#include "app/OptionsPage.h"
#include "common/SettingsClass.h"
#include "fakes/FakePlatform.h"
#include "memory/AutoWashBox.h"
#include "memory/WashLog.h"
#include "platform/linux/LinuxServices.h"
#include "startup/StartupClass.h"
#include "startup/StartupPage.h"
#include "support/SmallDisk.h"
#include "support/TempHome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace brenvik {
namespace {

using namespace platform;

class FullDiskTest : public ::testing::Test {
protected:
    test::TempHome home; // first: the registry takes its folders from the environment
    test::SmallDisk disk{home.config()};
    test::FakePlatformScope fake;
    QTimer memoryTimer;
    OptionsPage page;
    std::unique_ptr<TSettings> settings;

    void SetUp() override {
        if (!disk.unavailable().empty())
            GTEST_SKIP() << disk.unavailable();
        fake->registry = makeLinuxRegistry();
        page.autoWashBox()->setLimitMaximum(4096);
    }
    static void store(const std::string& name, std::int32_t value) {
        TRegistry registry(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey(SettingsKeyPath, true));
        registry.WriteInteger(name, value);
    }
    // Start-up's reading of the settings and the restore into the page, each reported on its own
    // as start-up does; the number of reports.
    int loadAndRestore() {
        int reports = 0;
        settings = std::make_unique<TSettings>();
        settings->SetRootKey(HKEY_LOCAL_MACHINE);
        settings->SetKeyPath(SettingsKeyPath);
        try {
            settings->Load();
        } catch (const ERegistryException&) {
            ++reports;
        }
        page.bind(*settings, memoryTimer);
        try {
            page.restorePreferences();
        } catch (const ERegistryException&) {
            ++reports;
        }
        return reports;
    }
    void expectEveryControlRestored() {
        EXPECT_TRUE(page.startInTrayBox()->isChecked());
        EXPECT_TRUE(page.splashBox()->isChecked());
        EXPECT_TRUE(page.memoryLoadInTrayBox()->isChecked());
        EXPECT_TRUE(page.autoWashBox()->RzCheckBox5()->isChecked());
        EXPECT_TRUE(page.autoWashBox()->RzCheckBox7()->isChecked());
        EXPECT_EQ(page.autoWashBox()->RzSpinEdit2()->value(), 300);
        EXPECT_EQ(page.refreshRateList()->currentIndex(), 4);
        EXPECT_EQ(memoryTimer.interval(), 2500);
    }
    std::string machineHive() const {
        return test::readFile(home.config() / "brenvik" / "HKEY_LOCAL_MACHINE.reg");
    }
};

TEST_F(FullDiskTest, StoredPreferencesAreRestoredWithoutWritingAnything) {
    for (const char* name : {"LoadBVSystemTray", "ShowSplashOnStartup", "CleanMemoryOnTimer",
                             "CleanMemWhenMemReach", "ShowMemoryLoadInTray"})
        store(name, 1);
    store("CloseBVAfterWash", 0);
    store("CleanMemoryEveryMinute", 99);
    store("CleanMemoryOnMemLimit", 300);
    store("AutoRefreshTimerInt", 4);
    const std::string before = machineHive();
    disk.fill();
    EXPECT_EQ(loadAndRestore(), 0); // nothing changed, so nothing to report
    expectEveryControlRestored();
    EXPECT_EQ(page.autoWashBox()->RzSpinEdit1()->value(), 99);
    EXPECT_EQ(machineHive(), before);
}

// A default to add and a number clamped into its box must be written and cannot be: one report
// each for the reading and for the restore, and still every control shows its preference.
TEST_F(FullDiskTest, FailedWritesBackStopNeitherTheReadingNorTheRestore) {
    for (const char* name : {"LoadBVSystemTray", "ShowSplashOnStartup", "CleanMemoryOnTimer",
                             "CleanMemWhenMemReach", "ShowMemoryLoadInTray"})
        store(name, 1);
    store("CleanMemoryEveryMinute", 500); // above the box's 120
    store("CleanMemoryOnMemLimit", 300);
    store("AutoRefreshTimerInt", 4);
    // "CloseBVAfterWash" is missing: its default must be added.
    disk.fill();
    EXPECT_EQ(loadAndRestore(), 2);
    expectEveryControlRestored();
    EXPECT_EQ(page.autoWashBox()->RzSpinEdit1()->value(), 120);
    EXPECT_FALSE(page.closeAfterWashBox()->isChecked());

    // Space again: the user's next tick lands in the settings key itself.
    disk.free();
    page.closeAfterWashBox()->setChecked(true);
    EXPECT_TRUE(ReadSettingsFlag("CloseBVAfterWash"));
    EXPECT_EQ(machineHive().find("Settings\\Software"), std::string::npos) << machineHive();
}

TEST_F(FullDiskTest, ReadOnlyDiskKeepsTheStoredPreferences) {
    if (!disk.canBeReadOnly())
        GTEST_SKIP() << "no file system of its own to make read-only here";
    store("CleanMemoryOnTimer", 1);
    store("CleanMemoryEveryMinute", 99);
    const std::string before = machineHive();
    disk.readOnly();
    EXPECT_EQ(loadAndRestore(), 2); // the defaults of the values not stored, then their restore
    EXPECT_TRUE(page.autoWashBox()->RzCheckBox5()->isChecked());
    EXPECT_EQ(page.autoWashBox()->RzSpinEdit1()->value(), 99);
    EXPECT_THROW(settings->SetCloseBVAfterWash(true), ERegistryException);
    EXPECT_TRUE(settings->CloseBVAfterWash()); // the new value lives in memory
    disk.writable();
    EXPECT_EQ(machineHive(), before);
}

// Disabling or enabling a startup entry whose file cannot be written: the row keeps telling what
// the session will do, and the user is told once.
TEST_F(FullDiskTest, StartupEntryThatCannotBeWrittenKeepsItsStateAndSaysSo) {
    const std::filesystem::path entry = home.config() / "autostart" / "tool.desktop";
    const std::string text = "[Desktop Entry]\nType=Application\nExec=tool\n";
    test::writeFile(entry, text);
    TStartupList list;
    StartupPage startup;
    std::vector<QString> warnings;
    startup.setMessageBox([&](QMessageBox::Icon, const QString& title, const QString& message,
                              QMessageBox::StandardButtons) {
        warnings.push_back(title + QLatin1Char('|') + message);
        return QMessageBox::Ok;
    });
    startup.setStartupList(&list);
    startup.RefreshStartupList();
    ASSERT_EQ(startup.listView()->topLevelItemCount(), 1);
    QTreeWidgetItem* row = startup.listView()->topLevelItem(0);
    startup.listView()->setCurrentItem(row);
    const auto status = [&] { return startup.listView()->topLevelItem(0)->text(1); };

    disk.fill();
    startup.RzButton6Click();
    EXPECT_EQ(status(), QStringLiteral("Active"));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Warning|"))) << warnings[0].toStdString();
    EXPECT_EQ(test::readFile(entry), text);

    disk.free();
    startup.RzButton6Click();
    EXPECT_EQ(status(), QStringLiteral("Disabled"));
    disk.fill();
    startup.RzButton7Click();
    EXPECT_EQ(status(), QStringLiteral("Disabled"));
    EXPECT_EQ(warnings.size(), 2u);
    disk.free();
    startup.RzButton7Click();
    EXPECT_EQ(status(), QStringLiteral("Active"));
    EXPECT_EQ(warnings.size(), 2u);
    startup.setStartupList(nullptr);
}

// The wash log on a full disk: the wash goes on without its line, and no fragment of it stays.
TEST(FullDiskWashLogTest, ALineTheDiskRefusesLeavesTheLogAsItWas) {
    test::TempHome home;
    test::SmallDisk disk{home.state()};
    if (!disk.unavailable().empty())
        GTEST_SKIP() << disk.unavailable();
    WashLog log;
    const std::string first = "{\"endedAt\":1}";
    ASSERT_TRUE(log.appendLine(first));
    const std::string before = test::readFile(log.file());
    disk.fill();
    // Longer than what is left of the file's last page, which a full tmpfs still takes.
    const std::string big = "{\"note\":\"" + std::string(9000, 'x') + "\"}";
    EXPECT_FALSE(log.appendLine(big));
    EXPECT_EQ(test::readFile(log.file()), before);
    disk.free();
    const std::string next = "{\"endedAt\":2}";
    ASSERT_TRUE(log.appendLine(next));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{first, next}));
}

} // namespace
} // namespace brenvik
