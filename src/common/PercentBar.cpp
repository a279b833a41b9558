/*
 * Draws a framed bar filled by parts complete over total parts, with the rounded percentage
 * written on it. Assistive tools see it as a progress bar with a value. The setters clamp their
 * input, return early when nothing changes and end in percentChanged, which repaints and announces
 * a new whole percentage. The accessibility factory is installed on the first construction only.
 */
#include "common/PercentBar.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace brenvik {

namespace {

const QColor PercentTextColour(34, 68, 0);

class PercentBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit PercentBarAccessible(PercentBar* bar)
        : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return QString::number(bar()->percent()) + QLatin1Char('%');
        return QAccessibleWidget::text(kind);
    }
    QVariant currentValue() const override { return bar()->percent(); }
    void setCurrentValue(const QVariant&) override {} // shown, not set by the user
    QVariant maximumValue() const override { return 100; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    PercentBar* bar() const { return static_cast<PercentBar*>(widget()); }
};

QAccessibleInterface* percentBarAccessible(const QString&, QObject* object) {
    // Returns null for every other object, so their interfaces come from the other factories.
    if (auto* bar = qobject_cast<PercentBar*>(object))
        return new PercentBarAccessible(bar);
    return nullptr;
}

} // namespace

PercentBar::PercentBar(QWidget* parent, Qt::Orientation orientation)
    : QWidget(parent), orientation_(orientation) {
    // The static initializer installs the factory once per process, however many bars are built.
    static const bool accessible = (QAccessible::installFactory(percentBarAccessible), true);
    Q_UNUSED(accessible);
}

void PercentBar::setBarColor(const QColor& color) {
    color_ = color;
    update();
}

void PercentBar::setPercentColor(const QColor& color) {
    percentColor_ = color;
    update();
}

void PercentBar::setTotalParts(int total) {
    total = std::max(total, 0);
    // An unchanged total returns before parts are reset, so setPercent keeps the parts when the
    // total is already 100.
    if (total == total_)
        return;
    const int before = percent();
    total_ = total;
    parts_ = 0;
    percentChanged(before);
}

void PercentBar::setPartsComplete(int parts) {
    // With total 100, 150 becomes 100 and -5 becomes 0.
    parts = std::clamp(parts, 0, total_);
    if (parts == parts_)
        return;
    const int before = percent();
    parts_ = parts;
    percentChanged(before);
}

void PercentBar::percentChanged(int before) {
    update();
    // Only a new whole percentage is news to a screen reader.
    if (percent() != before && QAccessible::isActive()) {
        QAccessibleValueChangeEvent change(this, percent());
        QAccessible::updateAccessibility(&change);
    }
}

void PercentBar::setPercent(int percent) {
    setTotalParts(100);
    setPartsComplete(percent);
}

int PercentBar::percent() const {
    if (total_ <= 0)
        return 0;
    // Rounds to the nearest whole: 1 of 3 gives 33, and 2 of 3 gives 67.
    return static_cast<int>(std::lround(100.0 * parts_ / total_));
}

void PercentBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A one-pixel pen drawRect covers one extra column and row, so the frame rectangle is one
    // pixel short to stay inside the widget.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(160, 160, 160));
    painter.drawRect(frame);
    const QRect inside = frame.adjusted(2, 2, -1, -1);
    const double share = total_ > 0 ? static_cast<double>(parts_) / total_ : 0.0;
    QRect filled = inside;
    if (orientation_ == Qt::Horizontal) {
        filled.setWidth(static_cast<int>(std::lround(inside.width() * share)));
    } else {
        const int height = static_cast<int>(std::lround(inside.height() * share));
        // Fills from the bottom: an inside height of 40 with share 0.25 fills 10 rows, from
        // bottom-9 to bottom.
        filled.setTop(inside.bottom() - height + 1);
    }
    if (share > 0)
        painter.fillRect(filled, color_);
    const QString text = QString::number(percent()) + QLatin1Char('%');
    painter.setFont(font());
    // Dark green reads on the white and on the bar's light green alike.
    painter.setPen(percentColor_.value_or(PercentTextColour));
    painter.drawText(inside, Qt::AlignCenter, text);
}

} // namespace brenvik
