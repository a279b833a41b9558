/*
 * Decides by relative luminance and contrast whether the desktop palette can stay, and otherwise
 * supplies a fixed light palette. luminance linearises each sRGB channel and weights the channels;
 * contrastRatio and isDarkPalette build on it, and readablePalette combines both tests.
 */
#include "common/ReadablePalette.h"

#include <algorithm>
#include <cmath>

namespace brenvik {

namespace {

double linear(double channel) {
    // The sRGB transfer curve: 0.5 becomes about 0.214.
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

QPalette lightPalette() {
    const QColor window(239, 239, 239);
    const QColor text(Qt::black);
    const QColor disabledText(110, 110, 110);
    QPalette palette(text, window, Qt::white, QColor(160, 160, 160), QColor(200, 200, 200), text,
                     Qt::white, Qt::white, window);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
    palette.setColor(QPalette::Highlight, QColor(38, 110, 175));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0, 0, 238));
    palette.setColor(QPalette::LinkVisited, QColor(85, 26, 139));
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, disabledText);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, disabledText);
    // Disabled fields take the window colour, so they look unlike editable white ones.
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    // The selection stays as visible while the window is inactive.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(38, 110, 175));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    return palette;
}

} // namespace

double contrastRatio(const QColor& first, const QColor& second) {
    const double a = luminance(first);
    const double b = luminance(second);
    // The lighter luminance goes on top: black and white give (1 + 0.05) / (0 + 0.05) = 21, and
    // equal colours give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

bool isDarkPalette(const QPalette& palette) {
    return luminance(palette.color(QPalette::Active, QPalette::WindowText)) >
           luminance(palette.color(QPalette::Active, QPalette::Window));
}

QPalette readablePalette(const QPalette& desktop) {
    // The pages are white: the desktop's text must read on white, not only on its own window.
    const double onWhite =
        contrastRatio(desktop.color(QPalette::Active, QPalette::WindowText), Qt::white);
    // The desktop palette is kept only when it is light and its window text reaches 4.5 against
    // white; a dark palette is always replaced.
    if (!isDarkPalette(desktop) && onWhite >= 4.5)
        return desktop;
    return lightPalette();
}

} // namespace brenvik
