/*
 * Tests the hot key from key press to grab. HotKeyEdit turns typed keys into a 16-bit code, and
 * the cases show Ctrl as 0x4000, Shift as 0x2000, Alt as 0x8000 and the low byte as the key.
 * ApplicationHotKey is driven through FakeGrabber, which records each register and unregister call
 * and answers it as the test sets. The main window is then checked for the Register Shortcut
 * button, its information boxes and the Shortcut value kept in the fake registry. Start-up reading
 * that value back into the box and the grab is checked last.
 */
#include "MessageBoxCatcher.h"
#include "app/ApplicationHotKey.h"
#include "app/HotKeyEdit.h"
#include "app/MainUnit.h"
#include "app/OptionsPage.h"
#include "common/SettingsClass.h"
#include "fakes/FakePlatform.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cctype>
#include <gtest/gtest.h>

namespace brenvik {
namespace {

using namespace platform;

// One row of the table: the key and modifiers clicked into the box, and the code the box must hold
// afterwards; `what` also becomes the test's name.
struct KeyCase {
    const char* what;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::uint16_t code;
};

class HotKeyEditRulesTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(HotKeyEditRulesTest, EntersTheCombinationByTheBoxRules) {
    const KeyCase& c = GetParam();
    HotKeyEdit edit;
    // 0x4041 is also the expected code of the last two rows, so those rows pass only if the click
    // leaves the box untouched.
    edit.setCode(0x4041); // something else, so an ignored key is seen to change nothing
    QTest::keyClick(&edit, static_cast<Qt::Key>(c.key), c.modifiers);
    EXPECT_EQ(edit.code(), c.code) << c.what;
    // The text is checked against textForCode rather than a literal, so each row only needs the
    // box to show what its own code names.
    EXPECT_EQ(edit.text(), HotKeyEdit::textForCode(c.code)) << c.what;
}

// Worked row: Ctrl+Alt+W gives 0x4000 | 0x8000 | 0x57 = 0xC057, while Shift with W alone drops
// Shift and gives 0x0057.
INSTANTIATE_TEST_SUITE_P(
    KeysAndModifiers, HotKeyEditRulesTest,
    ::testing::Values(
        KeyCase{"key alone", Qt::Key_W, Qt::NoModifier, 0x0057},
        KeyCase{"Shift plus a key is the key alone", Qt::Key_W, Qt::ShiftModifier, 0x0057},
        KeyCase{"Ctrl+Alt as typed", Qt::Key_W, Qt::ControlModifier | Qt::AltModifier, 0xC057},
        KeyCase{"Ctrl+Shift keeps Shift", Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier,
                0x6057},
        KeyCase{"shifted digit names its key", Qt::Key_Exclam, Qt::AltModifier | Qt::ShiftModifier,
                0xA031},
        KeyCase{"Windows key is dropped", Qt::Key_W, Qt::ControlModifier | Qt::MetaModifier,
                0x4057},
        KeyCase{"function key", Qt::Key_F5, Qt::NoModifier, 0x0074},
        KeyCase{"keypad digit", Qt::Key_7, Qt::KeypadModifier | Qt::ControlModifier, 0x4067},
        KeyCase{"keypad with NumLock off", Qt::Key_Home, Qt::KeypadModifier, 0x0024},
        KeyCase{"punctuation", Qt::Key_Semicolon, Qt::AltModifier, 0x80BA},
        KeyCase{"Backspace empties the box", Qt::Key_Backspace, Qt::NoModifier, 0},
        KeyCase{"Ctrl+Backspace is no key of the table", Qt::Key_Backspace, Qt::ControlModifier,
                0x4041},
        KeyCase{"a key no code can name is ignored", Qt::Key_VolumeUp, Qt::ControlModifier,
                0x4041}),
    [](const ::testing::TestParamInfo<KeyCase>& info) {
        // "Shift plus a key is the key alone" -> ShiftPlusAKeyIsTheKeyAlone
        std::string name;
        // gtest names may hold only letters, digits and underscores, so each run of other
        // characters is skipped and the next letter is capitalised.
        bool upper = true;
        for (const char* c = info.param.what; *c != 0; ++c) {
            if (std::isalnum(static_cast<unsigned char>(*c)) == 0) {
                upper = true;
                continue;
            }
            // For example, "Ctrl+Alt as typed" becomes CtrlAltAsTyped, and "Ctrl+Backspace is no
            // key of the table" becomes CtrlBackspaceIsNoKeyOfTheTable.
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
            upper = false;
        }
        return name;
    });

// While modifiers are held, the box shows them with a trailing " + " and leaves its stored code
// alone; once they are all let go, the stored combination shows again.
TEST(HotKeyEditTest, ShowsTheCodeAndTheModifiersBeingHeld) {
    HotKeyEdit edit;
    EXPECT_TRUE(edit.text().isEmpty());
    edit.setCode(0xE074);
    EXPECT_EQ(edit.text(), QStringLiteral("Ctrl + Shift + Alt + F5"));
    const auto send = [&edit](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
        QKeyEvent event(type, key, modifiers);
        QCoreApplication::sendEvent(&edit, &event);
    };
    // Modifier key events carry the state before them, as the X server reports it.
    send(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    // The Alt press reports Ctrl in its modifiers because Ctrl went down first; the box must add
    // the key itself to get "Ctrl + Alt + ".
    send(QEvent::KeyPress, Qt::Key_Alt, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("Ctrl + Alt + "));
    // Holding modifiers only changes the text; the code is still 0xE074 from setCode.
    EXPECT_EQ(edit.code(), 0xE074);
    send(QEvent::KeyRelease, Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("Ctrl + "));
    // The last modifier to be released brings back the full text of the stored code.
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("Ctrl + Shift + Alt + F5"));
    // Once a key completes the combination, letting go of it keeps the combination shown.
    send(QEvent::KeyPress, Qt::Key_Control, Qt::NoModifier);
    // Q completes Ctrl+Q, so the code changes here, and the two releases after it must not clear
    // it.
    send(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier);
    send(QEvent::KeyRelease, Qt::Key_Q, Qt::ControlModifier);
    send(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QStringLiteral("Ctrl + Q"));
    edit.setCode(0);
    EXPECT_TRUE(edit.text().isEmpty());
}

// Records what the hot key asks of the desktop; refuses the codes it is told to, as taken.
class FakeGrabber : public HotKeyGrabber {
public:
    // One string per call, in order, with the identifier and the code in decimal: 0xC057 is
    // recorded as "register 0 49239".
    std::vector<std::string> calls;
    std::vector<std::uint16_t> refused;
    // What every key not refused gets; Pending leaves the answer to the test.
    Registration answer = Registration::Held;

