/*
 * Checks UsageGraph, a widget that keeps a ring of percentage values and draws them as a trace
 * over a grid into a picture of its own size. GraphTest drives a 252 × 129 graph through setValue
 * then step and reads pixels back from picture(), so most checks need no window on screen. Each
 * step adds two columns, and history() returns what the ring holds. CopyTest places the graph
 * inside a group box in a shown window, swaps in its own clipboard writer and unexpected-error
 * handler, and resets both when each test ends.
 */
#include "common/UsageGraph.h"

#include "app/MainUnit.h"
#include "common/UnexpectedError.h"
#include "support/Eventually.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace brenvik {
namespace {

// The expected rows fit height minus percent × height / 100, rounded half to even and held to the
// last row. For example, 88 % of 129 is 113.52, which rounds to 114 and gives row 15. 0 % would
// give row 129, one past the bottom, so it is drawn on row 128.
TEST(UsageGraph, RowOfAPercentage) {
    struct Case {
        int percent, height, row;
    };
    const Case cases[] = {
        {100, 129, 0}, {0, 129, 128}, // the bottom edge, drawn on the last row
        {50, 129, 65},                // 64.5 rounds to the even 64
        {75, 129, 32}, {88, 129, 15}, {75, 140, 35}, {50, 140, 70}, {1, 129, 128}, {99, 129, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageGraph::rowFor(c.percent, c.height), c.row)
            << c.percent << "% of " << c.height;
}

class GraphTest : public ::testing::Test {
protected:
    // The second argument, 88, matches the base line: BackgroundGridAndBaseLine expects the base
    // line on rowFor(88, 129), which is row 15.
    GraphTest() : graph(nullptr, 88) { graph.resize(252, 129); }
    QRgb pixel(int x, int y) { return graph.picture().pixel(x, y); }
    // Returns the topmost row in column x that has the trace colour, or -1 when no row does; any
    // lower trace pixels in the same column are not looked at.
    int traceRowAt(int x) {
        for (int y = 0; y < graph.height(); ++y)
            if (pixel(x, y) == UsageGraph::TraceColour)
                return y;
        return -1;
    }
    // Runs each value through one full step, so every value adds two entries to the ring.
    void steps(std::initializer_list<int> values) {
        for (int value : values) {
            graph.setValue(value);
            graph.step();
        }
    }
    UsageGraph graph;
};

TEST_F(GraphTest, NewestValueIsDrawnAtTheRightEdge) {
    struct Case {
        int percent, row;
    };
    // All three cases step the same graph one after another, so each case checks only the newest
    // column, after the earlier values have scrolled left.
    for (const Case c : {Case{100, 0}, Case{0, 128}, Case{50, 65}}) {
        steps({c.percent});
        EXPECT_EQ(traceRowAt(251), c.row) << c.percent;
        // Both columns of the step hold the value.
        EXPECT_EQ(pixel(250, c.row), UsageGraph::TraceColour) << c.percent;
    }
}

TEST_F(GraphTest, BackgroundGridAndBaseLine) {
    const int base = UsageGraph::rowFor(88, 129); // 15; row 1 lies on no horizontal line
    int plain = -1, grid = -1;
    // The ternary chooses which variable gets x. After the loop, plain holds the last column whose
    // row 1 is not grid colour, and grid holds the last column whose row 1 is: one ordinary column
    // and one vertical grid line.
    for (int x = 0; x < graph.width(); ++x)
        (pixel(x, 1) == UsageGraph::GridColour ? grid : plain) = x;
    ASSERT_GE(plain, 0);
    ASSERT_GE(grid, 0);
    for (int y = 0; y < 129; ++y) {
        if (y == base) {
            EXPECT_EQ(pixel(plain, y), UsageGraph::BaseLineColour);
            EXPECT_EQ(pixel(grid, y), UsageGraph::BaseLineColour);
        } else {
            // Horizontal lines fall every 16 rows counted from the base line. Rows above base 15
            // give negative remainders and never match, so only rows 31, 47, … 127 are grid rows.
            const bool gridRow = (y - base) % 16 == 0;
            EXPECT_EQ(pixel(plain, y), gridRow ? UsageGraph::GridColour : UsageGraph::Background)
                << y;
            // In a vertical grid column, every row except the base line is grid colour, so the
            // base line is drawn over the vertical lines.
            EXPECT_EQ(pixel(grid, y), UsageGraph::GridColour) << y;
        }
    }
}

TEST_F(GraphTest, VerticalGridLinesEvery16PixelsScrollTwoPerStep) {
    const auto gridColumns = [this] {
        // Row 1 lies on no horizontal line of this graph.
        std::vector<int> columns;
        for (int x = 0; x < graph.width(); ++x)
            if (pixel(x, 1) == UsageGraph::GridColour)
                columns.push_back(x);
        return columns;
    };
    const auto before = gridColumns();
    // 252 columns at a spacing of 16 leave room for 15 or 16 lines, so at least 15 must be found,
    // each exactly 16 columns from the one before.
    ASSERT_GE(before.size(), 15u);
    for (std::size_t i = 1; i < before.size(); ++i)
        EXPECT_EQ(before[i] - before[i - 1], 16);
    steps({10});
    const auto after = gridColumns();
    ASSERT_FALSE(after.empty());
    // Adding 16 keeps the remainder positive. If the rightmost line was at 246 and is now at 244,
    // (244 − 246 + 16) % 16 is 14, a shift of two columns to the left.
    EXPECT_EQ((after.back() - before.back() + 16) % 16, 14) << "moved 2 pixels to the left";
}

TEST_F(GraphTest, RingKeepsEachValueTwiceUpToOnePerColumn) {
    steps({10, 20, 30});
    // Each step stores its value twice, once for each column it draws.
    EXPECT_EQ(graph.history(), (std::vector<int>{10, 10, 20, 20, 30, 30}));
    for (int i = 0; i < 200; ++i) {
        graph.setValue(i % 101);
        graph.step();
    }
    const auto history = graph.history();
    // The ring holds at most one value per column, which is 252 for this width.
    ASSERT_EQ(history.size(), 252u);
    EXPECT_EQ(history.back(), 199 % 101);
    // 203 steps in all make 406 entries. The kept 252 entries are the last 126 steps, and the
    // oldest of those is loop step 74, whose value is 74 % 101.
    EXPECT_EQ(history.front(), (200 - 126) % 101);
}

// Multiplying by 37 modulo 101 makes the values jump about. The incremental scroll is compared
// with a whole redraw early on, before the ring has filled, and again long after 600 columns have
// wrapped it.
TEST_F(GraphTest, ScrolledPictureEqualsTheWholeRedrawFromTheRing) {
    for (int i = 0; i < 300; ++i) {
        graph.setValue((i * 37) % 101);
        graph.step();
        if (i == 5 || i == 77 || i == 299) {
            ASSERT_EQ(graph.picture(), graph.redrawnPicture()) << "after step " << i;
        }
    }
}

TEST_F(GraphTest, ResizeRedrawsWholeAndKeepsTheNewestValues) {
    for (int value = 0; value < 100; ++value) {
        graph.setValue(value);
        graph.step();
    }
    graph.resize(60, 40);
    ASSERT_EQ(graph.picture().size(), QSize(60, 40));
    const auto history = graph.history();
    // Resizing to 60 wide keeps only 60 entries. 100 steps made 200 entries, and the last 60 are
    // the last 30 steps, values 70 to 99.
    ASSERT_EQ(history.size(), 60u);
    EXPECT_EQ(history.back(), 99);
    EXPECT_EQ(history.front(), 70);
    EXPECT_EQ(graph.picture(), graph.redrawnPicture());
    // The newest value is redrawn at the new right edge, column 59, on a row scaled to the new
    // height of 40.
    EXPECT_EQ(traceRowAt(59), UsageGraph::rowFor(99, 40));
}

TEST_F(GraphTest, OwnClockStepsOnceASecondOnceStarted) {
    EXPECT_FALSE(graph.isActive());
    graph.setValue(42);
    // start is called twice in a row. The checks below expect the clock to be running and the
    // history to grow only in pairs.
    graph.start();
    graph.start();
    EXPECT_TRUE(graph.isActive());
    // Waits up to 2500 ms for the first step; the history is empty until the clock has stepped
    // once.
    ASSERT_EVENTUALLY_TRUE_WITHIN(graph.history().size() >= 2, 2500);
    EXPECT_EQ(graph.history().size() % 2, 0u) << "two columns per step";
    // The value set before start is the first one stored, since no step ran before the clock did.
    EXPECT_EQ(graph.history().front(), 42);
}

TEST_F(GraphTest, RightButtonOpensTheCopyMenu) {
    graph.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&graph));
    ASSERT_EQ(graph.contextMenu()->actions().size(), 1);
    EXPECT_EQ(graph.copyAction()->text(), QStringLiteral("&Copy to Clipboard"));
    // A left-button release must not open the menu; the right button's release, checked next,
    // does.
    QTest::mouseRelease(&graph, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(graph.contextMenu()->isVisible());
    QTest::mouseRelease(&graph, Qt::RightButton, {}, QPoint(10, 10));
    ASSERT_EVENTUALLY_TRUE(graph.contextMenu()->isVisible());
    // Where the click was: Wayland tells programs no cursor position of their own.
    EXPECT_EQ(graph.contextMenu()->pos(), graph.mapToGlobal(QPoint(10, 10)));
    graph.contextMenu()->close();
}

TEST_F(GraphTest, MenuKeyOpensTheCopyMenuAndTheDescriptionFollowsEveryFewSteps) {
    graph.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&graph));
    // A context menu event with the Keyboard reason is what the menu key produces; here it is sent
    // straight to the graph.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0),
                              graph.mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(&graph, &menuKey);
    ASSERT_EVENTUALLY_TRUE(graph.contextMenu()->isVisible());
    graph.contextMenu()->close();

    // The reader is told the value every few steps, not on each one.
    graph.describeAs(QStringLiteral("Processor usage"));
    graph.setValue(10);
    graph.describeAs(QStringLiteral("Processor usage"));
    const QString first = QStringLiteral("Processor usage: 10 %; scale 0 to 100 %");
    EXPECT_EQ(graph.accessibleDescription(), first);
    // StepsPerDescription − 1 steps of 40 leave the text at 10; the step after them brings 40 into
    // the description.
    for (int step = 1; step < UsageGraph::StepsPerDescription; ++step) {
        steps({40});
        EXPECT_EQ(graph.accessibleDescription(), first) << step;
    }
    steps({40});
    EXPECT_EQ(graph.accessibleDescription(),
              QStringLiteral("Processor usage: 40 %; scale 0 to 100 %"));
}

