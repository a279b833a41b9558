/*
 * Draws one-line texts and view cells that are too wide for their place with a trailing ellipsis,
 * and answers tooltip requests with the whole text. Each widget measures its text against the room
 * it draws in and paints the elided form only when the text does not fit. Tooltip events go
 * through showWholeText, and item views get the same behaviour from a filter on their viewport. A
 * tooltip set explicitly on the widget or on the cell is left to Qt.
 */
#include "common/ElidedText.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>
#include <algorithm>

namespace brenvik {

namespace {

// Takes the event only when it is a tooltip request, the widget has no tooltip of its own and the
// text is cut; false lets the base event() handle it as usual.
bool showWholeText(QWidget* widget, QEvent* event, bool elided, const QString& text) {
    if (event->type() != QEvent::ToolTip || !widget->toolTip().isEmpty() || !elided)
        return false;
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text, widget);
    return true;
}

class CellTips : public QObject {
public:
    explicit CellTips(QAbstractItemView* view) : QObject(view), view_(view) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip)
            return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex cell = view_->indexAt(help->pos());
        if (!cell.isValid() || cell.data(Qt::ToolTipRole).isValid())
            return false;
        const QString text = cell.data(Qt::DisplayRole).toString();
        // The cell's width less its margins and, where it has one, its icon.
        int room = view_->visualRect(cell).width() - 8;
        if (cell.data(Qt::DecorationRole).isValid())
            room -= view_->iconSize().width() + 4;
        // When the text fits, any tooltip still showing from a cut cell hovered before is hidden,
        // and the view handles the event.
        if (view_->fontMetrics().horizontalAdvance(text) <= room) {
            QToolTip::hideText();
            return false;
        }
        QToolTip::showText(help->globalPos(), text, qobject_cast<QWidget*>(watched));
        return true;
    }

private:
    QAbstractItemView* view_;
};

} // namespace

// The filter is parented to the view and dies with it; calling this twice on one view installs two
// filters.
void showElidedCellsInTooltips(QAbstractItemView* view) {
    view->viewport()->installEventFilter(new CellTips(view));
}

bool ElidedLabel::isElided() const {
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

// Text that fits keeps QLabel's own painting; only a cut text is drawn here, as plain text.
void ElidedLabel::paintEvent(QPaintEvent* event) {
    if (!isElided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect room = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    // The start of the text matters most: an elided text starts at the left whatever the alignment.
    const Qt::Alignment placement = (alignment() & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft;
    style()->drawItemText(&painter, room, static_cast<int>(placement), palette(), isEnabled(),
                          shown, foregroundRole());
}

bool ElidedLabel::event(QEvent* event) {
    return showWholeText(this, event, isElided(), text()) || QLabel::event(event);
}

// The text's rectangle is the style's contents area less textMargins and 2 pixels on each side. It
// is then cut at the leftmost visible child that lies in the right half, such as a clear button.
QRect ElidedLineEdit::textRoom() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    QRect room = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    room = room.marginsRemoved(textMargins()).adjusted(2, 0, -2, 0);
    // The trailing action buttons are child widgets on the right; the text stops before them.
    for (const QWidget* side : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (side->isVisible() && side->x() > width() / 2)
            room.setRight(std::min(room.right(), side->x() - 2));
    return room;
}

bool ElidedLineEdit::isElided() const {
    return fontMetrics().horizontalAdvance(text()) > textRoom().width();
}

void ElidedLineEdit::paintEvent(QPaintEvent* event) {
    // With the focus the base painting runs, so the cursor and selection work on the whole text;
    // the elided drawing has no cursor.
    if (hasFocus() || !isElided()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    const QRect room = textRoom();
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
}

bool ElidedLineEdit::event(QEvent* event) {
    return showWholeText(this, event, isElided(), text()) || QLineEdit::event(event);
}

} // namespace brenvik
