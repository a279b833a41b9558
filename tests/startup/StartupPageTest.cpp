/*
 * Exercises StartupPage, the Qt tree view of startup entries, against a TStartupList and a fake
 * platform whose Run values each test writes. The fixture attaches the list to the page and swaps
 * the page's message box for a hook. The hook records every question, can run whileAsking while
 * the question is open, and returns answer. Tests fill the tree with RefreshStartupList, pick a
 * row with choose, then call the page's click and popup handlers. They check rows, icons, list
 * items and Run values, and also sorting, column widths, menu state and the store warning through
 * the page's accessors.
 */
#include "startup/StartupPage.h"

#include "RunKeys.h"
#include "fakes/FakePlatform.h"
#include "startup/StartupClass.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace brenvik {
namespace {

using namespace platform;
using test::putString;
using test::putValue;
using test::RunKey;
using test::valueOf;

// One question put through the hooked message box, kept so that tests can check its icon, title,
// text and buttons.
struct Asked {
    QMessageBox::Icon icon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
};

class StartupPageTest : public ::testing::Test {
protected:
    test::FakePlatformScope fake;
    TStartupList list;
    // Declared after list, so the page is destroyed first and never outlives the list it was
    // given.
    StartupPage page;
    // Filled in call order by the hook; empty means the page asked nothing.
    std::vector<Asked> asked;
    // The hook's reply, Yes unless a test sets it, so deletes go ahead by default.
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    // Runs inside the hook before the reply, so a test can change Run values or refresh while the
    // question is still open.
    std::function<void()> whileAsking;

    StartupPageTest() {
        page.setStartupList(&list);
        // Every message box the page would show goes through this hook instead, so no test blocks
        // on a dialog.
        page.setMessageBox([this](QMessageBox::Icon icon, const QString& title, const QString& text,
                                  QMessageBox::StandardButtons buttons) {
            asked.push_back({icon, title, text, buttons});
            if (whileAsking)
                whileAsking();
            return answer;
        });
    }

    QTreeWidget* view() { return page.listView(); }
    int rows() { return view()->topLevelItemCount(); }
    QTreeWidgetItem* row(int index) { return view()->topLevelItem(index); }
    // Linear scan for the first row whose name column equals name; returns null when none does.
    QTreeWidgetItem* rowNamed(const QString& name) {
        for (int i = 0; i < rows(); ++i)
            if (row(i)->text(0) == name)
                return row(i);
        return nullptr;
    }
    // One column's texts in row order, used to check sort results.
    QStringList column(int index) {
        QStringList texts;
        for (int i = 0; i < rows(); ++i)
            texts << row(i)->text(index);
        return texts;
    }
    // A missing row fails the test, but ASSERT in a void helper only returns from the helper, so
    // the caller goes on.
    void choose(const QString& name) {
        QTreeWidgetItem* chosen = rowNamed(name);
        ASSERT_NE(chosen, nullptr) << name.toStdString();
        view()->setCurrentItem(chosen);
    }
    // Icons are compared through their rendered 16 by 16 images.
    static QImage image(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }
    // The page's state icons are loaded from the :/images/ resource path.
    static QImage stateImage(const char* file) {
        return image(QIcon(QStringLiteral(":/images/") + QLatin1String(file)));
    }
};

TEST_F(StartupPageTest, ColumnsTakeTheirShareOfTheListWidth) {
    EXPECT_EQ(view()->headerItem()->text(0), QStringLiteral("Program Name"));
    EXPECT_EQ(view()->headerItem()->text(1), QStringLiteral("Status"));
    EXPECT_EQ(view()->headerItem()->text(2), QStringLiteral("Command Line"));
    EXPECT_EQ(view()->headerItem()->text(3), QStringLiteral("Location"));
    EXPECT_EQ(view()->width(), 581);
    // Column widths are only checked after setColumnWidths runs, with the view 581 wide.
    page.setColumnWidths();
    EXPECT_EQ(view()->columnWidth(0), 200);
    EXPECT_EQ(view()->columnWidth(1), 55);
    EXPECT_EQ(view()->columnWidth(2), 200);
    EXPECT_TRUE(view()->header()->stretchLastSection());
    const QStringList captions{page.enableButton()->text(), page.disableButton()->text(),
                               page.deleteButton()->text(), page.refreshButton()->text()};
    EXPECT_EQ(captions, (QStringList{QStringLiteral("&Enable"), QStringLiteral("&Disable"),
                                     QStringLiteral("&Delete"), QStringLiteral("&Refresh")}));
    // Only relative x positions are checked: Enable is left of Disable and Delete left of Refresh.
    EXPECT_LT(page.enableButton()->x(), page.disableButton()->x());
    EXPECT_LT(page.deleteButton()->x(), page.refreshButton()->x());
}

TEST_F(StartupPageTest, RefreshShowsEveryEntrySortedByName) {
    putString(HKEY_CURRENT_USER, RunKey, "beta", "/usr/bin/beta");
    putString(HKEY_LOCAL_MACHINE, RunKey, "Alpha", "/usr/bin/alpha --tray");
    // Gamma exists only in the list and never as a Run value, so it shows as Disabled; Add takes
    // ownership of it.
    auto disabled = std::make_unique<TStartupItem>();
    disabled->SetName("Gamma");
    disabled->SetCommandLine("/usr/bin/gamma");
    disabled->SetLocation(test::UserRun);
    list.Add(std::move(disabled));

    page.RefreshStartupList();
    // Names sort ignoring the case of A to Z, so the order is Alpha, beta, Gamma.
    EXPECT_EQ(column(0), (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"),
                                      QStringLiteral("Gamma")}));
    EXPECT_EQ(column(1), (QStringList{QStringLiteral("Active"), QStringLiteral("Active"),
                                      QStringLiteral("Disabled")}));
    EXPECT_EQ(row(0)->text(2), QStringLiteral("/usr/bin/alpha --tray"));
    EXPECT_EQ(row(0)->text(3), QString::fromStdString(test::MachineRun));
    EXPECT_EQ(image(row(0)->icon(0)), stateImage("startup-active.png"));
    EXPECT_EQ(image(row(2)->icon(0)), stateImage("startup-disabled.png"));
    // entryOf maps a row back to the list item it shows; Gamma was the list's only added item, at
    // index 0.
    EXPECT_EQ(StartupPage::entryOf(row(2)), list.Items(0));
}

