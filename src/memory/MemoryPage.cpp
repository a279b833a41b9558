/*
 * Builds the Memory page: a fixed-size page of group boxes holding caption and value rows, two
 * usage graphs with a megabyte axis, two percent bars and the MemoryToFreeBox. Every child is
 * placed by absolute geometry from the constants below. showStartupTexts fills the totals, the
 * paging figures and the axis. Afterwards each MemoryTimerTimer call reads the memory status from
 * platform::current(), updates the page through showTick and then hands the status to
 * OnMemoryTick. setRunningProcesses and setWindowsName fill the remaining System rows.
 */
#include "memory/MemoryPage.h"

#include "common/ElidedText.h"
#include "common/Fonts.h"
#include "common/PercentBar.h"
#include "common/UsageGraph.h"
#include "memory/MemoryToFreeBox.h"
#include "platform/Platform.h"

#include <QGroupBox>
#include <QLabel>
#include <QSlider>

namespace brenvik {

namespace {

// The page never resizes (setFixedSize), so each child is placed once with fixed coordinates.
constexpr int PageWidth = 594;
constexpr int PageHeight = 431;
// Caption rows start at FirstRowY and lie RowHeight apart within their box: rows 0, 1 and 2 sit at
// y 24, 46 and 68.
constexpr int RowHeight = 22;
constexpr int FirstRowY = 24;
constexpr int InnerMargin = 10;
constexpr int GraphY = 26;

// This text stands in the size values until real figures are set.
const QString SizePlaceholder = QStringLiteral("1,024 MB");

// The bytes of a ShortText are read as Latin-1, one character per byte, with no UTF-8 decoding.
QString latin1(const ShortText& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

MemoryPage::MemoryPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Memory"));
    setFixedSize(PageWidth, PageHeight);
    // Set before the labels are measured, also when the page stands alone.
    setFont(uiFont(QStringLiteral("MS Shell Dlg 2"), 8));

    // Three rows: the figures, the two graphs, then the bars beside the wash controls.
    QGroupBox* usage = group(QStringLiteral("Memory Usage"), {8, 8, 170, 96});
    total_ = captionedValue(usage, QStringLiteral("Total:"), "Label10", 0, SizePlaceholder);
    used_ = captionedValue(usage, QStringLiteral("Used:"), "Label7", 1, SizePlaceholder);
    available_ = captionedValue(usage, QStringLiteral("Available:"), "Label6", 2, SizePlaceholder);

    QGroupBox* paging = group(QStringLiteral("Paging File"), {184, 8, 170, 96});
    pageFileMax_ =
        captionedValue(paging, QStringLiteral("Max Size:"), "Label21", 0, SizePlaceholder);
    pageFileUsed_ = captionedValue(paging, QStringLiteral("Used:"), "Label20", 1, SizePlaceholder);
    pageFileAvailable_ =
        captionedValue(paging, QStringLiteral("Available:"), "Label17", 2, SizePlaceholder);

    QGroupBox* system = group(QStringLiteral("System"), {360, 8, 226, 96});
    uptime_ = captionedValue(system, QStringLiteral("System Uptime:"), "Label32", 0,
                             QStringLiteral("1 Y, 2 M, 5 D, 6 H, 22 M"));
    runningProcesses_ = captionedValue(system, QStringLiteral("Running Processes:"), "Label31", 1,
                                       QStringLiteral("0"));
    windowsName_ = captionedValue(system, QStringLiteral("Windows:"), "Label30", 2,
                                  QStringLiteral("Windows NT 3.51"));

    QGroupBox* history = group(QStringLiteral("Memory Usage History"), {8, 112, 324, 164});
    memoryGraph_ = new UsageGraph(history, 75);
    memoryGraph_->setObjectName(QStringLiteral("JvSimScope1"));
    memoryGraph_->setGeometry(42, GraphY, 275, 129);
    memoryGraph_->setAccessibleName(history->title());
    memoryGraph_->describeAs(QStringLiteral("Physical memory available"));
    // The axis labels sit left of the graph, centred on its top, middle (26 + 129 / 2 = 90) and
    // bottom rows. showStartupTexts later replaces the top and middle texts with real megabytes.
    // axisLabel reads memoryGraph_'s position, so the graph must be created and placed before
    // these calls.
    axisTop_ = axisLabel(history, "RzLabel15", QStringLiteral("1024"), GraphY);
    axisMiddle_ = axisLabel(history, "RzLabel46", QStringLiteral("512"), GraphY + 129 / 2);
    axisLabel(history, "RzLabel47", QStringLiteral("0"), GraphY + 128);

    QGroupBox* cpu = group(QStringLiteral("CPU Usage"), {336, 112, 254, 164});
    cpuGraph_ = new UsageGraph(cpu, 88);
    cpuGraph_->setObjectName(QStringLiteral("JvSimScope3"));
    cpuGraph_->setGeometry(1, GraphY, 252, 129);
    cpuGraph_->setAccessibleName(cpu->title());
    cpuGraph_->describeAs(QStringLiteral("Processor usage"));

    QGroupBox* monitor = group(QStringLiteral("Memory Monitor"), {8, 284, 282, 124});
    // The bars span the box less a margin on each side: 282 - 2 * 10 = 262 pixels.
    const int barWidth = monitor->width() - 2 * InnerMargin;
    auto* availableCaption = new QLabel(QStringLiteral("Physical Memory Available"), monitor);
    availableCaption->setGeometry(InnerMargin, FirstRowY + 4, barWidth, 16);
    availableBar_ = new PercentBar(monitor);
    availableBar_->setObjectName(QStringLiteral("RzProgressBar1"));
    availableBar_->setGeometry(InnerMargin, FirstRowY + 22, barWidth, 20);
    availableBar_->setAccessibleName(availableCaption->text());
    auto* pageFileCaption = new QLabel(QStringLiteral("Page File Usage"), monitor);
    pageFileCaption->setGeometry(InnerMargin, FirstRowY + 52, barWidth, 16);
    pageFileBar_ = new PercentBar(monitor);
    pageFileBar_->setObjectName(QStringLiteral("RzProgressBar2"));
    pageFileBar_->setGeometry(InnerMargin, FirstRowY + 70, barWidth, 20);
    pageFileBar_->setAccessibleName(pageFileCaption->text());

    // The box is placed to the right of the Memory Monitor group, level with its top at 284, and
    // the same height.
    memoryToFreeBox_ = new MemoryToFreeBox(this);
    memoryToFreeBox_->setGeometry(296, 284, 290, 124);
    // The window starts with the focus on the slider, as before the graphs took the focus.
    memoryToFreeBox_->JvTrackBar1()->setFocus();
}

QGroupBox* MemoryPage::group(const QString& title, const QRect& place) {
    auto* box = new QGroupBox(title, this);
    box->setGeometry(place);
    return box;
}

QLabel* MemoryPage::captionedValue(QGroupBox* box, const QString& caption, const char* name,
                                   int row, const QString& placeholder) {
    // The row number picks the line: y = 24 + row * 22.
    const int y = FirstRowY + row * RowHeight;
    auto* captionLabel = new QLabel(caption, box);
    // adjustSize makes the caption exactly as wide as its text. The value starts 4 pixels after it
    // and stretches to the box's right margin: in a box 170 wide with a 40-pixel caption the value
    // sits at 54 and is 106 wide.
    captionLabel->adjustSize();
    captionLabel->move(InnerMargin, y);
    // OS names and uptimes longer than the row end in "…", whole in the tooltip.
    auto* value = new ElidedLabel(placeholder, box);
    value->setObjectName(QLatin1String(name));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int left = InnerMargin + captionLabel->width() + 4;
    value->setGeometry(left, y, box->width() - InnerMargin - left, captionLabel->height());
    return value;
}

QLabel* MemoryPage::axisLabel(QGroupBox* box, const char* name, const QString& text, int centreY) {
    auto* label = new QLabel(text, box);
    label->setObjectName(QLatin1String(name));
    // Smaller than the page text, so that six digits of megabytes fit beside the graph.
    QFont small = label->font();
    // One point smaller than the font the label inherits from the page.
    small.setPointSizeF(small.pointSizeF() - 1);
    label->setFont(small);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int height = label->sizeHint().height();
    // The label spans from x 2 to 3 pixels short of the graph: with the graph at 42 it is 37 wide
    // and ends at 39, right-aligned against the graph.
    label->setGeometry(2, centreY - height / 2, memoryGraph_->x() - 5, height);
    return label;
}

void MemoryPage::showStartupTexts(const MemoryStartupTexts& texts) {
    // The graph gets its first value before it is started.
    memoryGraph_->setValue(texts.availablePercent);
    memoryGraph_->start();
    total_->setText(latin1(texts.total));
    used_->setText(latin1(texts.used));
    available_->setText(latin1(texts.available));
    // The paging-file texts are std::string and are read as UTF-8, unlike the Latin-1 ShortText
    // figures above.
    pageFileMax_->setText(QString::fromStdString(texts.pageFileMax));
    pageFileUsed_->setText(QString::fromStdString(texts.pageFileUsed));
    pageFileAvailable_->setText(QString::fromStdString(texts.pageFileAvailable));
    axisTop_->setText(QString::number(texts.totalMegabytesUp));
    axisMiddle_->setText(QString::number(texts.middleAxis));
    // The description now carries the range, such as "0 to 1024 MB", taken from the same total as
    // the top axis label.
    memoryGraph_->describeAs(QStringLiteral("Physical memory available"),
                             QStringLiteral("0 to %1 MB").arg(texts.totalMegabytesUp));
}

void MemoryPage::showTick(const MemoryTickTexts& texts) {
    availableBar_->setPercent(texts.availablePercent);
    pageFileBar_->setPercent(texts.pageFileUsagePercent);
    used_->setText(latin1(texts.used));
    available_->setText(latin1(texts.available));
    uptime_->setText(latin1(texts.uptime));
    // The graph is fed the percentage the bar holds after setPercent, not texts.availablePercent
    // directly.
    memoryGraph_->setValue(availableBar_->percent());
}

void MemoryPage::MemoryTimerTimer() {
    // Each tick reads fresh figures from the current platform. The page is updated first, and
    // OnMemoryTick gets the same raw status only when a handler is set.
    auto& system = *platform::current().system;
    const auto status = system.memoryStatus();
    showTick(memoryTickTexts(MemoryFigures::from(status), system.tickCount()));
    if (OnMemoryTick)
        OnMemoryTick(status);
}

void MemoryPage::setRunningProcesses(int count) {
    runningProcesses_->setText(QString::number(count));
}

void MemoryPage::setWindowsName(const QString& name) {
    windowsName_->setText(name);
    windowsName_->setToolTip(name);
}

} // namespace brenvik