    // A code listed in `refused` always gets Taken, whatever `answer` holds.
    Registration registerKey(int identifier, const Shortcut& key) override {
        calls.push_back("register " + std::to_string(identifier) + " " +
                        std::to_string(key.code()));
        const bool taken = std::find(refused.begin(), refused.end(), key.code()) != refused.end();
        return taken ? Registration::Taken : answer;
    }
    void unregisterKey(int identifier) override {
        calls.push_back("unregister " + std::to_string(identifier));
    }
};

// grabber is declared before hotKey so it exists when hotKey takes ownership of it; the raw
// pointer stays usable for as long as the fixture's hotKey lives.
class ApplicationHotKeyTest : public ::testing::Test {
protected:
    FakeGrabber* grabber = new FakeGrabber;
    ApplicationHotKey hotKey{std::unique_ptr<HotKeyGrabber>(grabber)};
    QSignalSpy refusals{&hotKey, &ApplicationHotKey::hotKeyRegisterFailed};
    QSignalSpy presses{&hotKey, &ApplicationHotKey::hotKey};
};

// Each activate takes a fresh identifier: three activations give 0, 1 and 2, and each one
// unregisters the one before it.
TEST_F(ApplicationHotKeyTest, EachActivationReleasesTheOldKeyAndTakesTheNextIdentifier) {
    hotKey.activate(0xC057);
    EXPECT_TRUE(hotKey.active());
    EXPECT_EQ(hotKey.identifier(), 0);
    hotKey.activate(0x4074);
    hotKey.activate(0xC057);
    EXPECT_EQ(hotKey.identifier(), 2);
    EXPECT_EQ(grabber->calls,
              (std::vector<std::string>{"register 0 49239", "unregister 0", "register 1 16500",
                                        "unregister 1", "register 2 49239"}));
    EXPECT_EQ(refusals.count(), 0);
}

// A refused code is still kept as the code; the failed attempt uses up identifier 0, so the next
// code registers as 1.
TEST_F(ApplicationHotKeyTest, RefusalIsReportedAndTheNextCodeTriesAfresh) {
    grabber->refused = {0xC057};
    hotKey.activate(0xC057);
    EXPECT_FALSE(hotKey.active());
    EXPECT_EQ(refusals.count(), 1);
    EXPECT_EQ(hotKey.code(), 0xC057);
    hotKey.activate(0xC058);
    EXPECT_TRUE(hotKey.active());
    EXPECT_EQ(hotKey.identifier(), 1);
    // Nothing was held after the refusal, so nothing is released.
    EXPECT_EQ(grabber->calls, (std::vector<std::string>{"register 0 49239", "register 1 49240"}));
}

// None of these four codes reaches the grabber, and each one is still reported as a refusal.
TEST_F(ApplicationHotKeyTest, CodesNoDesktopCouldGrabAreRefusedWithoutAsking) {
    for (std::uint16_t code : {0x4003, 0x405B, 0x1057, 0x4000})
        hotKey.activate(code);
    EXPECT_EQ(refusals.count(), 4);
    EXPECT_TRUE(grabber->calls.empty());
}

// Identifiers 1 and 2 go to Shift+A and to plain A, which grab nothing, so F12 registers as 3. The
// typing warning is sent only for the user's own change, not at start-up.
TEST_F(ApplicationHotKeyTest, KeysThatTypeACharacterAreNeverGrabbedAndOnlyTheUserIsTold) {
    QSignalSpy typing(&hotKey, &ApplicationHotKey::hotKeyTypesCharacter);
    hotKey.activate(0xC057);
    hotKey.activate(0x2041); // Shift+A: releases the old key, grabs nothing
    EXPECT_FALSE(hotKey.active());
    EXPECT_EQ(typing.count(), 1);
    hotKey.activate(0x0041, ApplicationHotKey::Origin::StartUp);
    EXPECT_EQ(typing.count(), 1);
    EXPECT_EQ(refusals.count(), 0);
    hotKey.activate(0x007B); // F12 alone
    EXPECT_TRUE(hotKey.active());
    EXPECT_EQ(grabber->calls,
              (std::vector<std::string>{"register 0 49239", "unregister 0", "register 3 123"}));
}

// Code 0 only releases what is held: no register call, and no refusal.
TEST_F(ApplicationHotKeyTest, CodeZeroReleasesTheKeyWithoutRefusal) {
    hotKey.activate(0xC057);
    hotKey.activate(0);
    EXPECT_EQ(refusals.count(), 0);
    EXPECT_EQ(grabber->calls, (std::vector<std::string>{"register 0 49239", "unregister 0"}));
}

// After the second activate, identifier 0 no longer belongs to hotKey, so only the press of
// identifier 1 may come through.
TEST_F(ApplicationHotKeyTest, OnlyTheCurrentRegistrationFiresAndFromTheEventLoop) {
    hotKey.activate(0xC057);
    hotKey.activate(0x4074);
    grabber->pressed(0); // the released registration
    grabber->pressed(1);
    // The signal is queued: nothing arrives before the event loop runs, and the wait below is what
    // delivers it.
    EXPECT_EQ(presses.count(), 0); // not inside the desktop's dispatch
    ASSERT_TRUE(presses.wait(1000));
    // A second pass of the event loop gives a queued press for identifier 0 the chance to show up;
    // the count staying at one shows none was queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(presses.count(), 1); // and the press of the released one never came
}

// With Pending, the answer arrives later through settled. Declined, Unavailable, and a Held that
// names a binding elsewhere produce signals only for Origin::User, so each is counted once over
// the two passes.
TEST_F(ApplicationHotKeyTest, LaterAnswersAreToldOnlyToTheUserWhoAsked) {
    QSignalSpy unavailable(&hotKey, &ApplicationHotKey::hotKeyUnavailable);
    QSignalSpy declined(&hotKey, &ApplicationHotKey::hotKeyDeclined);
    QSignalSpy elsewhere(&hotKey, &ApplicationHotKey::hotKeyBoundElsewhere);
    grabber->answer = Registration::Pending;
    for (auto origin : {ApplicationHotKey::Origin::StartUp, ApplicationHotKey::Origin::User}) {
        hotKey.activate(0xC057, origin);
        EXPECT_FALSE(hotKey.active());
        grabber->settled(hotKey.identifier(), Registration::Declined, {});
        hotKey.activate(0xC057, origin);
        grabber->settled(hotKey.identifier(), Registration::Unavailable, {});
        hotKey.activate(0xC057, origin);
        // A Held answer that carries a string makes the key active and also reports that string as
        // the binding elsewhere.
        grabber->settled(hotKey.identifier(), Registration::Held, QStringLiteral("Ctrl+B"));
        EXPECT_TRUE(hotKey.active());
    }
    EXPECT_EQ(declined.count(), 1);
    EXPECT_EQ(unavailable.count(), 1);
    ASSERT_EQ(elsewhere.count(), 1);
    EXPECT_EQ(elsewhere.at(0).at(0).toString(), QStringLiteral("Ctrl+B"));
    // A taken key is refused aloud, at start-up too; answers about a key given up are dropped.
    grabber->answer = Registration::Taken;
    hotKey.activate(0xC057, ApplicationHotKey::Origin::StartUp);
    EXPECT_EQ(refusals.count(), 1);
    grabber->answer = Registration::Pending;
    hotKey.activate(0xC057);
    // The identifier is kept before re-activating, so that the late Held answer can be sent for a
    // registration hotKey has already given up.
    const int stale = hotKey.identifier();
    hotKey.activate(0x4074);
    grabber->settled(stale, Registration::Held, {});
    EXPECT_FALSE(hotKey.active());
}

// Needs a platform other than xcb, such as offscreen. There the desktop grabber can hold no key,
// which is reported as unavailable rather than as taken.
TEST(DesktopHotKeyTest, WithoutAnXDisplayNoKeyCanBeHad) {
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ApplicationHotKey hotKey(makeDesktopHotKeyGrabber());
    QSignalSpy refusals(&hotKey, &ApplicationHotKey::hotKeyRegisterFailed);
    QSignalSpy unavailable(&hotKey, &ApplicationHotKey::hotKeyUnavailable);
    hotKey.activate(0xC057);
    EXPECT_FALSE(hotKey.active());
    EXPECT_EQ(refusals.count(), 0); // no other program holds it
    EXPECT_EQ(unavailable.count(), 1);
}

// The main window: "Register Shortcut", the refusal message and the stored key at start-up.
class ShortcutTest : public ::testing::Test {
protected:
    // fake is declared first, so the form is built inside the fake platform and destroyed before
    // it.
    test::FakePlatformScope fake;
    TMainForm form;
    FakeGrabber* grabber = new FakeGrabber;

