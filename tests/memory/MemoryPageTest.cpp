/*
 * Tests the Memory page's layout and placeholder texts, how a memory tick fills its bars, labels
 * and graph, and how the main form's timers feed it and the System page. MainFormMemory loads the
 * fake with memory figures and an uptime tick count, and zeroes the previous processor counters,
 * before each TMainForm is built. Each test then calls FormCreate, shortens a timer to 10 ms and
 * waits for the expected figure. Error boxes are found among the visible top-level windows by
 * their text.
 */
#include "memory/MemoryPage.h"

#include "app/MainUnit.h"
#include "common/FileUtils.h"
#include "common/PercentBar.h"
#include "common/UsageGraph.h"
#include "fakes/FakePlatform.h"
#include "memory/MemoryToFreeBox.h"
#include "platform/Registry.h"
#include "support/Eventually.h"
#include "sysinfo/OSVersionInfo.h"
#include "sysinfo/SystemPage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>

namespace brenvik {
namespace {

constexpr std::uint64_t MiB = 1'048'576;
constexpr std::uint64_t GiB = 1'073'741'824;

// A missing label yields a marked string rather than a null dereference, so the failing name
// appears in the assertion message.
QString text(const QWidget& parent, const char* name) {
    auto* label = parent.findChild<QLabel*>(QLatin1String(name));
    return label != nullptr ? label->text()
                            : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

TEST(MemoryPage, SevenGroupsSideBySideInsideThePage) {
    MemoryPage page;
    const QStringList titles{
        QStringLiteral("Memory Usage"),  QStringLiteral("Paging File"),
        QStringLiteral("System"),        QStringLiteral("Memory Usage History"),
        QStringLiteral("CPU Usage"),     QStringLiteral("Memory Monitor"),
        QStringLiteral("Memory To Free")};
    // Direct children only, so group boxes nested inside groups are not counted among the seven.
    const auto boxes = page.findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly);
    QStringList found;
    for (const QGroupBox* box : boxes) {
        found << box->title();
        EXPECT_TRUE(page.rect().contains(box->geometry())) << box->title().toStdString();
        // Every pair is checked, each one twice, so any overlap between two groups fails.
        for (const QGroupBox* other : boxes) {
            if (other != box) {
                EXPECT_FALSE(box->geometry().intersects(other->geometry()))
                    << box->title().toStdString() << " / " << other->title().toStdString();
            }
        }
    }
    found.sort();
    QStringList expected = titles;
    expected.sort();
    EXPECT_EQ(found, expected);
    EXPECT_EQ(page.size(), QSize(594, 431));
    EXPECT_EQ(page.memoryToFreeBox()->parentWidget(), &page);
}

TEST(MemoryPage, GraphsAndBarsInTheirGroups) {
    MemoryPage page;
    EXPECT_EQ(page.memoryHistoryGraph()->size(), QSize(275, 129));
    EXPECT_EQ(page.cpuUsageGraph()->size(), QSize(252, 129));
    const auto groupOf = [](const QWidget* widget) {
        // The cast assumes each widget's parent is a QGroupBox; for another parent, title() is
        // undefined.
        return static_cast<QGroupBox*>(widget->parentWidget())->title();
    };
    EXPECT_EQ(groupOf(page.memoryHistoryGraph()), QStringLiteral("Memory Usage History"));
    EXPECT_EQ(groupOf(page.cpuUsageGraph()), QStringLiteral("CPU Usage"));
    EXPECT_EQ(groupOf(page.availableBar()), QStringLiteral("Memory Monitor"));
    EXPECT_EQ(groupOf(page.pageFileBar()), QStringLiteral("Memory Monitor"));
    EXPECT_FALSE(page.memoryHistoryGraph()->isActive());
    EXPECT_FALSE(page.cpuUsageGraph()->isActive());
    // Axis labels sit left of the memory graph, top to bottom.
    const auto* top = page.findChild<QLabel*>(QStringLiteral("RzLabel15"));
    const auto* bottom = page.findChild<QLabel*>(QStringLiteral("RzLabel47"));
    ASSERT_TRUE(top && bottom);
    EXPECT_LE(top->geometry().right(), page.memoryHistoryGraph()->x());
    EXPECT_LT(top->y(), bottom->y());
    EXPECT_EQ(bottom->text(), QStringLiteral("0"));
}

TEST(MemoryPage, PlaceholdersUntilFilledAndValuesRightAligned) {
    MemoryPage page;
    // These six value labels hold the same placeholder until the form fills them.
    for (const char* name : {"Label10", "Label7", "Label6", "Label21", "Label20", "Label17"}) {
        EXPECT_EQ(text(page, name), QStringLiteral("1,024 MB")) << name;
        EXPECT_TRUE(page.findChild<QLabel*>(QLatin1String(name))->alignment() & Qt::AlignRight);
    }
    EXPECT_EQ(text(page, "Label32"), QStringLiteral("1 Y, 2 M, 5 D, 6 H, 22 M"));
    EXPECT_EQ(text(page, "Label30"), QStringLiteral("Windows NT 3.51"));
    EXPECT_EQ(text(page, "RzLabel15"), QStringLiteral("1024"));
    EXPECT_EQ(text(page, "RzLabel46"), QStringLiteral("512"));
    page.setRunningProcesses(87);
    EXPECT_EQ(text(page, "Label31"), QStringLiteral("87"));
    page.setWindowsName(QStringLiteral("Debian GNU/Linux 12"));
    EXPECT_EQ(text(page, "Label30"), QStringLiteral("Debian GNU/Linux 12"));
}

TEST(MemoryPage, TickWritesBarsTextsAndTheGraphValue) {
    MemoryPage page;
    // 425 of 1000 MiB available is 42.5 %, and the bar and graph show 42. The paging file has 1130
    // of 2000 MiB in use, 56.5 %, shown as 56. Uptime 0 gives all-zero parts.
    MemoryTickTexts tick = memoryTickTexts({1000 * MiB, 425 * MiB, 2000 * MiB, 870 * MiB}, 0);
    page.showTick(tick);
    EXPECT_EQ(page.availableBar()->percent(), 42);
    EXPECT_EQ(page.pageFileBar()->percent(), 56);
    EXPECT_EQ(page.memoryHistoryGraph()->value(), 42);
    EXPECT_EQ(text(page, "Label7"), QStringLiteral("575 MB"));
    EXPECT_EQ(text(page, "Label6"), QStringLiteral("425 MB"));
    EXPECT_EQ(text(page, "Label32"), QStringLiteral("0 D 0 H 0 M 0 S "));
    // The paging-file box is written at start-up only.
    EXPECT_EQ(text(page, "Label21"), QStringLiteral("1,024 MB"));
}

class MainFormMemory : public ::testing::Test {
protected:
    MainFormMemory() {
        auto& system = fake->fakeSystem();
        // One byte over 512 MiB. The labels below show 513 and 257 MB, so a part megabyte is shown
        // as a whole one.
        system.memory.totalPhys = 536'870'913;
        system.memory.availPhys = 256 * MiB;
        system.memory.totalPageFile = 3 * GiB;
        system.memory.availPageFile = 1 * GiB;
        system.ticks = 90'061'999;
        // These globals hold the last processor reading; zeroing them keeps a previous test's
        // counters out of the first difference.
        PrevIdleTime = PrevKernelTime = PrevUserTime = 0;
    }
    // Closes the form at teardown so its timers stop before the fake platform is destroyed.
    ~MainFormMemory() override { form.FormCloseQuery(); }
    MemoryPage& page() { return *form.memoryPage(); }
    static std::vector<QMessageBox*> errorBoxes() {
        std::vector<QMessageBox*> boxes;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box != nullptr && box->isVisible() &&
                box->text() == QStringLiteral("error is here"))
                boxes.push_back(box);
        return boxes;
    }

