/*
 * Tests the main window, TMainForm, running against a fake platform: its frameless size and
 * rounded mask, which page timers run as pages change, the navigation bar's groups and rows, the
 * header's hit areas and dragging, and the close sequence. Each test gets a fresh fake and a fresh
 * form from the fixture, and most call FormCreate first to run the start-up steps. Some tests
 * steer those steps instead: they store registry settings before creation, swap in a system status
 * that fails, or end the program while creation waits in a modal box.
 */
#include "app/MainUnit.h"
#include "app/NavigationBar.h"
#include "app/OptionsPage.h"
#include "app/SettingsClass.h"
#include "app/SplashScr.h"
#include "app/WindowChrome.h"
#include "common/UnexpectedError.h"
#include "fakes/FakePlatform.h"
#include "memory/AutoWashBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>

namespace brenvik {
namespace {

class MainWindowTest : public ::testing::Test {
protected:
    test::FakePlatformScope fake;
    // Declared after the fake scope, so the scope is built before the form and destroyed after it.
    TMainForm form;
};

TEST_F(MainWindowTest, IsABorderlessWindowOfTheDesignedSize) {
    EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
    // The header fills rows 0 to 119 and the bar starts at row 120, so the bar ends at 120 + 431 =
    // 551, leaving 45 rows of the 596-high window below it.
    EXPECT_EQ(form.size(), QSize(774, 596));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Brenvik"));
    EXPECT_EQ(form.chrome().headerPicture()->geometry(), QRect(0, 0, 774, 120));
    EXPECT_EQ(form.navigationBar()->geometry(), QRect(0, 120, 180, 431));
}

TEST_F(MainWindowTest, ShowingTheWindowRoundsItsCorners) {
    form.show();
    // The mask is checked after show() because showing the window is what sets it.
    const QRegion mask = form.mask();
    // (0, 0) and (773, 595) are the first and last pixels of the 774 by 596 window, so both
    // corners are cut away, while (10, 0) on the top edge and the centre (387, 298) stay inside.
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_FALSE(mask.contains(QPoint(773, 595)));
    EXPECT_TRUE(mask.contains(QPoint(10, 0)));
    EXPECT_TRUE(mask.contains(QPoint(387, 298)));
}

TEST_F(MainWindowTest, PageSwitchRunsOnlyThePageTimers) {
    form.FormCreate();
    // Creation opens on the Memory page, and neither page timer runs until its page is shown.
    EXPECT_EQ(form.currentPage(), TMainForm::MemoryPageIndex);
    EXPECT_FALSE(form.ProcessTimer.isActive());
    EXPECT_FALSE(form.StartupTimer.isActive());

    form.ShowPage(TMainForm::ProcessPageIndex);
    EXPECT_TRUE(form.ProcessTimer.isActive());
    // 10000 ms, so the process list refreshes every 10 seconds while its page is shown; the
    // start-up list below uses 5000 ms.
    EXPECT_EQ(form.ProcessTimer.interval(), 10000);
    EXPECT_FALSE(form.StartupTimer.isActive());

    form.ShowPage(TMainForm::StartupPageIndex);
    EXPECT_FALSE(form.ProcessTimer.isActive());
    EXPECT_TRUE(form.StartupTimer.isActive());
    EXPECT_EQ(form.StartupTimer.interval(), 5000);

    form.ShowPage(TMainForm::OptionsPageIndex);
    EXPECT_FALSE(form.StartupTimer.isActive());

    // A number outside the pages changes nothing but the process timer rule.
    form.ShowPage(TMainForm::ProcessPageIndex);
    form.ShowPage(7);
    // Index 7 is not a page, so the Process page stays current, yet the process timer is stopped.
    EXPECT_EQ(form.currentPage(), TMainForm::ProcessPageIndex);
    EXPECT_FALSE(form.ProcessTimer.isActive());
}

TEST_F(MainWindowTest, NavigationGroupsStartClosedAndOpenOneAtATime) {
    NavigationBar* bar = form.navigationBar();
    // -1 means no group is open; clicking the open group's button a second time closes it again.
    EXPECT_EQ(bar->openGroup(), -1);
    QTest::mouseClick(bar->groupButton(0), Qt::LeftButton);
    EXPECT_EQ(bar->openGroup(), 0);
    QTest::mouseClick(bar->groupButton(1), Qt::LeftButton);
    EXPECT_EQ(bar->openGroup(), 1);
    QTest::mouseClick(bar->groupButton(1), Qt::LeftButton);
    EXPECT_EQ(bar->openGroup(), -1);
}

TEST_F(MainWindowTest, NavigationItemRowsAre21PixelsHigh) {
    NavigationBar* bar = form.navigationBar();
    form.show();
    int rows = 0;
    // Each of the three groups is opened in turn, and processEvents lets the layout settle. Rows
    // of closed groups are hidden and skipped, so each row is counted once: 8 rows in all.
    for (int group = 0; group < 3; ++group) {
        bar->setOpenGroup(group);
        QCoreApplication::processEvents();
        for (QAction* item : bar->findChildren<QAction*>()) {
            QWidget* row = bar->itemWidget(item);
            if (row == nullptr || !row->isVisible())
                continue;
            EXPECT_EQ(row->height(), 21) << item->text().toStdString();
            ++rows;
        }
    }
    EXPECT_EQ(rows, 8);
}

TEST_F(MainWindowTest, ExitCrossLiesAboveTheCloseAreaWhereTheyOverlap) {
    // (745, 20) lies in both the exit picture and the close area; childAt returns the topmost
    // child, so the exit picture is stacked above. At (745, 32) only the close area is hit.
    EXPECT_EQ(form.childAt(745, 20), form.chrome().exitPicture());
    EXPECT_EQ(form.childAt(745, 32), form.chrome().closeArea());
    EXPECT_EQ(form.childAt(720, 25), form.chrome().minimiseArea());
}

TEST_F(MainWindowTest, HeaderButtonsMinimiseAndEndTheProgramFromTheKeyboard) {
    form.FormCreate();
    form.show();
    // Return and Space are sent to the header areas themselves, so these areas act on key presses
    // as well as clicks.
    QTest::keyClick(form.chrome().minimiseArea(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.isMinimized()); // offscreen there is no tray host to hide into
    QTest::keyClick(form.chrome().exitPicture(), Qt::Key_Space);
    // No processEvents is run here, so the close sequence finishes inside the key press.
    EXPECT_TRUE(form.closeSequenceDone());
}

TEST_F(MainWindowTest, CloseSequenceRunsOnceAndStopsEveryTimer) {
    form.FormCreate();
    // Started by hand so that the check also covers a clean timer that is running when the window
    // closes.
    form.MemoryCleanTimer.start(60000);
    form.FormCloseQuery();
    EXPECT_TRUE(form.closeSequenceDone());
    for (QTimer* timer : {&form.MemoryTimer, &form.CPUTimer, &form.ProcessTimer, &form.StartupTimer,
                          &form.MemoryCleanTimer})
        EXPECT_FALSE(timer->isActive());
    // The flag stays set and the second call leaves the stopped timers alone.
    form.FormCloseQuery(); // a second way of ending does nothing more
    EXPECT_TRUE(form.closeSequenceDone());
}

TEST_F(MainWindowTest, PressingAnyButtonOnTheHeaderMovesTheWindow) {
    form.move(100, 100);
    form.show();
    // Waiting until the window is exposed makes the starting position real before the drag.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QWidget* header = form.chrome().headerPicture();
    const QPoint start = form.pos();
    QTest::mousePress(header, Qt::RightButton, {}, QPoint(300, 50));
    // The move event is built by hand so that its buttons state carries the held right button.
    // Pressing at (300, 50) and moving to (340, 70) should move the window by (40, 20).
    QMouseEvent drag(QEvent::MouseMove, QPointF(340, 70), header->mapToGlobal(QPointF(340, 70)),
                     Qt::NoButton, Qt::RightButton, {});
    QCoreApplication::sendEvent(header, &drag);
    QTest::mouseRelease(header, Qt::RightButton, {}, QPoint(340, 70));
    EXPECT_EQ(form.pos(), start + QPoint(40, 20));
}

// Settings stored before creation, in the fake machine hive.
void storeSettings(test::FakePlatform& fake,
                   std::initializer_list<std::pair<const char*, platform::RegValue>> values) {
    platform::HKEY key = 0;
    // Opens with create set to true, so a missing key is made; 0 means success. ASSERT_EQ in a
    // void helper returns from the helper on failure. The values are read by FormCreate's settings
    // load.
    ASSERT_EQ(fake.registry->openKey(platform::HKEY_LOCAL_MACHINE, SettingsKeyPath, true, key), 0);
    for (const auto& [name, value] : values)
        fake.registry->setValue(key, name, value);
    fake.registry->closeKey(key);
}

// Memory figures that cannot be read the first time they are asked for.
class FirstMemoryReadingFails : public test::FakeSystemStatus {
public:
    platform::MemoryStatus memoryStatus() override {
        // The post-increment makes only the first call throw; later calls return the inherited
        // memory figures.
        if (reads_++ == 0)
            throw std::runtime_error("no memory figures");
        return memory;
    }

private:
    int reads_ = 0;
};

TEST_F(MainWindowTest, UnexpectedErrorsInAStepGoToTheHandlerAndStartUpGoesOn) {
    fake->system = std::make_unique<FirstMemoryReadingFails>();
    storeSettings(*fake, {{"CleanMemoryOnTimer", platform::RegValue::dword(1)}});
    std::vector<std::string> messages;
    // The handler rethrows the exception_ptr to read its message. Only std::exception types are
    // caught.
    setUnexpectedErrorHandler([&](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            messages.emplace_back(e.what());
        }
    });
    form.FormCreate();
    // Cleared right after creation, so the handler, which captures the local messages vector by
    // reference, is not called once the test has ended.
    setUnexpectedErrorHandler(nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"no memory figures"});
    // The Memory page's step was abandoned; the steps after it ran: the settings were loaded and
    // restored, and the window's timers run.
    EXPECT_TRUE(form.optionsPage()->autoWashBox()->RzCheckBox5()->isChecked());
    EXPECT_TRUE(form.MemoryCleanTimer.isActive());
    EXPECT_TRUE(form.MemoryTimer.isActive());
    EXPECT_TRUE(form.CPUTimer.isActive());
}

TEST_F(MainWindowTest, StopRequestDuringCreationClosesItsBoxAndSkipsTheHold) {
    // Ctrl+Alt with a key no desktop can grab: creation shows the refusal box and waits in it.
    storeSettings(*fake, {{"Shortcut", platform::RegValue::dword(0xC007)}});
    bool boxShown = false;
    // Polls every 10 ms on the event loop that the modal box runs. It is a std::function so that
    // it can schedule itself again by reference until a QMessageBox is the active modal widget.
    std::function<void()> stopWhenTheBoxShows = [&] {
        if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr) {
            boxShown = true;
            form.endProgram(); // as SIGTERM or the tray's "Exit" do
            return;
        }
        QTimer::singleShot(10, &form, stopWhenTheBoxShows);
    };
    QTimer::singleShot(10, &form, stopWhenTheBoxShows);
    // The splash hold is 30 seconds; finishing in under 20 shows that the stop request skipped it.
    form.setSplashOnCreation(true, std::chrono::seconds(30));
    const auto start = std::chrono::steady_clock::now();
    form.FormCreate();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    ASSERT_TRUE(boxShown);
    // The refusal box has been closed, so no modal widget is left.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(form.endRequested());
    // Creation went on to the lists, so that the close sequence, which the entry runs next, has
    // the store to save; the loop's timers were not started.
    EXPECT_NE(form.startupList(), nullptr);
    EXPECT_FALSE(form.closeSequenceDone());
    EXPECT_FALSE(form.MemoryTimer.isActive());
    EXPECT_FALSE(form.splashScreen()->isVisible());
}

TEST_F(MainWindowTest, WithoutATrayHostTheTrayStartShowsTheWindowCentred) {
    form.FormCreate();
    form.showAtStart(true);
    EXPECT_TRUE(form.isVisible());
    const QRect screen = form.screen()->availableGeometry();
    // A distance of up to 2 pixels allows for rounding when the screen's size is odd.
    EXPECT_LE((form.geometry().center() - screen.center()).manhattanLength(), 2);
}

} // namespace
} // namespace brenvik
