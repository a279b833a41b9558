#pragma once

// One-line texts that are never cut silently: text wider than its place is drawn with "…" at the
// end and the whole text shows in the tooltip. text() keeps the whole text, so callers and screen
// readers see what was set.

#include <QLabel>
#include <QLineEdit>

class QAbstractItemView;

namespace brenvik {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr) : QLabel(parent) {}
    ElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

    // True while the text does not fit the label's width.
    bool isElided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};

// A line edit that shows an over-long text elided while it has no focus; with the focus it shows
// the text as an ordinary line edit does, for reading and selecting.
class ElidedLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit ElidedLineEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}

    bool isElided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRect textRoom() const;
};

// The view elides its cells with "…" at the end; this shows a cut cell's whole text as its tooltip.
void showElidedCellsInTooltips(QAbstractItemView* view);

} // namespace brenvik
