// The header's buttons as keyboard and screen-reader users meet them.

#include "app/WindowChrome.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace brenvik {
namespace {

class WindowChromeTest : public ::testing::Test {
protected:
    WindowChromeTest() { window.setFixedSize(774, 596); }

    QWidget window;
    // A control of the window's own, before the chrome in the tab order.
    QLineEdit* field = new QLineEdit(&window);
    int minimised = 0;
    int exited = 0;
    WindowChrome chrome{window, {[this] { ++minimised; }, [this] { ++exited; }}};

    struct Button {
        QAbstractButton* button;
        const char* name;
        int* presses;
    };
    std::vector<Button> buttons() {
        return {{chrome.minimiseArea(), "Minimize", &minimised},
                {chrome.exitPicture(), "Exit", &exited}};
    }
};

TEST_F(WindowChromeTest, HeaderButtonsAreNamedButtonsThatKeysAndScreenReadersPress) {
    for (const Button& each : buttons()) {
        SCOPED_TRACE(each.name);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(each.button);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromLatin1(each.name));
        EXPECT_TRUE(accessible->state().focusable);

        int expected = *each.presses;
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_Space, Qt::NoModifier}, std::pair{Qt::Key_Return, Qt::NoModifier},
              std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
            QTest::keyClick(each.button, key, modifiers);
            EXPECT_EQ(*each.presses, ++expected) << key;
        }
        // A held Enter presses once, not once per repeat.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(each.button, &repeat);
        EXPECT_EQ(*each.presses, expected);

        QAccessibleActionInterface* actions = accessible->actionInterface();
        ASSERT_NE(actions, nullptr);
        // Pressed as a click is, shown pressed a moment first.
        actions->doAction(QAccessibleActionInterface::pressAction());
        ++expected;
        EXPECT_TRUE(QTest::qWaitFor([&] { return *each.presses == expected; }, 5000));
    }
    // Closing is the exit cross's job from the keyboard: one stop, not two with one effect.
    EXPECT_EQ(chrome.closeArea()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(chrome.closeArea())->text(QAccessible::Name),
              QStringLiteral("Close"));
}

TEST_F(WindowChromeTest, TabReachesTheButtonsAfterTheWindowsControlsAndMarksTheFocus) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAbstractButton* exit = chrome.exitPicture();
    const QImage unfocused = exit->grab().toImage();

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), chrome.minimiseArea());
    QTest::keyClick(chrome.minimiseArea(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), exit);
    EXPECT_NE(exit->grab().toImage(), unfocused);

    // A click presses without taking the focus from where the user works.
    field->setFocus();
    EXPECT_EQ(exit->grab().toImage(), unfocused);
    QTest::mouseClick(chrome.minimiseArea(), Qt::LeftButton);
    EXPECT_EQ(minimised, 1);
    EXPECT_EQ(QApplication::focusWidget(), field);
}

} // namespace
} // namespace brenvik