TEST_F(StartupPageTest, RowsAreNeverRebuilt) {
    putString(HKEY_CURRENT_USER, RunKey, "App", "/usr/bin/app");
    page.RefreshStartupList();
    QTreeWidgetItem* first = row(0);
    // The row is marked through its UserRole data; if the second refresh rebuilt rows, the mark
    // would be lost.
    first->setData(0, Qt::UserRole, QStringLiteral("mark"));
    putString(HKEY_CURRENT_USER, RunKey, "Another", "/usr/bin/another");
    page.RefreshStartupList();
    ASSERT_EQ(rows(), 2);
    EXPECT_EQ(rowNamed(QStringLiteral("App"))->data(0, Qt::UserRole), QStringLiteral("mark"));
}

TEST_F(StartupPageTest, ActiveEntryWhoseValueVanishedGoesWithItsRow) {
    putString(HKEY_CURRENT_USER, RunKey, "Gone", "/usr/bin/gone");
    putString(HKEY_CURRENT_USER, RunKey, "Stays", "/usr/bin/stays");
    page.RefreshStartupList();
    choose(QStringLiteral("Stays"));
    page.RzButton6Click(); // disabled entries stay although their value is gone
    test::deleteValue(HKEY_CURRENT_USER, RunKey, "Gone");
    page.RefreshStartupList();
    // Gone was active, so with its value deleted its row goes and the list keeps only Stays, which
    // is disabled.
    EXPECT_EQ(column(0), QStringList{QStringLiteral("Stays")});
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0)->Name(), "Stays");
}

TEST_F(StartupPageTest, NonStringValueIsReplacedAtEveryRefresh) {
    // A DWORD value is not a command line, so its row shows an empty command.
    putValue(HKEY_CURRENT_USER, RunKey, "Number", RegValue::dword(1));
    // Three rounds show that the row is replaced at every refresh, not just once.
    for (int refresh = 0; refresh < 3; ++refresh) {
        page.RefreshStartupList();
        ASSERT_EQ(rows(), 1);
        // Unlike rows of string values, this row is made anew, so the data set in the last round
        // is gone.
        EXPECT_FALSE(row(0)->data(0, Qt::UserRole).isValid()) << refresh;
        EXPECT_EQ(row(0)->text(2), QString());
        row(0)->setData(0, Qt::UserRole, refresh);
    }
    // Refresh neither rewrites nor deletes the non-string value.
    EXPECT_EQ(valueOf(HKEY_CURRENT_USER, RunKey, "Number"), RegValue::dword(1));
}

