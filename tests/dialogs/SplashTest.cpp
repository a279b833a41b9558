/*
 * Checks the splash window's shape and where its picture sits, how ShowSplashOnStartup reads the
 * stored preference, and that TMainForm::FormCreate shows the splash once and hides it after the
 * hold. Each test opens a FakePlatformScope first, so registry writes and the form's platform
 * calls reach the fake. The creation tests time FormCreate with a steady clock to tell whether the
 * hold was waited out or skipped.
 */
#include "app/MainUnit.h"
#include "app/SplashScr.h"
#include "common/SettingsClass.h"
#include "fakes/FakePlatform.h"

#include <QApplication>
#include <chrono>
#include <gtest/gtest.h>

namespace brenvik {
namespace {

using namespace std::chrono_literals;

TEST(SplashScreen, IsABorderlessRoundedWindowShowingThePictureUnscaled) {
    test::FakePlatformScope fake;
    TSplashScreen splash;
    EXPECT_EQ(splash.size(), QSize(500, 304));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    // The picture is one row taller than the window (305 against 304), so the window does not
    // shrink it to fit.
    EXPECT_EQ(splash.picture().size(), QSize(500, 305));
    const QRegion outline = splash.mask();
    // (3,3) lies outside the mask, but (15,0) and (0,15) lie inside, so each rounded corner cuts
    // more than 3 pixels and less than 15 along each edge.
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(499, 0), QPoint(0, 303), QPoint(499, 303), QPoint(3, 3)})
        EXPECT_FALSE(outline.contains(corner)) << corner.x() << ',' << corner.y();
    for (const QPoint inside : {QPoint(15, 0), QPoint(0, 15), QPoint(250, 152), QPoint(484, 303)})
        EXPECT_TRUE(outline.contains(inside)) << inside.x() << ',' << inside.y();
    // The picture's top-left pixel lands on the window's top-left pixel.
    splash.show();
    const QImage shot = splash.grab().toImage();
    EXPECT_EQ(shot.pixelColor(20, 20), splash.picture().toImage().pixelColor(20, 20));
}

TEST(SplashScreen, FollowsTheStoredPreference) {
    struct Case {
        const char* name;
        bool store;
        platform::RegValue value;
        bool shown;
    };
    // Only a DWORD of 0 turns the splash off; a missing value, or a value of another type, leaves
    // it on.
    for (const Case& c : {Case{"no settings yet", false, {}, true},
                          Case{"ticked", true, platform::RegValue::dword(1), true},
                          Case{"unticked", true, platform::RegValue::dword(0), false},
                          Case{"another type", true, platform::RegValue::string("0"), true}}) {
        SCOPED_TRACE(c.name);
        // A fresh fake for each case keeps one case's stored value from reaching the next.
        test::FakePlatformScope fake;
        if (c.store) {
            platform::HKEY key = 0;
            ASSERT_EQ(
                fake->registry->openKey(platform::HKEY_LOCAL_MACHINE, SettingsKeyPath, true, key),
                0);
            fake->registry->setValue(key, "ShowSplashOnStartup", c.value);
            fake->registry->closeKey(key);
        }
        EXPECT_EQ(ShowSplashOnStartup(), c.shown);
    }
}

// Notes every splash window that is shown.
class ShowWatcher : public QObject {
public:
    int shown = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning false lets every event go on to its widget, so the count does not change what
        // is shown.
        if (event->type() == QEvent::Show && qobject_cast<TSplashScreen*>(watched) != nullptr)
            ++shown;
        return false;
    }
};

TEST(SplashScreen, ShowsDuringCreationAndHidesAfterTheHold) {
    test::FakePlatformScope fake;
    ShowWatcher watcher;
    qApp->installEventFilter(&watcher);
    TMainForm form;
    // A hold of 150 ms; took ≥ 150 ms below shows that FormCreate waits out the hold before it
    // returns.
    form.setSplashOnCreation(true, 150ms);
    const auto start = std::chrono::steady_clock::now();
    form.FormCreate();
    const auto took = std::chrono::steady_clock::now() - start;
    qApp->removeEventFilter(&watcher);
    EXPECT_EQ(watcher.shown, 1);
    ASSERT_NE(form.splashScreen(), nullptr);
    EXPECT_FALSE(form.splashScreen()->isVisible());
    EXPECT_GE(took, 150ms);
}

TEST(SplashScreen, UntickedPreferenceMeansNoSplashAndNoHold) {
    test::FakePlatformScope fake;
    TMainForm form;
    // The 10 s hold is far longer than the run, so finishing under it shows the hold is skipped
    // when the preference is off.
    form.setSplashOnCreation(false, 10s);
    const auto start = std::chrono::steady_clock::now();
    form.FormCreate();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(form.splashScreen(), nullptr);
}

} // namespace
} // namespace brenvik
