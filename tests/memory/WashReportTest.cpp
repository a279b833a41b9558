/*
 * Checks the figures, one-line text and JSON that WashReport produces for a wash, and WashLog,
 * which keeps those JSON lines in a file under the state directory. sample() builds one completed
 * 2048 MB wash from three memory snapshots, and each text case changes a copy of it. The log tests
 * append through a WashLog in a temporary home and read lines() back, including after a torn write
 * and after a writing process is killed.
 */
#include "memory/WashReport.h"

#include "memory/WashLog.h"
#include "support/TempHome.h"

#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>
#include <unistd.h>

namespace brenvik {
namespace {

constexpr std::uint64_t MB = 1 << 20;

// Builds a snapshot with 8192 MB of memory and 4096 MB of swap from figures in MB. Swap used is
// expressed as total minus free.
platform::MemoryStatus status(std::uint64_t freeMB, std::uint64_t availableMB,
                              std::uint64_t cacheMB, std::uint64_t swapUsedMB) {
    platform::MemoryStatus s;
    s.totalPhys = 8192 * MB;
    s.freePhys = freeMB * MB;
    s.availPhys = availableMB * MB;
    s.cached = cacheMB * MB;
    s.swapTotal = 4096 * MB;
    s.swapFree = (4096 - swapUsedMB) * MB;
    return s;
}

WashReport sample() {
    WashReport report;
    report.endedAt = 1'800'000'000;
    report.requested = 2048;
    report.obtained = 2048;
    report.seconds = 1.14;
    report.before = status(300, 5000, 4000, 0);
    report.peak = status(120, 2900, 2050, 0);
    report.after = status(2250, 5012, 2054, 0);
    return report;
}

TEST(WashReportTest, ArithmeticComparesAfterWithBefore) {
    const WashReport report = sample();
    // Cache released is 4000 − 2054 = 1946 MB, the drop from before to after. Free memory changes
    // by 2250 − 300 = 1950 MB and available memory by 5012 − 5000 = 12 MB, each as after minus
    // before.
    EXPECT_EQ(report.cacheReleased(), static_cast<std::int64_t>(1946 * MB));
    EXPECT_EQ(report.freeChange(), static_cast<std::int64_t>(1950 * MB));
    EXPECT_EQ(report.availableChange(), static_cast<std::int64_t>(12 * MB));
    EXPECT_EQ(report.swapChange(), 0);
}

TEST(WashReportTest, TextSaysWhatTheWashDid) {
    struct Case {
        const char* name;
        std::function<void(WashReport&)> change;
        std::string text;
    };
    // 1946 MB is written as 1.90 GB, and 1.14 s as 1.1 s. In the reserve case, 4000 − 3000 = 1000
    // MB stays in MB, swap used rises by 312 MB, and available memory falls from 5000 to 4990 MB,
    // giving −10 MB.
    const std::vector<Case> cases{
        {"completed", [](WashReport&) {},
         "Washed 2048 MB in 1.1 s \u2014 1.90 GB of cache released, available memory +12.00 MB"},
        {"cancelled",
         [](WashReport& r) {
             r.stop = WashReport::Stop::Cancelled;
             r.obtained = 10;
             r.requested = 100;
             // Copying before into after makes every change zero, which is written as +0.00 B.
             r.after = r.before;
             r.seconds = 0.04;
         },
         "Wash cancelled after 10 of 100 MB (0.0 s) \u2014 available memory +0.00 B"},
        {"reserve",
         [](WashReport& r) {
             r.stop = WashReport::Stop::Reserve;
             r.obtained = 900;
             r.after = status(2000, 4990, 3000, 312);
         },
         "Washed 900 of 2048 MB in 1.1 s, stopped to keep a safety reserve free \u2014 1000.00 MB "
         "of cache released, 312.00 MB moved to swap, available memory -10.00 MB"},
        {"failed",
         [](WashReport& r) {
             r.stop = WashReport::Stop::Failed;
             r.obtained = 0;
             r.after = r.before;
         },
         "Washed 0 of 2048 MB in 1.1 s, the system gave no more memory"},
    };
    for (const auto& c : cases) {
        WashReport report = sample();
        c.change(report);
        EXPECT_EQ(washReportText(report), c.text) << c.name;
    }
}

TEST(WashReportTest, JsonIsOneLineWithTheFigures) {
    const std::string json = washReportJson(sample());
    EXPECT_EQ(json.find('\n'), std::string::npos);
    EXPECT_EQ(json.front(), '{');
    EXPECT_EQ(json.back(), '}');
    EXPECT_NE(json.find("\"stop\":\"completed\""), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(json)["seconds"], 1.14);
    EXPECT_NE(json.find("\"cacheReleased\":" + std::to_string(1946 * MB)), std::string::npos);
}

// The duration keeps milliseconds, and a clock gone wrong writes 0, never a bare NaN.
TEST(WashReportTest, JsonSecondsAreRoundedToMilliseconds) {
    // Each pair is the seconds given and the seconds written. 1.1404 and 0.0006 round to the
    // nearest millisecond, and NaN is written as 0.
    const std::vector<std::pair<double, double>> cases{
        {1.1404, 1.14}, {0.0006, 0.001}, {2.0, 2.0}, {std::nan(""), 0.0}};
    for (const auto& [seconds, written] : cases) {
        WashReport report = sample();
        report.seconds = seconds;
        EXPECT_EQ(nlohmann::json::parse(washReportJson(report))["seconds"], written) << seconds;
    }
}

class WashLogTest : public ::testing::Test {
protected:
    test::TempHome home;
};

// 450 appends with endedAt 0 to 449 must leave the newest Kept lines, 350 to 449, oldest first.
TEST_F(WashLogTest, KeepsTheNewestHundredAndStaysBounded) {
    WashLog log;
    EXPECT_EQ(log.file(), home.state() / "brenvik" / "washes.jsonl");
    for (int i = 0; i < 450; ++i) {
        WashReport report = sample();
        report.endedAt = i;
        ASSERT_TRUE(log.append(report));
    }
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), WashLog::Kept);
    EXPECT_EQ(lines.front().rfind("{\"endedAt\":350,", 0), 0u);
    EXPECT_EQ(lines.back().rfind("{\"endedAt\":449,", 0), 0u);
    // The bound is twice the kept lines' bytes, so the file may hold more than Kept lines for a
    // while but cannot keep growing.
    EXPECT_LT(std::filesystem::file_size(log.file()),
              2 * WashLog::Kept * (lines.back().size() + 1) + 1);
}

