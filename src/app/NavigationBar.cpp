/*
 * Builds a vertical bar of collapsible groups, where each group is a caption button followed by a
 * hidden container of item tool buttons, with a stretch kept at the bottom so the groups pack at
 * the top. groups_ keeps each group's header, container, layout and (action, button) entries in
 * the order they were added, and openGroup_ holds the index of the single open group. A click on a
 * caption goes through toggleGroup to setOpenGroup, which shows only that group's items and
 * updates every caption's expanded state. Every caption and item has the bar as its event filter,
 * so plain key presses reach handleKey, which uses shownControls to move focus with the arrow
 * keys.
 */
#include "app/NavigationBar.h"

#include "common/Fonts.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace brenvik {

namespace {
// Fixed pixel height of every group caption.
constexpr int CaptionHeight = 30;
// Used both as each item's fixed height and as the side of its square icon.
constexpr int ItemHeight = 21;

// Reports a caption to screen readers as an expandable push button whose expanded and collapsed
// flags follow the button's isExpanded().
class GroupButtonAccessible : public QAccessibleWidget {
public:
    explicit GroupButtonAccessible(NavigationGroupButton* button)
        : QAccessibleWidget(button, QAccessible::PushButton) {}

    QString text(QAccessible::Text kind) const override {
        // Falls back to the caption text only when no accessible name has been set, so an explicit
        // name always wins.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->text();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = button()->isExpanded();
        state.collapsed = !button()->isExpanded();
        return state;
    }
    // The press action is listed first, and doAction turns it into click(), which toggles the
    // group just as a mouse click does.
    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == pressAction())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    NavigationGroupButton* button() const { return static_cast<NavigationGroupButton*>(widget()); }
};

// Returns null for any other object, so Qt keeps looking through its other factories for that
// object.
QAccessibleInterface* groupButtonAccessible(const QString&, QObject* object) {
    if (auto* button = qobject_cast<NavigationGroupButton*>(object))
        return new GroupButtonAccessible(button);
    return nullptr;
}

} // namespace

NavigationGroupButton::NavigationGroupButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {
    // A function-local static is initialised once, so the factory is installed on the first
    // caption built and never again; the comma expression only gives the static a value.
    static const bool accessible = (QAccessible::installFactory(groupButtonAccessible), true);
    Q_UNUSED(accessible);
}

// Returning early sends no state-change event when the state is unchanged.
void NavigationGroupButton::setExpanded(bool expanded) {
    if (expanded == expanded_)
        return;
    expanded_ = expanded;
    if (QAccessible::isActive()) {
        // Both flags are marked as changed because one turns on while the other turns off.
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
}

// The stretch is the layout's only item at first, and addGroup inserts every widget in front of
// it.
NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent), layout_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("RzGroupBar1"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(253, 250, 241));
    setPalette(colours);
    layout_->setContentsMargins(6, 6, 6, 6);
    layout_->setSpacing(6);
    layout_->addStretch(1);
}

// The index is the group count before the push, so groups are numbered 0, 1, 2… in the order they
// are added, and the click lambda keeps that number.
int NavigationBar::addGroup(const QString& caption) {
    const int index = static_cast<int>(groups_.size());
    auto* header = new NavigationGroupButton(caption, this);
    header->setFixedHeight(CaptionHeight);
    header->setFont(uiFont(QStringLiteral("Tahoma"), 8, true));
    header->setCursor(Qt::PointingHandCursor);
    // Tab focus only: a click leaves no focus mark; the keyboard's focus shows as a dotted frame
    // (the style's own mark is not drawn on a styled button).
    header->setFocusPolicy(Qt::TabFocus);
    header->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: rgb(143,188,46); border: 2px solid transparent;"
        " text-align: left; padding-left: 6px; }"
        "QPushButton:hover { background: rgb(155,200,58); }"
        "QPushButton:focus { border: 2px dotted black; }"));
    // Routes the caption's key presses to NavigationBar::eventFilter.
    header->installEventFilter(this);
    auto* items = new QWidget(this);
    auto* itemLayout = new QVBoxLayout(items);
    itemLayout->setContentsMargins(4, 4, 4, 4);
    itemLayout->setSpacing(2);
    // Hidden from the start, which matches openGroup_ being -1.
    items->hide();
    // Keep the stretch last.
    layout_->insertWidget(layout_->count() - 1, header);
    // With one group already present the count is 3 (header, items, stretch): the header goes in
    // at 2, the count becomes 4, and the items go in at 3.
    layout_->insertWidget(layout_->count() - 1, items);
    groups_.push_back({header, items, itemLayout, {}});
    connect(header, &QPushButton::clicked, this, [this, index] { toggleGroup(index); });
    return index;
}

