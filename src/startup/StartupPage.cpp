/*
 * Shows a startup list as a fixed-size table with four buttons and a popup menu, keeping one
 * StartupRow per TStartupItem. setStartupList attaches the list, and RefreshStartupList brings the
 * rows in line with it. Rows of entries the list drops are deleted through its callback, entries
 * without a row get one, and the table is sorted by name. The enable, disable and delete commands
 * act on the current row, and every message goes through messageBox_, which setMessageBox can
 * replace. askedRow_ and the two sort fields are the state these handlers share.
 */
#include "startup/StartupPage.h"

#include "common/ElidedText.h"
#include "common/Fonts.h"
#include "startup/StartupClass.h"

#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <array>
#include <cmath>
#include <set>

namespace brenvik {

namespace {

// Column indices, in the order of the header labels set in the constructor; they also index
// ColumnShares.
enum Column { ProgramNameColumn, StatusColumn, CommandLineColumn, LocationColumn };
// Fractions of the list's width, one per column and summing to 1; setColumnWidths turns them into
// pixels.
constexpr std::array<double, 4> ColumnShares{0.35, 0.1, 0.35, 0.2};

// ImageList1: image 0 marks a disabled entry, image 1 an active one.
QIcon stateImage(bool enabled) {
    // Built once, on the first call, and shared by every row.
    static const std::array<QIcon, 2> images{QIcon(QStringLiteral(":/images/startup-disabled.png")),
                                             QIcon(QStringLiteral(":/images/startup-active.png"))};
    return images[enabled ? 1 : 0];
}

// The explicit size converts every byte of the std::string, including any zero bytes.
QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// A row and the entry it shows.
class StartupRow : public QTreeWidgetItem {
public:
    // The row points at its entry without owning it.
    explicit StartupRow(TStartupItem* entry) : entry_(entry) {}
    TStartupItem* entry() const { return entry_; }

    // The model's order, which brenvikctl lists by too; a descending sort reverses it, so empty
    // texts come first then.
    bool operator<(const QTreeWidgetItem& other) const override {
        // Compares in whichever column the tree is sorted by, so sortItems on any column uses this
        // same text order.
        const int column = treeWidget()->sortColumn();
        return StartupTextLess(text(column).toStdString(), other.text(column).toStdString());
    }

private:
    TStartupItem* entry_;
};

StartupPage::StartupPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Startup"));
    // The size is fixed because every child below is placed at absolute coordinates.
    setFixedSize(594, 431);

    RzListView2 = new QTreeWidget(this);
    RzListView2->setObjectName(QStringLiteral("RzListView2"));
    showElidedCellsInTooltips(RzListView2);
    RzListView2->setAccessibleName(QStringLiteral("Startup Manager"));
    RzListView2->setGeometry(6, 8, 581, 376);
    RzListView2->setFont(uiFont(QStringLiteral("MS Shell Dlg 2"), 8));
    RzListView2->setHeaderLabels({QStringLiteral("Program Name"), QStringLiteral("Status"),
                                  QStringLiteral("Command Line"), QStringLiteral("Location")});
    RzListView2->setRootIsDecorated(false);
    RzListView2->setItemsExpandable(false);
    RzListView2->setUniformRowHeights(true);
    RzListView2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RzListView2->setSelectionMode(QAbstractItemView::SingleSelection);
    RzListView2->setSelectionBehavior(QAbstractItemView::SelectRows);
    RzListView2->setIconSize(QSize(16, 16));
    // CustomContextMenu makes the tree emit customContextMenuRequested, which is connected below,
    // instead of showing a default menu.
    RzListView2->setContextMenuPolicy(Qt::CustomContextMenu);
    // The selection stays visible while another control has the focus.
    QPalette colours = RzListView2->palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    RzListView2->setPalette(colours);
    QHeaderView* header = RzListView2->header();
    header->setStretchLastSection(true);
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    // Header clicks go to RzListView2ColumnClick, which keeps its own column and direction in
    // sortColumn_ and sortDescending_.
    connect(header, &QHeaderView::sectionClicked, this, &StartupPage::RzListView2ColumnClick);

