/*
 * Tests for choosing a readable palette, the contrast-ratio measure, the eliding label and line
 * edit, and the percent bar as accessibility tools see it. Each palette case builds a desktop
 * palette from a text and a window colour, passes it through readablePalette, and checks the
 * result against a contrast threshold of 4.5. The elided widgets are resized around the full
 * text's width so that isElided changes. The bar is read through Qt's accessibility interfaces for
 * its role, name and value.
 */
#include "common/ElidedText.h"
#include "common/PercentBar.h"
#include "common/ReadablePalette.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <gtest/gtest.h>

namespace brenvik {
namespace {

// Button and base take the window colour, text and bright text take the text colour, and light,
// dark and mid are shades of the window colour, so each case only needs two colours.
QPalette paletteOf(const QColor& text, const QColor& window) {
    QPalette palette(text, window, window.lighter(), window.darker(), window.darker(120), text,
                     text, window, window);
    return palette;
}

TEST(ReadablePaletteTest, DarkOrPaleDesktopsGetALightPaletteAndLightOnesStay) {
    struct Case {
        const char* desktop;
        QColor text, window;
        bool kept;
    };
    // kept says whether readablePalette must hand back the desktop palette unchanged. Grey 170
    // text on a near-white window is a light desktop, yet it falls well under 4.5 against white,
    // so it must be replaced.
    const Case cases[] = {
        {"light", QColor(0, 0, 0), QColor(239, 239, 239), true},
        {"high contrast", QColor(0, 0, 0), QColor(255, 255, 255), true},
        {"dark", QColor(238, 238, 236), QColor(53, 53, 53), false},
        {"inverse high contrast", QColor(255, 255, 255), QColor(0, 0, 0), false},
        // Light but grey text: unreadable on the program's white pages.
        {"pale text", QColor(170, 170, 170), QColor(250, 250, 250), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        const QPalette desktop = paletteOf(c.text, c.window);
        const QPalette used = readablePalette(desktop);
        // Whole palettes are compared, so a kept case needs every role untouched, not only
        // readable text.
        EXPECT_EQ(used == desktop, c.kept);
        // Every text role reads on white, on its own background and on the selection.
        for (const auto text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            EXPECT_GE(contrastRatio(used.color(QPalette::Active, text), Qt::white), 4.5) << text;
        // Text is checked against its own background, and highlighted text against the inactive
        // highlight, which is what an unfocused window shows.
        EXPECT_GE(contrastRatio(used.color(QPalette::Text), used.color(QPalette::Base)), 4.5);
        EXPECT_GE(contrastRatio(used.color(QPalette::ButtonText), used.color(QPalette::Button)),
                  4.5);
        EXPECT_GE(contrastRatio(used.color(QPalette::Inactive, QPalette::HighlightedText),
                                used.color(QPalette::Inactive, QPalette::Highlight)),
                  4.5);
    }
}

// Black against white gives (1.0 + 0.05) / (0 + 0.05) = 21 in either order, equal colours give 1,
// and grey 118 on white lands just over the 4.5 threshold used above.
TEST(ReadablePaletteTest, ContrastRatioFollowsTheWebGuidelines) {
    EXPECT_DOUBLE_EQ(contrastRatio(Qt::black, Qt::white), 21.0);
    EXPECT_DOUBLE_EQ(contrastRatio(Qt::white, Qt::black), 21.0);
    EXPECT_DOUBLE_EQ(contrastRatio(QColor(119, 119, 119), QColor(119, 119, 119)), 1.0);
    EXPECT_NEAR(contrastRatio(QColor(118, 118, 118), Qt::white), 4.54, 0.01);
}

// At half its text's width the label elides, yet text() and the accessible name still return the
// whole string. At the full width plus a small margin, eliding ends.
TEST(ElidedTextTest, KeepsTheWholeTextWhileShowingWhatFits) {
    const QString name = QStringLiteral("Debian GNU/Linux 12 (bookworm) with a long suffix");
    ElidedLabel label(name, nullptr);
    label.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label.resize(label.fontMetrics().horizontalAdvance(name) / 2, 16);
    EXPECT_TRUE(label.isElided());
    EXPECT_EQ(label.text(), name);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&label);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->text(QAccessible::Name), name);
    label.resize(label.fontMetrics().horizontalAdvance(name) + 4, 16);
    EXPECT_FALSE(label.isElided());

    ElidedLineEdit field;
    // A long path in 200 pixels elides, and a short text set afterwards must clear the elided
    // state.
    field.setText(QStringLiteral("/home/someone/") + QString(80, QLatin1Char('x')));
    field.resize(200, 22);
    EXPECT_TRUE(field.isElided());
    field.setText(QStringLiteral("/tmp"));
    EXPECT_FALSE(field.isElided());
}

TEST(PercentBarAccessibleTest, IsAProgressBarWithItsPercentageAsValue) {
    PercentBar bar;
    bar.setAccessibleName(QStringLiteral("Page File Usage"));
    bar.setTotalParts(8);
    // Three of eight parts is 37.5 percent. The accessible value must equal percent() within 0 to
    // 100, and the value text must read 38%, so the half is rounded up.
    bar.setPartsComplete(3); // 37.5 %
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&bar);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::ProgressBar);
    EXPECT_EQ(reader->text(QAccessible::Name), QStringLiteral("Page File Usage"));
    QAccessibleValueInterface* value = reader->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), bar.percent());
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
    EXPECT_EQ(reader->text(QAccessible::Value), QStringLiteral("38%"));
}

} // namespace
} // namespace brenvik