TEST_F(StartupPageTest, DisableAndEnableActOnTheCurrentRow) {
    putString(HKEY_CURRENT_USER, RunKey, "App", "/usr/bin/app");
    putString(HKEY_CURRENT_USER, RunKey, "Other", "/usr/bin/other");
    page.RefreshStartupList();
    choose(QStringLiteral("App"));

    // RzButton6Click disables the current row: its Run value goes, and the row turns Disabled with
    // the disabled icon, while Other is untouched.
    page.RzButton6Click();
    EXPECT_EQ(rowNamed(QStringLiteral("App"))->text(1), QStringLiteral("Disabled"));
    EXPECT_EQ(image(rowNamed(QStringLiteral("App"))->icon(0)), stateImage("startup-disabled.png"));
    EXPECT_FALSE(valueOf(HKEY_CURRENT_USER, RunKey, "App"));
    EXPECT_TRUE(valueOf(HKEY_CURRENT_USER, RunKey, "Other"));

    page.RefreshStartupList(); // a refresh leaves the disabled row as it is
    EXPECT_EQ(rowNamed(QStringLiteral("App"))->text(1), QStringLiteral("Disabled"));

    // The row is chosen again before enabling, since the handlers act only on the current row.
    choose(QStringLiteral("App"));
    // RzButton7Click enables the row, and the Run value comes back with its former command line.
    page.RzButton7Click();
    EXPECT_EQ(rowNamed(QStringLiteral("App"))->text(1), QStringLiteral("Active"));
    EXPECT_EQ(image(rowNamed(QStringLiteral("App"))->icon(0)), stateImage("startup-active.png"));
    EXPECT_EQ(valueOf(HKEY_CURRENT_USER, RunKey, "App"), RegValue::string("/usr/bin/app"));
}

TEST_F(StartupPageTest, CommandsWithoutACurrentRowDoNothing) {
    putString(HKEY_CURRENT_USER, RunKey, "App", "/usr/bin/app");
    page.RefreshStartupList();
    // With no current row, disable, delete and toggle all return early, and delete does not even
    // ask.
    view()->setCurrentItem(nullptr);
    page.RzButton6Click();
    page.RzButton5Click();
    page.Enable1Click();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(valueOf(HKEY_CURRENT_USER, RunKey, "App"));
}