    test::FakePlatformScope fake;
    TMainForm form;
};

TEST_F(MainFormMemory, StartupFillWritesTheFiguresOnce) {
    form.FormCreate();
    EXPECT_EQ(text(page(), "Label10"), QStringLiteral("513 MB"));
    EXPECT_EQ(text(page(), "Label7"), QStringLiteral("257 MB"));
    EXPECT_EQ(text(page(), "Label6"), QStringLiteral("256 MB"));
    // 3 GiB is written with two decimals and the user's own decimal separator.
    EXPECT_EQ(text(page(), "Label21"), QStringLiteral("3") +
                                           QString::fromStdString(UserDecimalSeparator()) +
                                           QStringLiteral("00 GB"));
    // Only the leading digit is compared (2 GiB in use, 1 GiB free), because the rest depends on
    // the separator.
    EXPECT_EQ(text(page(), "Label20").left(1), QStringLiteral("2"));
    EXPECT_EQ(text(page(), "Label17").left(1), QStringLiteral("1"));
    EXPECT_EQ(text(page(), "RzLabel15"), QStringLiteral("513"));
    EXPECT_EQ(text(page(), "RzLabel46"), QStringLiteral("256"));
    EXPECT_EQ(text(page(), "Label30"), QString::fromStdString(OperatingSystemName()));
    EXPECT_TRUE(page().memoryHistoryGraph()->isActive());
    EXPECT_EQ(page().memoryHistoryGraph()->value(), 50);
    EXPECT_FALSE(page().cpuUsageGraph()->isActive()) << "started by the first processor tick";
}

TEST_F(MainFormMemory, TickFollowsTheMemoryButNotThePagingFileBox) {
    form.FormCreate();
    form.MemoryTimer.setInterval(10);
    auto& system = fake->fakeSystem();
    system.memory.availPhys = 0;
    system.memory.availPageFile = 3 * GiB / 4;
    // Ticks count milliseconds past 32 bits: 2^32 ms is 49 d 17 h 2 m 47.296 s, and the extra 1000
    // ms makes 48 s.
    system.ticks = 4'294'967'296ULL + 1000;
    // Waits until a tick has read the new figures; the page-file bar then shows 2.25 of 3 GiB in
    // use, 75 %.
    ASSERT_EVENTUALLY_EQ(text(page(), "Label6"), QStringLiteral("0 MB"));
    EXPECT_EQ(text(page(), "Label7"), QStringLiteral("513 MB"));
    EXPECT_EQ(text(page(), "Label32"), QStringLiteral("49 D 17 H 2 M 48 S "));
    EXPECT_EQ(page().availableBar()->percent(), 0);
    EXPECT_EQ(page().pageFileBar()->percent(), 75);
    EXPECT_EQ(page().memoryHistoryGraph()->value(), 0);
    EXPECT_EQ(text(page(), "Label17").left(1), QStringLiteral("1")) << "start-up figure kept";
}

// Processor counters that grow by the same times between any two reads, however often the
// ticks come.
class SteadyCounters : public test::FakeSystemStatus {
public:
    platform::ProcessorTimes growth;
    std::vector<platform::ProcessorTimes> processorTimes() override {
        // Hands back the current counters and then advances them, so every pair of reads differs
        // by exactly growth.
        const auto now = times;
        for (auto& entry : times) {
            entry.idle += growth.idle;
            entry.kernel += growth.kernel;
            entry.user += growth.user;
        }
        return now;
    }
};

TEST_F(MainFormMemory, ProcessorTickFeedsTheGraphAndStartsIt) {
    auto counters = std::make_unique<SteadyCounters>();
    counters->version.platformId = platform::VER_PLATFORM_WIN32_NT;
    counters->times = {{750, 900, 100}};
    // Of 100 units of kernel plus user time, 10 are idle, so the graph settles at 90 % busy.
    counters->growth = {10, 50, 50};
    // Installed before FormCreate so the form's timers read these counters.
    fake->system = std::move(counters);
    form.FormCreate();
    form.CPUTimer.setInterval(10);
    ASSERT_EVENTUALLY_TRUE(page().cpuUsageGraph()->isActive());
    ASSERT_EVENTUALLY_EQ(page().cpuUsageGraph()->value(), 90);
    // The System page's bar and history graph show the same figure.
    EXPECT_EQ(form.systemPage()->cpuUsageBar()->percent(), 90);
    EXPECT_EQ(form.systemPage()->cpuHistoryGraph()->value(), 90);
    EXPECT_TRUE(form.systemPage()->cpuHistoryGraph()->isActive());
    EXPECT_TRUE(errorBoxes().empty());
}

// Answers a fixed processor load in the dynamic performance data.
class FixedLoad : public platform::KeyProvider {
public:
    std::uint32_t load = 0;
    std::vector<std::string> valueNames() override { return {"KERNEL\\CPUUsage"}; }
    // The name is ignored: every read returns the current load.
    std::optional<platform::RegValue> value(std::string_view) override {
        return platform::RegValue::dword(load);
    }
};

TEST_F(MainFormMemory, LoadsAboveAHundredFillTheBarAndOutOfRangeShowsTheBox) {
    auto provider = std::make_shared<FixedLoad>();
    // A load above 100 is shown as a full bar and graph rather than rejected.
    provider->load = 250;
    fake->registry->mount(platform::HKEY_DYN_DATA, "PerfStats\\StatData", provider);
    form.FormCreate();
    form.CPUTimer.setInterval(10);
    ASSERT_EVENTUALLY_EQ(form.systemPage()->cpuUsageBar()->percent(), 100);
    EXPECT_EQ(page().cpuUsageGraph()->value(), 100);
    EXPECT_TRUE(errorBoxes().empty());
    // 65536 is out of range and makes the tick open exactly one error box.
    provider->load = 65536;
    ASSERT_EVENTUALLY_EQ(errorBoxes().size(), std::size_t{1});
    // The box is closed so it does not outlive the test.
    errorBoxes().front()->button(QMessageBox::Ok)->click();
}

// With no NT platform and nothing mounted under the dynamic data, the graph still starts and shows
// 0 with no error.
TEST_F(MainFormMemory, OtherPlatformsReadTheDynamicDataAndShowZeroWithoutIt) {
    form.FormCreate();
    form.CPUTimer.setInterval(10);
    ASSERT_EVENTUALLY_TRUE(page().cpuUsageGraph()->isActive());
    EXPECT_EQ(page().cpuUsageGraph()->value(), 0);
    QTest::qWait(50);
    EXPECT_TRUE(errorBoxes().empty());
}

TEST_F(MainFormMemory, CountersThatDoNotAdvanceShowOneErrorBoxAndPauseSampling) {
    form.FormCreate();
    auto& system = fake->fakeSystem();
    system.version.platformId = platform::VER_PLATFORM_WIN32_NT;
    // Counters that never change give no time difference between reads, and the tick reports this
    // in a box with no title and only an OK button.
    system.times = {{500, 800, 200}};
    form.CPUTimer.setInterval(10);
    ASSERT_EVENTUALLY_EQ(errorBoxes().size(), std::size_t{1});
    QMessageBox* box = errorBoxes().front();
    EXPECT_TRUE(box->windowTitle().isEmpty());
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);

    // While it is open the ticks neither sample nor open another box.
    system.times = {{500, 900, 300}};
    QTest::qWait(100);
    EXPECT_EQ(errorBoxes().size(), 1u);
    EXPECT_EQ(PrevKernelTime, 800);

    // After OK, sampling resumes: kernel and user each grew by 100 and idle by 0, so the load is
    // 100 % and the stored kernel time becomes 900.
    box->button(QMessageBox::Ok)->click();
    ASSERT_EVENTUALLY_EQ(page().cpuUsageGraph()->value(), 100);
    EXPECT_EQ(PrevKernelTime, 900);
    // The counters stand still again: one box again.
    ASSERT_EVENTUALLY_EQ(errorBoxes().size(), std::size_t{1});
    // Closed so the test ends with no box open.
    errorBoxes().front()->button(QMessageBox::Ok)->click();
}

} // namespace
} // namespace brenvik
