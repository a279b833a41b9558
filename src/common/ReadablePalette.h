#pragma once

// The program's windows are drawn on fixed light backgrounds (white pages, the cream navigation
// bar and About box), so their text must be dark whatever the desktop's scheme. A light desktop
// palette (the default, a light high-contrast theme) is kept as it is; a dark one is replaced by a
// plain light palette, so that every window follows one readable palette rather than the desktop's
// light text on the program's light backgrounds.

#include <QPalette>

namespace brenvik {

// True when the palette draws light text on a dark window background.
bool isDarkPalette(const QPalette& palette);

// The palette the program's windows use on a desktop with this palette.
QPalette readablePalette(const QPalette& desktop);

// Contrast ratio of two colours as the web content guidelines define it (1 to 21).
double contrastRatio(const QColor& first, const QColor& second);

} // namespace brenvik