    // The buttons share one row at y 394, each 75 by 25 pixels and 81 pixels right of the one
    // before (6, 87, 168, 249).
    const auto button = [this](const char* name, const QString& caption, int left) {
        auto* made = new QPushButton(caption, this);
        made->setObjectName(QLatin1String(name));
        made->setGeometry(left, 394, 75, 25);
        return made;
    };
    RzButton7 = button("RzButton7", QStringLiteral("&Enable"), 6);
    RzButton6 = button("RzButton6", QStringLiteral("&Disable"), 87);
    RzButton5 = button("RzButton5", QStringLiteral("&Delete"), 168);
    RzButton4 = button("RzButton4", QStringLiteral("&Refresh"), 249);
    connect(RzButton7, &QPushButton::clicked, this, &StartupPage::RzButton7Click);
    connect(RzButton6, &QPushButton::clicked, this, &StartupPage::RzButton6Click);
    connect(RzButton5, &QPushButton::clicked, this, &StartupPage::RzButton5Click);
    connect(RzButton4, &QPushButton::clicked, this, &StartupPage::RzButton4Click);

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    Enable1 = PopupMenu3->addAction(QStringLiteral("&Enable"));
    Enable1->setObjectName(QStringLiteral("Enable1"));
    PopupMenu3->addSeparator();
    Delete1 = PopupMenu3->addAction(QStringLiteral("&Delete"));
    Delete1->setObjectName(QStringLiteral("Delete1"));
    Delete1->setShortcut(QKeySequence(Qt::Key_Delete));
    Delete1->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Adding Delete1 to the tree lets its Del shortcut fire while the tree or a child has the
    // focus, not only while the menu is open.
    RzListView2->addAction(Delete1);
    PopupMenu3->addSeparator();
    Refresh1 = PopupMenu3->addAction(QStringLiteral("&Refresh"));
    Refresh1->setObjectName(QStringLiteral("Refresh1"));
    connect(Enable1, &QAction::triggered, this, &StartupPage::Enable1Click);
    // The menu entry and the Del key share the delete button's handler, confirmation included.
    connect(Delete1, &QAction::triggered, this, &StartupPage::RzButton5Click);
    connect(Refresh1, &QAction::triggered, this, &StartupPage::Refresh1Click);
    // The Del shortcut works with or without a row, whatever the last popup showed; without a
    // current row the command does nothing.
    connect(PopupMenu3, &QMenu::aboutToHide, this, [this] { Delete1->setEnabled(true); });
    // The menu entries are updated before it opens; the point arrives in viewport coordinates,
    // hence the mapping to global ones.
    connect(RzListView2, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu3Popup();
        PopupMenu3->popup(RzListView2->viewport()->mapToGlobal(at));
    });

    // The default asker: a modal box parented to the page; exec returns the button pressed, cast
    // back to StandardButton.
    messageBox_ = [this](QMessageBox::Icon icon, const QString& title, const QString& text,
                         QMessageBox::StandardButtons buttons) {
        QMessageBox box(icon, title, text, buttons, this);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    };
}

StartupPage::~StartupPage() = default;

void StartupPage::setStartupList(TStartupList* list) {
    // clear deletes every row, so askedRow_ must be forgotten with them; otherwise an open delete
    // question would come back to a freed row.
    RzListView2->clear();
    askedRow_ = nullptr;
    list_ = list;
}

void StartupPage::setMessageBox(MessageBox messageBox) {
    messageBox_ = std::move(messageBox);
}

// dynamic_cast, so an item that is not a StartupRow yields nullptr rather than a bad entry.
TStartupItem* StartupPage::entryOf(const QTreeWidgetItem* row) {
    const auto* shown = dynamic_cast<const StartupRow*>(row);
    return shown != nullptr ? shown->entry() : nullptr;
}

StartupRow* StartupPage::currentRow() const {
    // static_cast assumes the row was made by addRow; nullptr when the tree has no current item.
    return static_cast<StartupRow*>(RzListView2->currentItem());
}

StartupRow* StartupPage::rowOf(const TStartupItem* entry) const {
    // Linear search by entry pointer; nullptr when no row shows the entry.
    for (int i = 0; i < RzListView2->topLevelItemCount(); ++i) {
        auto* row = static_cast<StartupRow*>(RzListView2->topLevelItem(i));
        if (row->entry() == entry)
            return row;
    }
    return nullptr;
}

void StartupPage::addRow(TStartupItem* entry) {
    // Status text and icon come from showState, so a later state change only needs showState
    // again.
    auto* row = new StartupRow(entry);
    row->setText(ProgramNameColumn, fromUtf8(entry->Name()));
    row->setText(CommandLineColumn, fromUtf8(entry->CommandLine()));
    row->setText(LocationColumn, fromUtf8(entry->Location()));
    showState(row);
    RzListView2->addTopLevelItem(row);
}

void StartupPage::deleteRow(StartupRow* row) {
    // Clearing askedRow_ here is what lets RzButton5Click notice that its row went away while its
    // question was open.
    if (row == askedRow_)
        askedRow_ = nullptr;
    delete row;
}

void StartupPage::showState(StartupRow* row) {
    const bool enabled = row->entry()->Enabled();
    row->setText(StatusColumn, enabled ? QStringLiteral("Active") : QStringLiteral("Disabled"));
    row->setIcon(ProgramNameColumn, stateImage(enabled));
}

void StartupPage::StartupTimerTimer() {
    RefreshStartupList();
}