    void SetUp() override {
        // The form's grabber is swapped for the fake before each test; the form takes ownership,
        // and the fixture keeps the raw pointer only to read calls and set answers.
        form.applicationHotKey()->useGrabber(std::unique_ptr<HotKeyGrabber>(grabber));
    }

    void createSettingsKey() {
        TRegistry registry(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey(SettingsKeyPath, true));
    }
    // Returns nullopt when either the settings key or the Shortcut value is missing, so a test can
    // tell "never stored" apart from a stored 0.
    std::optional<std::int32_t> storedShortcut() {
        TRegistry registry(HKEY_LOCAL_MACHINE);
        if (!registry.OpenKey(SettingsKeyPath, false) || !registry.ValueExists("Shortcut"))
            return std::nullopt;
        return registry.ReadInteger("Shortcut");
    }
};

// The box's text as its label lays it out, measured while the box is up: the lines it takes where
// the box is wide enough for nothing to wrap.
struct ShownBox {
    QString text;
    // Wrapped height divided by line spacing and rounded: two text lines with no wrap give 2.
    int lines = 0;
};

// The 10 ms timer fires inside the modal box's own event loop. Each tick records the active
// QMessageBox's text label, measured in a 10000 by 10000 rect, then clicks Ok so that action can
// return. If no box ever opens, the result is empty.
std::vector<ShownBox> answerBoxes(const std::function<void()>& action) {
    std::vector<ShownBox> shown;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            // A message box has other labels, such as its icon; only the one whose text equals the
            // box's text is measured.
            if (label->text() != box->text())
                continue;
            const QFontMetrics metrics = label->fontMetrics();
            const QRect laidOut =
                metrics.boundingRect(QRect(0, 0, 10000, 10000),
                                     int(label->alignment()) | Qt::TextWordWrap, label->text());
            shown.push_back(
                {box->text(), qRound(laidOut.height() / double(metrics.lineSpacing()))});
        }
        box->button(QMessageBox::Ok)->click();
    });
    watch.start();
    action();
    return shown;
}