TEST_F(StartupPageTest, DeleteAsksFirstAndOnlyYesDeletes) {
    putString(HKEY_CURRENT_USER, RunKey, "App", "/usr/bin/app");
    page.RefreshStartupList();
    choose(QStringLiteral("App"));

    // Answering No still asks the question once but removes nothing.
    answer = QMessageBox::No;
    page.RzButton5Click();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Confirm"));
    EXPECT_EQ(asked[0].text, QStringLiteral("Are you sure you want to delete this startup item?"));
    EXPECT_EQ(asked[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(rows(), 1);
    EXPECT_TRUE(valueOf(HKEY_CURRENT_USER, RunKey, "App"));

    answer = QMessageBox::Yes;
    // Yes removes the row, the list item and the Run value together.
    page.RzButton5Click();
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(valueOf(HKEY_CURRENT_USER, RunKey, "App"));
}

TEST_F(StartupPageTest, DeletingADisabledEntryTouchesNoRegistryValue) {
    putString(HKEY_CURRENT_USER, RunKey, "App", "/usr/bin/app");
    putString(HKEY_CURRENT_USER, RunKey, "Other", "/usr/bin/other");
    page.RefreshStartupList();
    choose(QStringLiteral("App"));
    // App is disabled first, so it has no Run value, and deleting it may only drop its row and
    // list item.
    page.RzButton6Click();
    const auto before = test::runValues();
    page.RzButton5Click();
    EXPECT_EQ(column(0), QStringList{QStringLiteral("Other")});
    EXPECT_EQ(test::runValues(), before);
}

TEST_F(StartupPageTest, RowDroppedWhileTheQuestionWasOpenIsNotDeleted) {
    putString(HKEY_CURRENT_USER, RunKey, "App", "/usr/bin/app");
    putString(HKEY_CURRENT_USER, RunKey, "Next", "/usr/bin/next");
    page.RefreshStartupList();
    choose(QStringLiteral("App"));
    // Another program removes the value and the timer refreshes before the user answers.
    whileAsking = [this] {
        test::deleteValue(HKEY_CURRENT_USER, RunKey, "App");
        page.RefreshStartupList();
    };
    // The hook answers Yes, but App's row went in the refresh inside the question, so the delete
    // acts on nothing and Next keeps its row, value and list item.
    page.RzButton5Click();
    EXPECT_EQ(column(0), QStringList{QStringLiteral("Next")});
    EXPECT_TRUE(valueOf(HKEY_CURRENT_USER, RunKey, "Next"));
    ASSERT_EQ(list.Count(), 1);
}

TEST_F(StartupPageTest, ToggleEntryNamesTheCommandItWillRun) {
    putString(HKEY_CURRENT_USER, RunKey, "App", "/usr/bin/app");
    page.RefreshStartupList();

    view()->clearSelection();
    view()->setCurrentItem(nullptr);
    // PopupMenu3Popup sets the menu from the current row; with none, toggle and delete are off
    // while refresh stays on.
    page.PopupMenu3Popup();
    EXPECT_FALSE(page.toggleEntry()->isEnabled());
    EXPECT_FALSE(page.deleteEntry()->isEnabled());
    EXPECT_TRUE(page.refreshEntry()->isEnabled());

    choose(QStringLiteral("App"));
    page.PopupMenu3Popup();
    EXPECT_TRUE(page.toggleEntry()->isEnabled());
    EXPECT_TRUE(page.deleteEntry()->isEnabled());
    // The toggle entry reads Disable for an active row and Enable for a disabled one.
    EXPECT_EQ(page.toggleEntry()->text(), QStringLiteral("Disable"));

    // Enable1Click carries out whichever action the toggle entry offers.
    page.Enable1Click();
    EXPECT_FALSE(valueOf(HKEY_CURRENT_USER, RunKey, "App"));
    page.PopupMenu3Popup();
    EXPECT_EQ(page.toggleEntry()->text(), QStringLiteral("Enable"));
    page.Enable1Click();
    EXPECT_TRUE(valueOf(HKEY_CURRENT_USER, RunKey, "App"));
}

TEST_F(StartupPageTest, MenuHoldsItsEntriesInOrderWithTheDelShortcut) {
    QStringList texts;
    // Separators are written as "-" so the expected list shows the menu's layout.
    for (QAction* action : page.popupMenu()->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("&Enable"), QStringLiteral("-"),
                                  QStringLiteral("&Delete"), QStringLiteral("-"),
                                  QStringLiteral("&Refresh")}));
    EXPECT_EQ(page.deleteEntry()->shortcut(), QKeySequence(Qt::Key_Delete));
}

TEST_F(StartupPageTest, DelKeyOnTheListDeletesTheCurrentRow) {
    putString(HKEY_CURRENT_USER, RunKey, "App", "/usr/bin/app");
    page.RefreshStartupList();
    // The Del shortcut only fires in an active window with the view focused, so the page is shown
    // and activated first.
    page.show();
    QApplication::setActiveWindow(&page);
    view()->setFocus();
    choose(QStringLiteral("App"));
    QTest::keyClick(view(), Qt::Key_Delete);
    ASSERT_EQ(asked.size(), 1u);
    // answer defaults to Yes, so the one question leads straight to the delete.
    EXPECT_EQ(rows(), 0);
}

