// The Process page over the fake process table.

#include "processes/ProcessPage.h"

#include "common/FileUtils.h"
#include "fakes/FakePlatform.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

namespace brenvik {
namespace {

using platform::ProcessTable;

// Column indexes in the order the page lays out its headers, so each value picks a QTreeWidget
// column for text lookups and header clicks.
enum Column { ProcessColumn, PriorityColumn, MemoryColumn, PathColumn, PidColumn, ThreadsColumn };

class ProcessPageTest : public ::testing::Test {
protected:
    // Wires the fixture's model into the page and swaps the modal message box for a recorder that
    // logs each title and text, then returns `answer` as if the user had pressed that button.
    ProcessPageTest() {
        page.setProcessList(&list);
        page.setMessageBoxRunner([this](QMessageBox& box) {
            messages.push_back({box.windowTitle(), box.text()});
            return answer;
        });
    }

    // The texts of one column, top to bottom.
    QStringList column(int index) const {
        QStringList texts;
        for (int row = 0; row < page.list()->topLevelItemCount(); ++row)
            texts << page.list()->topLevelItem(row)->text(index);
        return texts;
    }
    // Matches the PID column text exactly. An unknown PID gives nullptr, so makeCurrent with such
    // an id clears the current row.
    QTreeWidgetItem* rowWithPid(std::uint32_t processId) const {
        const auto found =
            page.list()->findItems(QString::number(processId), Qt::MatchExactly, PidColumn);
        return found.isEmpty() ? nullptr : found.first();
    }
    void makeCurrent(std::uint32_t processId) {
        page.list()->setCurrentItem(rowWithPid(processId));
    }
    // Every shown record's ListIndex names its own row.
    void expectListIndexesTrue() const {
        // Records with a negative ListIndex have no row and are skipped. The ASSERT_NE only leaves
        // this helper, so the calling test keeps running after a failure.
        for (int i = 0; i < list.Count(); ++i) {
            const TProcessItem& item = list.Items(i);
            if (item.ListIndex() < 0)
                continue;
            QTreeWidgetItem* row = page.list()->topLevelItem(item.ListIndex());
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->text(PidColumn), QString::number(item.ProcessID()));
        }
    }

