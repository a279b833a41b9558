/*
 * Tests for the crash-report parts: throw traces recorded per exception, captured stacks turned
 * into text by describeFrames, report file names, and writeReport's folder. Also composeReport's
 * sections and size cap. writeReport puts reports in the state folder's brenvik/reports, never
 * overwrites, keeps only MaxReportsKept of them, and gives an empty path when it cannot write.
 */
#include "crash/FaultReport.h"
#include "crash/StackTrace.h"
#include "crash/ThrowTrace.h"
#include "fakes/FakePlatform.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace brenvik::crash {
namespace {

// Kept out of line so the throw site is a named frame of its own.
[[gnu::noinline]] void throwFromTheDepths() {
    throw std::runtime_error("depths");
}

std::vector<void*> framesOfCaughtThrow() {
    try {
        throwFromTheDepths();
    } catch (const std::exception& e) {
        // Throw traces are looked up by the address of the most-derived object and its dynamic
        // type, which the dynamic_cast to const void* supplies.
        return throwTraceOf(dynamic_cast<const void*>(&e), typeid(e));
    }
    return {};
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += line + '\n';
    return text;
}

// A throw made while recording is off has no trace, so the last call must come back empty.
TEST(ThrowTrace, NamesTheThrowingFunctionOnlyWhileRecording) {
    enableThrowTraces(true);
    const std::vector<void*> frames = framesOfCaughtThrow();
    enableThrowTraces(false);
    ASSERT_FALSE(frames.empty());
    const std::string text = joined(describeFrames(frames));
    EXPECT_NE(text.find("throwFromTheDepths"), std::string::npos) << text;
    // A file and line in the text show that frames are resolved to source lines, not only to
    // function names.
    EXPECT_NE(text.find("ReportTest.cpp:"), std::string::npos) << "no source line: " << text;

    EXPECT_TRUE(framesOfCaughtThrow().empty());
}

// The frames are return addresses in the program's code, down to the test runner that called.
TEST(StackTrace, CapturedFramesAreTheCallersChain) {
    const std::vector<void*> frames = captureFrames();
    ASSERT_GT(frames.size(), 2u);
    const std::string text = joined(describeFrames(frames));
    // The test framework's runner must appear, so the trace reaches down past this test's own
    // frames.
    EXPECT_NE(text.find("RunAllTests"), std::string::npos) << text;
}

TEST(ReportName, IsTheUtcTimeThenProcessThenSerial) {
    struct Case {
        long long seconds;
        long pid;
        unsigned serial;
        const char* name;
    };
    // Names are report-date-time-pid-serial.txt in UTC. 951825599 falls on the leap day of 2000 at
    // 11:59:59, and -1 second gives the last second of 1969, so negative times round down, not
    // toward zero.
    for (const Case& c :
         {Case{0, 7, 1, "report-19700101-000000-7-1.txt"},
          Case{951825599, 123, 2, "report-20000229-115959-123-2.txt"},
          Case{1796904000, 4194304, 1000, "report-20261210-120000-4194304-1000.txt"},
          Case{-1, 1, 1, "report-19691231-235959-1-1.txt"}}) {
        char name[96];
        formatReportName(name, sizeof name, c.seconds, c.pid, c.serial);
        EXPECT_STREQ(name, c.name);
    }
    char tiny[8];
    // An 8-byte buffer holds seven characters and the terminator, so the name is cut to "report-"
    // and still ends in a null.
    formatReportName(tiny, sizeof tiny, 0, 1, 1);
    EXPECT_STREQ(tiny, "report-");
}

class ReportFileTest : public ::testing::Test {
protected:
    test::TempHome home;
    test::FakePlatformScope fake;
};

// The same instant twice must yield two paths, and the folder must hold just those two files.
TEST_F(ReportFileTest, ReportsInTheSameSecondNeverReplaceEachOther) {
    const auto when = std::chrono::system_clock::now();
    const auto first = writeReport("first", when);
    const auto second = writeReport("second", when);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), home.state() / "brenvik" / "reports");
    EXPECT_EQ(test::readFile(first), "first");
    EXPECT_EQ(test::readFile(second), "second");
    // Nothing half-written is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(first.parent_path()),
                            std::filesystem::directory_iterator()),
              2);
}

TEST_F(ReportFileTest, FolderKeepsTheNewestReportsOnly) {
    // Reports left by earlier runs and by this one, some in the same second.
    const auto start = std::chrono::system_clock::now() - std::chrono::hours(1);
    std::vector<std::filesystem::path> written;
    const auto fileNow = std::filesystem::file_time_type::clock::now();
    for (std::size_t i = 0; i < MaxReportsKept + 12; ++i) {
        // age / 3 is integer division on seconds, so each three reports share a name second while
        // their file times stay one second apart.
        const auto age = std::chrono::seconds(static_cast<int>(i));
        written.push_back(writeReport(std::to_string(i), start + age / 3));
        ASSERT_FALSE(written.back().empty());
        // Apart in time as consecutive faults are, whatever the file system's clock grain.
        std::filesystem::last_write_time(written.back(), fileNow - std::chrono::minutes(5) + age);
    }
    const auto folder = home.state() / "brenvik" / "reports";
    test::writeFile(folder / "notes.txt", "not a report");
    // Writing one more report prunes the folder to MaxReportsKept files: this one and the newest
    // MaxReportsKept - 1 written before. notes.txt lacks the report- prefix and is left alone.
    writeReport("last", start + std::chrono::hours(1));
    std::size_t reports = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        reports += entry.path().filename().string().rfind("report-", 0) == 0;
    EXPECT_EQ(reports, MaxReportsKept);
    EXPECT_TRUE(std::filesystem::exists(folder / "notes.txt"));
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(std::filesystem::exists(written[i]), i >= written.size() - (MaxReportsKept - 1))
            << i;
}

TEST_F(ReportFileTest, UnwritableFolderGivesNoPath) {
    // A plain file where the brenvik folder should be makes writing fail.
    test::writeFile(home.state() / "brenvik", "a file where the folder should be");
    EXPECT_TRUE(writeReport("text", std::chrono::system_clock::now()).empty());
}

#ifdef _WIN32
constexpr const char* ThisKernel = "Kernel: Windows NT";
#else
constexpr const char* ThisKernel = "Kernel: Linux";
#endif

// The message is three times the cap, so the text must be cut to at most MaxReportBytes and mark
// the message as truncated, yet still hold every section. The program line and memory figures are
// fixed expectations under the fake platform.
TEST_F(ReportFileTest, ComposedReportHoldsEverySectionAndStaysBounded) {
    FaultDescription fault;
    fault.typeName = "std::runtime_error";
    fault.message = std::string(3 * MaxReportBytes, 'x');
    fault.frames = captureFrames();
    const std::string text = composeReport(fault, std::chrono::system_clock::now());
    EXPECT_LE(text.size(), MaxReportBytes);
    for (const char* part :
         {"Brenvik error report\nTime: ", "Program: Brenvik 7.1.0 (/opt/brenvik/brenvik)",
          "Exception: std::runtime_error\n", "[message truncated]",
          "Stack trace (where it was handled):\n  #0 ", "Modules:\n", "Threads (", "Processes: ",
          ThisKernel, "Distribution: ", "Physical memory: 2048 MB total, 1024 MB available"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

} // namespace
} // namespace brenvik::crash