TEST_F(StartupPageTest, HeaderClicksSortAndTheNextRefreshSortsByNameAgain) {
    putString(HKEY_CURRENT_USER, RunKey, "a", "/b");
    putString(HKEY_CURRENT_USER, RunKey, "B", "/a");
    putValue(HKEY_CURRENT_USER, RunKey, "c", RegValue::dword(0)); // empty command line
    putString(HKEY_CURRENT_USER, RunKey, "D", "/A/x");
    page.RefreshStartupList();
    // Refresh sorts by name, ignoring the case of A to Z.
    EXPECT_EQ(column(0).join(QLatin1Char(',')), QStringLiteral("a,B,c,D"));

    QHeaderView* header = view()->header();
    // The first click on the command line header sorts that column ascending.
    Q_EMIT header->sectionClicked(2);
    // "/a" and "/A/x": a to z fold, and a text that begins another sorts first; empty last.
    EXPECT_EQ(column(2).join(QLatin1Char(',')), QStringLiteral("/a,/A/x,/b,"));
    // A second click on the same header reverses the order, and a third restores ascending.
    Q_EMIT header->sectionClicked(2);
    EXPECT_EQ(column(2).join(QLatin1Char(',')), QStringLiteral(",/b,/A/x,/a"));
    Q_EMIT header->sectionClicked(2);
    EXPECT_EQ(column(2).join(QLatin1Char(',')), QStringLiteral("/a,/A/x,/b,"));
    // This fourth click leaves column 2 descending before the name header is clicked.
    Q_EMIT header->sectionClicked(2);
    Q_EMIT header->sectionClicked(0); // another header: ascending
    EXPECT_EQ(column(0).join(QLatin1Char(',')), QStringLiteral("a,B,c,D"));

    // The view is sorted by command line, and the refresh that follows still re-sorts by name
    // ascending.
    Q_EMIT header->sectionClicked(2);
    page.RefreshStartupList();
    EXPECT_EQ(column(0).join(QLatin1Char(',')), QStringLiteral("a,B,c,D"));
    Q_EMIT header->sectionClicked(0); // the refresh counts as a click on the name header
    EXPECT_EQ(column(0).join(QLatin1Char(',')), QStringLiteral("D,c,B,a"));
}

TEST_F(StartupPageTest, SortComparesCharacterCodesFoldingOnlyAToZ) {
    // '_' (0x5F) lies between 'Z' and 'a': folded, "_x" sorts after "Y" and "z".
    for (const char* name : {"_x", "z", "Y", "\xC3\xA9", "\xC3\x89"})
        putString(HKEY_CURRENT_USER, RunKey, name, "/x");
    page.RefreshStartupList();
    // The two non-ASCII names have codes above every ASCII one and are not folded, so they come
    // after _x in code order.
    EXPECT_EQ(column(0).join(QLatin1Char(',')), QString::fromUtf8("Y,z,_x,\xC3\x89,\xC3\xA9"));
}

TEST_F(StartupPageTest, CharactersBeyondTheFirstPlaneSortByTheirCode) {
    putString(HKEY_CURRENT_USER, RunKey, "\xF0\x9F\x98\x80", "/x"); // U+1F600
    putString(HKEY_CURRENT_USER, RunKey, "\xEF\xBD\x9E", "/x");     // U+FF5E
    page.RefreshStartupList();
    // Sorting is by code point. In UTF-16 the first unit of U+1F600 is 0xD83D, below 0xFF5E, so
    // comparing 16-bit units would put it first.
    EXPECT_EQ(column(0).join(QLatin1Char(',')), QString::fromUtf8("\xEF\xBD\x9E,\xF0\x9F\x98\x80"));
}

TEST_F(StartupPageTest, StoreFailureWarningNamesTheProblem) {
    // The text passed in must appear in a Warning box that offers only Ok.
    page.warnStoreNotSaved(QStringLiteral("cannot write /x: No space left on device"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].icon, QMessageBox::Warning);
    EXPECT_EQ(asked[0].title, QStringLiteral("Warning"));
    EXPECT_TRUE(asked[0].text.contains(QStringLiteral("No space left on device")));
    EXPECT_EQ(asked[0].buttons, QMessageBox::Ok);
}

TEST_F(StartupPageTest, DetachingTheListRemovesEveryRow) {
    putString(HKEY_CURRENT_USER, RunKey, "App", "/usr/bin/app");
    page.RefreshStartupList();
    // Detaching with null clears the tree, and a refresh with no list attached adds nothing.
    page.setStartupList(nullptr);
    EXPECT_EQ(rows(), 0);
    page.RefreshStartupList();
    EXPECT_EQ(rows(), 0);
}

} // namespace
} // namespace brenvik