    // Declaration order matters: `fake` must exist before `table` binds to its process table, and
    // `page` must exist before `list` is built from page.imageList().
    test::FakePlatformScope fake;
    test::FakeProcessTable& table = fake->fakeProcesses();
    ProcessPage page;
    TProcessList list{page.imageList(), ProcessPage::DefaultIconName};
    std::vector<std::pair<QString, QString>> messages;
    // Read by the recorder at each question. It stays Yes unless a test changes it.
    int answer = QMessageBox::Yes;
};

// Rows sort by name without regard to case, so "alpha" < "Beta" < "zed" even though 'B' < 'a' in
// plain character order.
TEST_F(ProcessPageTest, RowsShowTheRecordsSortedByNameIgnoringCase) {
    auto& editor = table.add(300, "/usr/bin/zed");
    editor.threadCount = 7;
    editor.memory = 1536;
    editor.icon = "/nonexistent/icon.png";
    // A priority class of 0 shows as "Unknown". A process added without a priority shows as
    // "Normal", as zed's row proves.
    table.add(20, "/usr/bin/Beta").priority = 0;
    table.add(100, "/usr/bin/alpha").priority = platform::IDLE_PRIORITY_CLASS;
    page.RefreshProcessList();

    const QTreeWidget* view = page.list();
    ASSERT_EQ(view->columnCount(), 6);
    const QStringList headers{QStringLiteral("Process"),      QStringLiteral("Priority"),
                              QStringLiteral("Memory Usage"), QStringLiteral("Path"),
                              QStringLiteral("PID"),          QStringLiteral("Threads")};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(view->headerItem()->text(i), headers[i]);
    EXPECT_EQ(column(ProcessColumn), (QStringList{QStringLiteral("alpha"), QStringLiteral("Beta"),
                                                  QStringLiteral("zed")}));
    EXPECT_EQ(
        column(PriorityColumn),
        (QStringList{QStringLiteral("Idle"), QStringLiteral("Unknown"), QStringLiteral("Normal")}));
    // Index 2 is zed, the last row after the name sort.
    const QTreeWidgetItem* zed = view->topLevelItem(2);
    EXPECT_EQ(zed->text(MemoryColumn), QString::fromStdString(FormatSize(1536, false)));
    EXPECT_EQ(zed->text(PathColumn), QStringLiteral("/usr/bin/zed"));
    EXPECT_EQ(zed->text(PidColumn), QStringLiteral("300"));
    EXPECT_EQ(zed->text(ThreadsColumn), QStringLiteral("7"));
    // Every row has an image, the default process icon when the executable has none of its own.
    for (int row = 0; row < view->topLevelItemCount(); ++row)
        EXPECT_FALSE(view->topLevelItem(row)->icon(ProcessColumn).isNull()) << row;
    // A refresh leaves no row current, so actions that need a current row do nothing until the
    // user picks one.
    EXPECT_EQ(view->currentItem(), nullptr);
    expectListIndexesTrue();
}

// Only the first five widths are fixed here: 172 + 55 + 55 + 172 + 55 = 509 pixels. The sixth
// column takes the rest because the last section stretches.
TEST_F(ProcessPageTest, ColumnWidthsAreSharesOfTheListLessThreePixels) {
    page.setColumnWidths();
    const int expected[]{172, 55, 55, 172, 55};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(page.list()->columnWidth(i), expected[i]) << i;
    EXPECT_TRUE(page.list()->header()->stretchLastSection());
}

// PID texts compare as strings, so ascending order is "100" < "20" < "3". The first click on a new
// column sorts ascending, and each further click on it flips the direction.
TEST_F(ProcessPageTest, HeaderClicksSortTextsAndToggleTheDirection) {
    table.add(20, "/bin/b");
    table.add(100, "/bin/a");
    table.add(3, "/bin/c");
    page.RefreshProcessList();
    QHeaderView* header = page.list()->header();

    Q_EMIT header->sectionClicked(PidColumn);
    EXPECT_EQ(column(PidColumn),
              (QStringList{QStringLiteral("100"), QStringLiteral("20"), QStringLiteral("3")}));
    expectListIndexesTrue();
    Q_EMIT header->sectionClicked(PidColumn);
    EXPECT_EQ(column(PidColumn),
              (QStringList{QStringLiteral("3"), QStringLiteral("20"), QStringLiteral("100")}));
    expectListIndexesTrue();
    // A third click flips back to ascending, so "100" leads again.
    Q_EMIT header->sectionClicked(PidColumn);
    EXPECT_EQ(column(PidColumn).first(), QStringLiteral("100"));

    // After a refresh "Process" counts as clicked once: clicking it sorts descending.
    Q_EMIT header->sectionClicked(PathColumn);
    // A refresh resets the sort to the Process column, ascending, whichever column was clicked
    // before it.
    page.RefreshProcessList();
    EXPECT_EQ(column(ProcessColumn).first(), QStringLiteral("a"));
    Q_EMIT header->sectionClicked(ProcessColumn);
    EXPECT_EQ(column(ProcessColumn).first(), QStringLiteral("c"));
}

// An empty executable path gives an empty name. Empty texts go after every non-empty text when
// ascending and before them when descending.
TEST_F(ProcessPageTest, EmptyTextsSortLastAscendingAndFirstDescending) {
    table.add(1, "/bin/b");
    table.add(2, "");
    table.add(3, "/bin/a");
    page.RefreshProcessList();
    EXPECT_EQ(column(ProcessColumn),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QString()}));
    // Since a refresh counts as one click on Process, this single click makes the order
    // descending.
    page.ColumnClick(ProcessColumn);
    EXPECT_EQ(column(ProcessColumn),
              (QStringList{QString(), QStringLiteral("b"), QStringLiteral("a")}));
}

