/*
 * A POSIX test that spawns the crash child at CRASH_CHILD with a fault name and waits for it. It
 * then checks that the child died of the expected signal and left exactly one report in the
 * reports folder of the temporary home. That report must name the signal, list a stack frame from
 * the child after the trace heading, and list its modules, including the C library.
 */
#include "crash/FaultReport.h"
#include "crash/ReportFiles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace brenvik::crash {
namespace {

// Runs the crashing child and returns its wait status.
int runChild(const std::string& fault) {
    std::string program = CRASH_CHILD;
    std::string argument = fault;
    // The argument vector takes non-const char pointers, so the strings are copied into writable
    // buffers.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    // environ passes the temporary home's variables, so the child writes into this test's reports
    // folder.
    EXPECT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    // The raw wait status is returned for WIFSIGNALED and WTERMSIG to decode.
    waitpid(child, &status, 0);
    return status;
}

struct FatalCase {
    const char* fault;
    int signal;
    const char* name;
    // Lets the test framework print a case by its fault name.
    friend void PrintTo(const FatalCase& c, std::ostream* out) { *out << c.fault; }
};

class FatalSignalTest : public ::testing::TestWithParam<FatalCase> {
protected:
    // A fresh home per case leaves the reports folder empty, so exactly one file can be required.
    test::TempHome home;
};

TEST_P(FatalSignalTest, ChildLeavesAMinimalReportAndDiesOfItsSignal) {
    const FatalCase& c = GetParam();
    const int status = runChild(c.fault);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);

    const auto files = reportFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string text = test::readFile(files[0]);
    EXPECT_NE(text.find("Brenvik fatal error report"), std::string::npos);
    EXPECT_NE(text.find(std::string("Signal: ") + c.name), std::string::npos) << text;
    const auto trace = text.find("Stack trace:\n");
    ASSERT_NE(trace, std::string::npos);
    EXPECT_NE(text.find("crash_child", trace), std::string::npos) << "no frame of the program";
    EXPECT_NE(text.find("Modules:\n"), std::string::npos);
    EXPECT_NE(text.find("libc.so"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Faults, FatalSignalTest,
                         ::testing::Values(FatalCase{"segv", SIGSEGV, "SIGSEGV"},
                                           FatalCase{"abort", SIGABRT, "SIGABRT"},
                                           FatalCase{"fpe", SIGFPE, "SIGFPE"}),
                         [](const auto& info) { return std::string(info.param.fault); });

// Two crashes in a row must not overwrite each other's report.
TEST(FatalSignalReports, TwoCrashesLeaveTwoReports) {
    test::TempHome home;
    EXPECT_TRUE(WIFSIGNALED(runChild("segv")));
    EXPECT_TRUE(WIFSIGNALED(runChild("segv")));
    EXPECT_EQ(reportFiles().size(), 2u);
}

} // namespace
} // namespace brenvik::crash