// The refused key is still written to Shortcut and left in the box; only the grab failed.
TEST_F(ShortcutTest, TakenKeyShowsTheMessageOnTwoLinesAndIsStillStored) {
    createSettingsKey();
    grabber->refused = {0xC057};
    form.optionsPage()->hotKeyEdit()->setCode(0xC057);
    const std::vector<ShownBox> shown = answerBoxes([this] {
        QTest::mouseClick(form.optionsPage()->registerShortcutButton(), Qt::LeftButton);
    });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              QStringLiteral("Brenvik failed to register this shortcut key as it is currently used "
                             "by another Windows application\nPlease select another shortcut key "
                             "and try again"));
    // Two lines means the "\n" splits the message and neither half wraps at that width.
    EXPECT_EQ(shown[0].lines, 2);
    EXPECT_EQ(storedShortcut(), 0xC057);
    EXPECT_EQ(form.optionsPage()->hotKeyEdit()->code(), 0xC057);
}

TEST_F(ShortcutTest, EveryAnswerIsAnInformationBox) {
    createSettingsKey();
    form.optionsPage()->hotKeyEdit()->setCode(0xC057);
    // A Taken answer and an Unavailable answer each open exactly one box, with the same title,
    // icon and single Ok button.
    for (Registration answer : {Registration::Taken, Registration::Unavailable}) {
        grabber->answer = answer;
        test::MessageBoxCatcher boxes;
        QTest::mouseClick(form.optionsPage()->registerShortcutButton(), Qt::LeftButton);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].title, QStringLiteral("Information"));
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Information);
        EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Ok);
    }
}