TEST_F(ProcessPageTest, PriorityChangeRewritesItsOwnRowAfterSortsAndRemovals) {
    table.add(30, "/bin/c");
    table.add(10, "/bin/a");
    table.add(20, "/bin/b");
    page.RefreshProcessList();
    // The first click gives "10", "20", "30" ascending, and the second reverses it to 30, 20, 10.
    page.ColumnClick(PidColumn);
    page.ColumnClick(PidColumn); // descending: 30, 20, 10

    makeCurrent(30);
    // Removing row 0 shifts the other rows up. The page must renumber each record's ListIndex, or
    // the priority change below would rewrite the wrong row.
    page.RzButton3Click(); // removes the first row
    ASSERT_EQ(rowWithPid(30), nullptr);
    expectListIndexesTrue();

    makeCurrent(10);
    page.High1Click();
    EXPECT_EQ(rowWithPid(10)->text(PriorityColumn), QStringLiteral("High"));
    EXPECT_EQ(rowWithPid(20)->text(PriorityColumn), QStringLiteral("Normal"));
}

// PIDs in protectedIds make the fake refuse changes, so the call fails and the row keeps its old
// text.
TEST_F(ProcessPageTest, RefusedPriorityChangeLeavesTheRowAndWarns) {
    table.add(10, "/bin/a");
    table.protectedIds.insert(10);
    page.RefreshProcessList();
    makeCurrent(10);
    page.RealTime1Click();
    EXPECT_EQ(rowWithPid(10)->text(PriorityColumn), QStringLiteral("Normal"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, QStringLiteral("Warning"));
    EXPECT_EQ(messages[0].second,
              QStringLiteral("Brenvik couldn't change the priority of selected process"));
    // The menus tick the class the process still runs.
    page.PopupMenu1Popup();
    for (QAction* action : page.priorityMenu()->actions())
        EXPECT_EQ(action->isChecked(), action->text() == QStringLiteral("&Normal"))
            << action->text().toStdString();
}

// Before any popup the menus tick "&Normal" even with no row current. Each popup then syncs its
// own menu to the current row.
TEST_F(ProcessPageTest, PriorityMenusCheckTheCurrentClass) {
    table.add(10, "/bin/a").priority = platform::HIGH_PRIORITY_CLASS;
    table.add(11, "/bin/b").priority = 0;
    page.RefreshProcessList();
    const auto checked = [](QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            if (action->isChecked())
                texts << action->text();
        return texts;
    };
    QMenu* submenu = page.contextPriorityEntry()->menu();
    EXPECT_EQ(checked(page.priorityMenu()), QStringList{QStringLiteral("&Normal")});
    EXPECT_EQ(checked(submenu), QStringList{QStringLiteral("&Normal")});

    makeCurrent(10);
    page.PopupMenu1Popup();
    page.PopupMenu2Popup();
    EXPECT_EQ(checked(page.priorityMenu()), QStringList{QStringLiteral("&High")});
    EXPECT_EQ(checked(submenu), QStringList{QStringLiteral("&High")});

    // Priority 0 matches no entry, so every tick is cleared.
    makeCurrent(11); // "Unknown": nothing checked
    page.PopupMenu1Popup();
    EXPECT_TRUE(checked(page.priorityMenu()).isEmpty());

    // Choosing an entry does not move the mark by itself; without a current row it changes nothing.
    page.list()->setCurrentItem(nullptr);
    // Triggering an entry with no current row makes no priority call, and the ticks stay as the
    // last popup left them, here all clear.
    page.priorityMenu()->actions().at(0)->trigger();
    EXPECT_TRUE(checked(page.priorityMenu()).isEmpty());
    EXPECT_TRUE(table.priorityCalls.empty());
}

// The context entries follow the selection, not the current item, so the row is selected directly.
TEST_F(ProcessPageTest, ContextMenuEntriesNeedASelectedRow) {
    table.add(10, "/bin/a");
    page.RefreshProcessList();
    page.PopupMenu2Popup();
    EXPECT_FALSE(page.contextPriorityEntry()->isEnabled());
    EXPECT_FALSE(page.contextEndEntry()->isEnabled());
    page.list()->topLevelItem(0)->setSelected(true);
    page.PopupMenu2Popup();
    EXPECT_TRUE(page.contextPriorityEntry()->isEnabled());
    EXPECT_TRUE(page.contextEndEntry()->isEnabled());
}

TEST_F(ProcessPageTest, EndProcessAsksAndWarnsWhenTheProcessCannotBeEnded) {
    table.add(10, "/bin/a");
    table.add(11, "/bin/guarded");
    table.protectedIds.insert(11);
    page.RefreshProcessList();

    // With no current row the page returns before asking.
    page.RzButton3Click(); // no current row: no question
    EXPECT_TRUE(messages.empty());

    makeCurrent(10);
    // Answering No ends nothing and keeps the row. The question names the process by its file name
    // and PID: "a (PID 10)".
    answer = QMessageBox::No;
    page.RzButton3Click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, QStringLiteral("Confirm"));
    EXPECT_EQ(messages[0].second,
              QStringLiteral("Are you sure you want to terminate this process?\na (PID 10)"));
    EXPECT_TRUE(table.terminateCalls.empty());
    EXPECT_NE(rowWithPid(10), nullptr);

    answer = QMessageBox::Yes;
    makeCurrent(11);
    // The button runs the same handler as RzButton3Click. messages[1] is this question and
    // messages[2] the warning, since the protected PID refuses to end.
    page.endButton()->click();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].first, QStringLiteral("Warning"));
    EXPECT_EQ(messages[2].second, QStringLiteral("Brenvik couldn't terminate selected process"));
    EXPECT_NE(rowWithPid(11), nullptr);

    makeCurrent(10);
    page.RzButton3Click();
    EXPECT_EQ(rowWithPid(10), nullptr);
    // A successful end adds only the question, so the count goes from 3 to 4 and the row is
    // removed from the view.
    EXPECT_EQ(messages.size(), 4u);
    EXPECT_EQ(list.Count(), 2); // the model keeps the record until the next refresh
}

