#include "app/RoundedWindowShape.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace brenvik {

namespace {

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Paints the window's background inside the outline only: a translucent window gets no background
// of its own.
class RoundedBackground : public QObject {
public:
    RoundedBackground(QWidget& window, int ellipse) : QObject(&window), ellipse_(ellipse) {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            auto& window = static_cast<QWidget&>(*watched);
            QPainter painter(&window);
            painter.setClipRegion(roundedRegion(window.width(), window.height(), ellipse_));
            painter.fillRect(window.rect(), window.palette().window());
        }
        return false;
    }

private:
    int ellipse_;
};

} // namespace

QRegion roundedRegion(int width, int height, int ellipse) {
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width, height), ellipse / 2.0, ellipse / 2.0);
    return QRegion(path.toFillPolygon().toPolygon());
}

void prepareRoundedWindow(QWidget& window, int ellipse) {
    if (!onWayland())
        return;
    window.setAttribute(Qt::WA_TranslucentBackground);
    new RoundedBackground(window, ellipse);
}

void shapeRoundedWindow(QWidget& window, int ellipse) {
    const QRegion outline = roundedRegion(window.width(), window.height(), ellipse);
    window.setMask(outline);
    if (!onWayland())
        return;
    // Without a shape the pictures at the edges would paint the corners; a child paints only
    // inside its mask, and its own children inside it as well.
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRegion inside = outline & child->geometry();
        if (!child->isWindow() && inside != QRegion(child->geometry()))
            child->setMask(inside.translated(-child->pos()));
    }
}

} // namespace brenvik