void StartupPage::RefreshStartupList() {
    if (list_ == nullptr)
        return;
    // Rows of dropped entries are deleted from within Refresh's callback, each found by comparing
    // entry pointers.
    list_->Refresh([this](const TStartupItem* dropped) {
        if (StartupRow* row = rowOf(dropped))
            deleteRow(row);
    });
    // Entries that already have rows are collected first, so the loop below adds rows only for new
    // ones and existing rows keep their selection.
    std::set<const TStartupItem*> shown;
    for (int i = 0; i < RzListView2->topLevelItemCount(); ++i)
        shown.insert(static_cast<StartupRow*>(RzListView2->topLevelItem(i))->entry());
    for (int i = 0; i < list_->Count(); ++i)
        if (!shown.contains(list_->Items(i)))
            addRow(list_->Items(i));
    // Every refresh goes back to ascending by name, whatever column the user sorted by before.
    sortRows(ProgramNameColumn, false);
}

void StartupPage::setColumnWidths() {
    // Example with the width of 581 set in the constructor: 581 × 0.35 = 203.35 gives 200 for the
    // first and third columns, 58.1 gives 55 and 116.2 gives 113.
    for (int column = 0; column < static_cast<int>(ColumnShares.size()); ++column) {
        // Halves round to even, as the layout's own rounding does.
        const double share = RzListView2->width() * ColumnShares[static_cast<std::size_t>(column)];
        RzListView2->setColumnWidth(column, static_cast<int>(std::nearbyint(share)) - 3);
    }
}

void StartupPage::warnStoreNotSaved(const QString& problem) {
    messageBox_(QMessageBox::Warning, QStringLiteral("Warning"),
                QStringLiteral("The startup list could not be saved (%1).\r\n"
                               "The list saved before is kept.")
                    .arg(problem),
                QMessageBox::Ok);
}

void StartupPage::RzButton7Click() {
    switchCurrent(true);
}

void StartupPage::RzButton6Click() {
    switchCurrent(false);
}

void StartupPage::switchCurrent(bool enabled) {
    // With no current row the command does nothing and shows nothing.
    StartupRow* row = currentRow();
    if (row == nullptr)
        return;
    // SetEnabled returns false when the change could not be stored.
    if (!row->entry()->SetEnabled(enabled)) {
        // The autostart folder still says what it said (a full or read-only disk): so does the
        // row. Going back needs no write.
        row->entry()->SetEnabled(!enabled);
        messageBox_(QMessageBox::Warning, QStringLiteral("Warning"),
                    QStringLiteral("Brenvik couldn't change this startup item: its file could not "
                                   "be written.\r\nIt is left as it was."),
                    QMessageBox::Ok);
    }
    // Runs after both success and rollback, so the row shows the entry's present state either way.
    showState(row);
}

void StartupPage::RzButton5Click() {
    // Without a list or a current row, no question is asked.
    if (list_ == nullptr || currentRow() == nullptr)
        return;
    // Recorded before the modal question, whose event loop can run a timer refresh that deletes
    // this row.
    askedRow_ = currentRow();
    const auto answer =
        messageBox_(QMessageBox::Question, QStringLiteral("Confirm"),
                    QStringLiteral("Are you sure you want to delete this startup item?"),
                    QMessageBox::Yes | QMessageBox::No);
    // A refresh during the question may have dropped the row; then, or when the focus moved to
    // another row meanwhile, nothing is deleted that the user did not confirm.
    StartupRow* row = askedRow_;
    askedRow_ = nullptr;
    if (answer != QMessageBox::Yes || row == nullptr || row != currentRow())
        return;
    // The entry leaves the list before its row is deleted; the row pointer is still valid until
    // deleteRow.
    list_->Remove(row->entry());
    deleteRow(row);
}

void StartupPage::RzButton4Click() {
    RefreshStartupList();
}

void StartupPage::Enable1Click() {
    StartupRow* row = currentRow();
    // An active entry is disabled; anything else, including no current row, goes through the
    // enable path, which does nothing without a row.
    if (row != nullptr && row->entry()->Enabled())
        RzButton6Click();
    else
        RzButton7Click();
}

void StartupPage::Refresh1Click() {
    RefreshStartupList();
}

void StartupPage::PopupMenu3Popup() {
    // Whether the entries are enabled follows selectedItems, while the text follows currentItem;
    // the two can differ, hence the null check below.
    const bool selected = !RzListView2->selectedItems().isEmpty();
    Enable1->setEnabled(selected);
    Delete1->setEnabled(selected);
    if (!selected)
        return;
    const StartupRow* row = currentRow();
    // The toggle entry names the action it would take; the text set here has no accelerator,
    // unlike the initial "&Enable".
    Enable1->setText(row != nullptr && row->entry()->Enabled() ? QStringLiteral("Disable")
                                                               : QStringLiteral("Enable"));
}

void StartupPage::RzListView2ColumnClick(int column) {
    // Trace from the start (sortColumn_ -1): a click on Status sorts ascending, a second click on
    // Status descending, a third ascending again; a click on another column always starts
    // ascending.
    sortRows(column, column == sortColumn_ && !sortDescending_);
}

void StartupPage::sortRows(int column, bool descending) {
    // Remembered so that the next header click can tell whether to reverse the order.
    sortColumn_ = column;
    sortDescending_ = descending;
    RzListView2->sortItems(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

} // namespace brenvik