// The 10-second refresh runs while the question is open and replaces every record and row: Yes
// still ends the process the user chose, or says that it has ended meanwhile.
TEST_F(ProcessPageTest, EndProcessEndsTheChosenProcessWhenARefreshRanDuringTheQuestion) {
    // `meanwhile` changes the fake table inside the question, before the page refreshes. An empty
    // `warning` means the run must end without one.
    struct Case {
        const char* what;
        std::function<void()> meanwhile; // before the refresh
        QString warning;                 // empty when none
    };
    const Case cases[]{
        {"nothing else changed", [] {}, {}},
        {"a new process is listed", [this] { table.add(5, "/bin/aa"); }, {}},
        {"the process ended meanwhile", [this] { table.processes.erase(table.processes.begin()); },
         QStringLiteral("a (PID 10) had already ended")},
        {"its PID passed to a new process", [this] { table.reusePid(10, "/bin/new"); },
         QStringLiteral("a (PID 10) had already ended")},
    };
    // Each case rebuilds a table with PIDs 10 and 20 and refreshes, so no case inherits rows or
    // calls from the one before.
    for (const Case& c : cases) {
        table.processes.clear();
        table.terminateCalls.clear();
        messages.clear();
        table.add(10, "/bin/a");
        table.add(20, "/bin/b");
        page.RefreshProcessList();
        makeCurrent(10);
        // The runner captures `c` by reference and, only for the Confirm box, changes the table,
        // refreshes and moves the current row to 20, imitating activity while the question is
        // open.
        page.setMessageBoxRunner([&](QMessageBox& box) {
            messages.push_back({box.windowTitle(), box.text()});
            if (box.windowTitle() == QStringLiteral("Confirm")) {
                c.meanwhile();
                page.RefreshProcessList();
                // The user's next click, on another row, before answering.
                page.list()->setCurrentItem(rowWithPid(20));
            }
            return int(QMessageBox::Yes);
        });
        page.RzButton3Click();
        // In every case the end request goes to PID 10, the row current when the question opened,
        // never to 20, which is current when the user answers.
        EXPECT_EQ(table.terminateCalls, std::vector<std::uint32_t>{10}) << c.what;
        EXPECT_NE(rowWithPid(20), nullptr) << c.what;
        // Without a warning, the only message is the question and row 10 is gone.
        if (c.warning.isEmpty()) {
            EXPECT_EQ(messages.size(), 1u) << c.what;
            EXPECT_EQ(rowWithPid(10), nullptr) << c.what;
            EXPECT_TRUE(messages[0].second.endsWith(QStringLiteral("\na (PID 10)"))) << c.what;
        } else {
            ASSERT_EQ(messages.size(), 2u) << c.what;
            EXPECT_EQ(messages[1].first, QStringLiteral("Warning")) << c.what;
            EXPECT_EQ(messages[1].second, c.warning) << c.what;
        }
        expectListIndexesTrue();
    }
    // The new process that got the PID is left alone.
    ASSERT_EQ(table.processes.size(), 2u);
    EXPECT_EQ(table.processes.back().exeFile, "/bin/new");
}