TEST_F(ShortcutTest, WhereNoGlobalKeyCanBeHadRegisteringSaysSo) {
    createSettingsKey();
    // Under the offscreen platform the desktop grabber can hold nothing, so clicking the button
    // gives the unavailable message, and the code is stored anyway.
    form.applicationHotKey()->useGrabber(makeDesktopHotKeyGrabber()); // offscreen: none
    form.optionsPage()->hotKeyEdit()->setCode(0xC057);
    test::MessageBoxCatcher boxes;
    QTest::mouseClick(form.optionsPage()->registerShortcutButton(), Qt::LeftButton);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text,
              QStringLiteral("This desktop session offers Brenvik no way to register a global "
                             "shortcut key\nA wash can still be started from the window or the "
                             "tray menu"));
    EXPECT_EQ(storedShortcut(), 0xC057);
}

// The settings key is never created beforehand; registering code 0 must neither show a box nor
// create the key.
TEST_F(ShortcutTest, MissingSettingsKeyIsNotCreated) {
    form.optionsPage()->hotKeyEdit()->setCode(0);
    test::MessageBoxCatcher boxes;
    QTest::mouseClick(form.optionsPage()->registerShortcutButton(), Qt::LeftButton);
    EXPECT_TRUE(boxes.seen.empty()); // code 0 is no key: nothing to refuse
    TRegistry registry(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(registry.KeyExists(SettingsKeyPath));
}

TEST(StartUpShortcutTest, StoredCodeGoesIntoTheBoxAndIsRegistered) {
    struct Case {
        RegValue value;
        std::uint16_t shown;
        std::vector<std::string> calls;
    };
    // Only a DWORD from 0 to 65535 reaches the box. A code that types a character is shown in the
    // box but never registered, and a value of another type is read as 0.
    const std::vector<Case> cases{{RegValue::dword(0xC057), 0xC057, {"register 0 49239"}},
                                  {RegValue::dword(0xFFFFFFFFu), 0, {}}, // negative
                                  {RegValue::dword(0x10000), 0, {}},     // above 65535
                                  {RegValue::dword(0x0041), 0x41, {}},   // types "a"
                                  {RegValue::string("49239"), 0, {}}};   // another type
    for (const Case& c : cases) {
        // Each case gets its own fake platform and window, so the registry and the grabber start
        // empty every time.
        test::FakePlatformScope scope;
        TMainForm window;
        auto* grabber = new FakeGrabber;
        window.applicationHotKey()->useGrabber(std::unique_ptr<HotKeyGrabber>(grabber));
        TRegistry registry(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey(SettingsKeyPath, true));
        HKEY key = 0;
        // The value is written through the fake registry directly, so that a string value or an
        // out-of-range DWORD can be stored as it is.
        ASSERT_EQ(scope->registry->openKey(HKEY_LOCAL_MACHINE, SettingsKeyPath, false, key), 0);
        scope->registry->setValue(key, "Shortcut", c.value);
        scope->registry->closeKey(key);
        test::MessageBoxCatcher boxes;
        window.FormCreate();
        EXPECT_EQ(window.optionsPage()->hotKeyEdit()->code(), c.shown);
        EXPECT_EQ(grabber->calls, c.calls);
        EXPECT_EQ(window.applicationHotKey()->active(), !c.calls.empty());
        // Start-up stays silent for every case, including the one that is not registered.
        EXPECT_TRUE(boxes.seen.empty());
        // The key registered at start-up is the one that washes.
        if (!c.calls.empty()) {
            QSignalSpy washes(window.applicationHotKey(), &ApplicationHotKey::hotKey);
            // Identifier 0 is the registration made at start-up, so its press must reach the
            // hotKey signal.
            grabber->pressed(0);
            EXPECT_TRUE(washes.wait(1000));
        }
        window.FormCloseQuery();
    }
}

TEST(StartUpShortcutTest, WhereNoGlobalKeyCanBeHadAStartIsQuiet) {
    test::FakePlatformScope scope;
    // Offscreen, the grabber the window makes for itself can hold nothing, so the stored key is
    // shown but left inactive, and no box appears.
    TMainForm window; // offscreen: no way to register global keys
    {
        TRegistry registry(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(registry.OpenKey(SettingsKeyPath, true));
        registry.WriteInteger("Shortcut", 0xC057);
    }
    test::MessageBoxCatcher boxes;
    window.FormCreate();
    EXPECT_EQ(window.optionsPage()->hotKeyEdit()->code(), 0xC057);
    EXPECT_FALSE(window.applicationHotKey()->active());
    EXPECT_TRUE(boxes.seen.empty());
    window.FormCloseQuery();
}

} // namespace
} // namespace brenvik
