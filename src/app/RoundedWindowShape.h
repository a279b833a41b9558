#pragma once

// Rounded corners for a borderless top-level window, the same outline on every display. On X11
// the window's shape cuts the corners off. Wayland has no window shapes, so there the window is
// translucent and its corners are never painted: the desktop shows through them.

#include <QRegion>

class QWidget;

namespace brenvik {

// A rectangle whose corners are quarter ellipses of the given size, as the window system's
// rounded-rectangle regions are.
QRegion roundedRegion(int width, int height, int ellipse);

// Before the window is first shown: whether it is translucent is fixed when it is made.
void prepareRoundedWindow(QWidget& window, int ellipse);

// Whenever the window is shown: the outline at its current size. It also limits where the window
// takes the mouse.
void shapeRoundedWindow(QWidget& window, int ellipse);

} // namespace brenvik