QAction* NavigationBar::addItem(int group, const QIcon& icon, const QString& caption) {
    // at() throws std::out_of_range for a group index that was never returned by addGroup.
    Group& target = groups_.at(group);
    auto* action = new QAction(icon, caption, this);
    auto* button = new QToolButton(target.items);
    // The action supplies the button's icon and text, and a click on the button triggers the
    // action.
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(ItemHeight, ItemHeight));
    button->setAutoRaise(true);
    button->setFixedHeight(ItemHeight);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(uiFont(QStringLiteral("MS Shell Dlg 2"), 8));
    button->setFocusPolicy(Qt::TabFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid transparent;"
                                         " text-align: left; }"
                                         "QToolButton:hover { color: rgb(51,102,0);"
                                         " text-decoration: underline; }"
                                         "QToolButton:focus { border: 1px dotted black; }"));
    // Gives items the same keyboard handling as captions.
    button->installEventFilter(this);
    // Tab follows the bar top to bottom: the item after its caption or the item above it.
    QWidget::setTabOrder(target.entries.empty() ? static_cast<QWidget*>(target.header)
                                                : target.entries.back().second,
                         button);
    target.itemLayout->addWidget(button);
    target.entries.emplace_back(action, button);
    return action;
}

// Linear search over every group's entries; returns null for an action that this bar did not
// create.
QWidget* NavigationBar::itemWidget(QAction* item) const {
    for (const Group& group : groups_)
        for (const auto& [action, widget] : group.entries)
            if (action == item)
                return widget;
    return nullptr;
}

// Clicking the caption of the open group closes it, leaving every group closed; clicking any other
// caption opens that group instead.
void NavigationBar::toggleGroup(int group) {
    setOpenGroup(openGroup_ == group ? -1 : group);
}

// The value is stored as given; -1, or any number that matches no group, leaves every group
// closed.
void NavigationBar::setOpenGroup(int group) {
    openGroup_ = group;
    for (int i = 0; i < static_cast<int>(groups_.size()); ++i) {
        groups_[i].items->setVisible(i == group);
        // Visibility and the accessible expanded state are updated together, so a screen reader
        // never hears a state that differs from the screen.
        groups_[i].header->setExpanded(i == group);
    }
}

int NavigationBar::groupOfHeader(const QObject* control) const {
    for (std::size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i].header == control)
            return static_cast<int>(i);
    return -1;
}

int NavigationBar::groupOfItem(const QObject* control) const {
    for (std::size_t i = 0; i < groups_.size(); ++i)
        for (const auto& entry : groups_[i].entries)
            if (entry.second == control)
                return static_cast<int>(i);
    return -1;
}

// Example: with three groups and group 1 open holding items a and b, the list is header 0, header
// 1, a, b, header 2.
std::vector<QAbstractButton*> NavigationBar::shownControls() const {
    std::vector<QAbstractButton*> controls;
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        controls.push_back(groups_[i].header);
        if (static_cast<int>(i) == openGroup_)
            for (const auto& entry : groups_[i].entries)
                controls.push_back(static_cast<QAbstractButton*>(entry.second));
    }
    return controls;
}

// Only key presses are handled; every other event gets the base class's default.
bool NavigationBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keys with Alt, Ctrl or Meta are the window's and the desktop's.
    if ((key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) != Qt::NoModifier)
        return false;
    // The cast holds because the filter is installed only on captions and item tool buttons.
    return handleKey(static_cast<QAbstractButton*>(watched), key->key());
}

bool NavigationBar::handleKey(QAbstractButton* control, int key) {
    // This is -1 when the control is an item rather than a caption.
    const int header = groupOfHeader(control);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Space is not listed, so it falls to default, returns false and reaches the button's own
        // handling.
        control->click();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const std::vector<QAbstractButton*> controls = shownControls();
        const auto at = std::find(controls.begin(), controls.end(), control);
        // A control that is not currently shown is left unhandled.
        if (at == controls.end())
            return false;
        if (key == Qt::Key_Up && at != controls.begin())
            (*(at - 1))->setFocus(Qt::TabFocusReason);
        else if (key == Qt::Key_Down && at + 1 != controls.end())
            (*(at + 1))->setFocus(Qt::TabFocusReason);
        // At the first or last control focus stays put, but the key is still consumed.
        return true;
    }
    case Qt::Key_Right:
        if (header >= 0 && openGroup_ != header)
            setOpenGroup(header);
        // On an item, Right is not consumed.
        return header >= 0;
    case Qt::Key_Left:
        // On a caption, Left closes that caption's own group if it is open, and the key is
        // consumed either way.
        if (header >= 0) {
            if (openGroup_ == header)
                setOpenGroup(-1);
            return true;
        }
        // On an item, Left moves focus to its group's caption and leaves the group open.
        if (const int group = groupOfItem(control); group >= 0) {
            groups_[group].header->setFocus(Qt::TabFocusReason);
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace brenvik