TEST_F(ProcessPageTest, CreateNewStartsTheChosenFileInItsFolderAndRefreshes) {
    table.add(10, "/bin/a");
    page.RefreshProcessList();
    // snapshots counts the table reads, so comparing it shows whether a refresh ran.
    const int snapshots = table.snapshots;
    QString title;
    QStringList filters;
    QString selectedFilter;
    // Returning an empty string acts as a cancelled dialog. The runner captures the dialog's title
    // and filters.
    page.setFileDialogRunner([&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        filters = dialog.nameFilters();
        selectedFilter = dialog.selectedNameFilter();
        return QString();
    });
    page.createButton()->click();
    EXPECT_EQ(title, QStringLiteral("Open Program"));
    EXPECT_EQ(filters,
              (QStringList{QStringLiteral("Exe Files (*.exe)"), QStringLiteral("All Files (*)")}));
    EXPECT_EQ(selectedFilter, QStringLiteral("All Files (*)"));
    EXPECT_EQ(table.snapshots, snapshots); // cancelled: no refresh
    EXPECT_TRUE(fake->fakeShell().calls.empty());

    // The directory is the path up to and including its last '/': "/opt/tools/run me" gives
    // "/opt/tools/". The space stays inside the file name, and the parameters stay empty.
    page.setFileDialogRunner([](QFileDialog&) { return QStringLiteral("/opt/tools/run me"); });
    page.RzButton2Click();
    ASSERT_EQ(fake->fakeShell().calls.size(), 1u);
    const auto& call = fake->fakeShell().calls[0];
    EXPECT_EQ(call.verb, "open");
    EXPECT_EQ(call.file, "/opt/tools/run me");
    EXPECT_EQ(call.parameters, "");
    EXPECT_EQ(call.directory, "/opt/tools/");
    // A started program triggers exactly one refresh.
    EXPECT_EQ(table.snapshots, snapshots + 1);
}

// With the model released while the question is open, the Yes answer finds no record, so nothing
// is ended and the view is emptied.
TEST_F(ProcessPageTest, ReleasingTheModelDuringTheQuestionLeavesNothingToEnd) {
    table.add(10, "/bin/a");
    page.RefreshProcessList();
    makeCurrent(10);
    // The close sequence releases the model while the confirmation is open.
    page.setMessageBoxRunner([this](QMessageBox&) {
        page.setProcessList(nullptr);
        return QMessageBox::Yes;
    });
    page.RzButton3Click();
    EXPECT_TRUE(table.terminateCalls.empty());
    EXPECT_EQ(page.list()->topLevelItemCount(), 0);
}

// Without a model a refresh neither reads the table nor adds rows.
TEST_F(ProcessPageTest, RefreshWithoutAModelDoesNothing) {
    page.setProcessList(nullptr);
    page.RefreshProcessList();
    EXPECT_EQ(table.snapshots, 0);
    EXPECT_EQ(page.list()->topLevelItemCount(), 0);
}

} // namespace
} // namespace brenvik