class CopyTest : public ::testing::Test {
protected:
    // The graph sits at an offset inside a group box inside the window, so the copied image is
    // checked against the graph's own 252 × 129 rectangle rather than the window's or the box's.
    CopyTest() {
        window.resize(400, 300);
        auto* box = new QGroupBox(QStringLiteral("CPU Usage"), &window);
        box->setGeometry(30, 40, 300, 200);
        graph = new UsageGraph(box, 88);
        graph->setGeometry(5, 20, 252, 129);
        // Forty steps with values 0 to 78 give the picture a trace to compare.
        for (int i = 0; i < 40; ++i) {
            graph->setValue(i * 2);
            graph->step();
        }
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Both the writer and the handler are set through static or free functions, and the tests'
    // lambdas capture their locals by reference. Resetting them to empty functions keeps a later
    // test from calling those lambdas.
    ~CopyTest() override {
        UsageGraph::setClipboardWriter({});
        setUnexpectedErrorHandler({});
    }
    QWidget window;
    UsageGraph* graph = nullptr;
};

TEST_F(CopyTest, PutsExactlyTheGraphsRectangleOnTheClipboard) {
    QImage copied;
    // The writer stands in for the system clipboard; returning true reports that it took the
    // image.
    UsageGraph::setClipboardWriter([&](const QImage& image) {
        copied = image;
        return true;
    });
    graph->copyAction()->trigger();
    ASSERT_EQ(copied.size(), QSize(252, 129));
    // Both images are converted to RGB32 so that a difference in pixel format alone does not fail
    // the comparison.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32),
              graph->picture().convertToFormat(QImage::Format_RGB32));
}

