/*
 * Drives NavigationBar by keyboard alone, on a bar like the main window's but with two groups of
 * two items each. The fixture records each triggered item as a (group, item) pair and keeps each
 * item's row widget, so tests compare the focus widget against those rows and the presses against
 * the recorded list. expanded() reads the state the group button reports through accessibility, so
 * the test also checks what assistive tools see.
 */
#include "app/NavigationBar.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

namespace brenvik {
namespace {

// Two groups of two items, as the main window's bar has them, worked with keys only.
class NavigationBarKeysTest : public ::testing::Test {
protected:
    NavigationBarKeysTest() {
        for (int group = 0; group < 2; ++group) {
            bar.addGroup(QStringLiteral("Group %1").arg(group));
            for (int item = 0; item < 2; ++item) {
                QAction* action =
                    bar.addItem(group, QIcon(), QStringLiteral("Item %1.%2").arg(group).arg(item));
                // The action is the connection's context, and group and item are captured by
                // value, so each press records its own position.
                QObject::connect(action, &QAction::triggered, action, [this, group, item] {
                    pressed.push_back({group, item});
                });
                items[group][item] = bar.itemWidget(action);
            }
        }
        // Sized like the main window's bar and shown, so focus and key events reach the widgets.
        bar.resize(180, 431);
        bar.show();
    }
    QWidget* focused() const { return bar.focusWidget(); }
    void press(Qt::Key key) { QTest::keyClick(focused(), key); }
    bool expanded(int group) {
        return QAccessible::queryAccessibleInterface(bar.groupButton(group))->state().expanded;
    }

    NavigationBar bar;
    // Zero-initialised, so a missing row shows up as nullptr.
    QWidget* items[2][2] = {};
    std::vector<std::pair<int, int>> pressed;
};

TEST_F(NavigationBarKeysTest, ArrowsEnterAndSpaceWorkTheBar) {
    bar.groupButton(0)->setFocus();
    EXPECT_FALSE(expanded(0));
    press(Qt::Key_Return); // opens the group
    EXPECT_EQ(bar.openGroup(), 0);
    EXPECT_TRUE(expanded(0));
    press(Qt::Key_Down);
    EXPECT_EQ(focused(), items[0][0]);
    press(Qt::Key_Down);
    // The second Down moved focus to items[0][1]. Return and Space each trigger it, hence the two
    // {0, 1} entries.
    press(Qt::Key_Return);
    press(Qt::Key_Space);
    EXPECT_EQ(pressed, (std::vector<std::pair<int, int>>{{0, 1}, {0, 1}}));
    press(Qt::Key_Down); // past the open group's items: the next caption
    EXPECT_EQ(focused(), bar.groupButton(1));
    press(Qt::Key_Right);
    EXPECT_EQ(bar.openGroup(), 1);
    EXPECT_FALSE(expanded(0));
    EXPECT_TRUE(expanded(1));
    // Group 0's items are hidden now, so Up skips them and lands on its caption.
    press(Qt::Key_Up); // the first group is closed now: its caption
    EXPECT_EQ(focused(), bar.groupButton(0));
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(focused(), items[1][0]);
    press(Qt::Key_Left); // from an item to its caption
    EXPECT_EQ(focused(), bar.groupButton(1));
    press(Qt::Key_Left); // closes the group
    EXPECT_EQ(bar.openGroup(), -1);
}

TEST_F(NavigationBarKeysTest, TabFollowsTheBarFromTopToBottom) {
    bar.setOpenGroup(0);
    const std::vector<QWidget*> expected{bar.groupButton(0), items[0][0], items[0][1],
                                         bar.groupButton(1)};
    // Checks each neighbouring pair of the expected order, so the loop stops one short of the end.
    for (std::size_t i = 0; i + 1 < expected.size(); ++i) {
        QWidget* next = expected[i]->nextInFocusChain();
        // Widgets with Qt::NoFocus are passed over by Tab, so the walk along the focus chain skips
        // them too.
        while (next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        EXPECT_EQ(next, expected[i + 1]) << i;
    }
}

} // namespace
} // namespace brenvik