TEST_F(WashLogTest, TornLastLineIsSkippedAndClosedOff) {
    WashLog log;
    ASSERT_TRUE(log.appendLine("{\"n\":1}"));
    test::writeFile(log.file(), test::readFile(log.file()) + "{\"n\":2,\"torn"); // crash mid-write
    EXPECT_EQ(log.lines(), std::vector<std::string>{"{\"n\":1}"});
    // The next append must start on a line of its own, so that n:3 is not joined to the torn
    // fragment.
    ASSERT_TRUE(log.appendLine("{\"n\":3}"));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"{\"n\":1}", "{\"n\":3}"}));
}

TEST_F(WashLogTest, SurvivesAKillDuringWrites) {
    WashLog log;
    const pid_t child = fork();
    // The child appends lines of about 420 bytes in an endless loop and never returns; only the
    // kill ends it.
    if (child == 0) {
        for (int i = 0;; ++i)
            log.appendLine("{\"n\":" + std::to_string(i) + ",\"pad\":\"" + std::string(400, 'x') +
                           "\"}");
    }
    usleep(150'000);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Every line read after the kill must end with }, so a line cut off by the kill is not
    // returned.
    const auto before = log.lines();
    ASSERT_FALSE(before.empty());
    for (const auto& line : before)
        EXPECT_EQ(line.back(), '}');
    // Appending still works after the kill, and the new line comes last.
    ASSERT_TRUE(log.appendLine("{\"n\":\"after\"}"));
    EXPECT_EQ(log.lines().back(), "{\"n\":\"after\"}");
}

} // namespace
} // namespace brenvik