// The graph paints the picture itself, so a graph the user cannot see at the moment (its page or
// tab in the back, the window in the tray) copies just as well.
TEST_F(CopyTest, HiddenGraphCopiesItsOwnPicture) {
    QImage copied;
    UsageGraph::setClipboardWriter([&](const QImage& image) {
        copied = image;
        return true;
    });
    // Hidden after being shown, so the copy cannot come from what is on screen.
    window.hide();
    graph->copyAction()->trigger();
    ASSERT_EQ(copied.size(), QSize(252, 129));
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32),
              graph->picture().convertToFormat(QImage::Format_RGB32));
}

// Neither an empty picture nor a clipboard that refuses is ever reported as a copy done.
TEST_F(CopyTest, FailuresAreTheUnexpectedErrorCannotOpenClipboard) {
    struct Case {
        const char* what;
        QSize graphSize;
        bool clipboardTakes;
        int offered; // pictures offered to the clipboard
    };
    // In the refusal case, a 252 × 129 picture is offered once and the writer returns false. In
    // the other case, the graph is resized to 0 × 0 and the writer must not be called at all.
    const Case cases[] = {
        {"clipboard refuses", {252, 129}, false, 1},
        {"no picture to make", {0, 0}, true, 0},
    };
    for (const Case& c : cases) {
        // Both cases reuse the fixture's graph; the second case runs on it after the first.
        graph->resize(c.graphSize);
        int written = 0;
        UsageGraph::setClipboardWriter([&](const QImage&) {
            ++written;
            return c.clipboardTakes;
        });
        std::string reported;
        // The handler receives an exception_ptr, and rethrowing it is how the message gets read.
        setUnexpectedErrorHandler([&](std::exception_ptr error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                reported = e.what();
            }
        });
        graph->copyAction()->trigger();
        EXPECT_EQ(reported, "Cannot open clipboard") << c.what;
        EXPECT_EQ(written, c.offered) << c.what;
    }
}

} // namespace
} // namespace brenvik
