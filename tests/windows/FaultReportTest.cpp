// A fault no code handles leaves a full report with the faulting program's own frames named.

#include "crash/FaultReport.h"

#include "crash/ReportFiles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace brenvik::crash {
namespace {

// Runs the crashing child to its end and returns its exit code.
DWORD runChild(const std::string& fault) {
    std::wstring command = L"\"" + std::filesystem::path(CRASH_CHILD).wstring() + L"\" " +
                           std::wstring(fault.begin(), fault.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &child)) {
        ADD_FAILURE() << "cannot start " << CRASH_CHILD;
        return 0;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return code;
}

struct FaultCase {
    const char* fault;
    std::optional<DWORD> code; // how the child ends; none where Wine and Windows differ
    const char* name;
    const char* function; // the child's function that faults, where the walk can name it
    const char* detail;   // what the message tells of the fault
    friend void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.fault; }
};

class UnhandledFaultTest : public ::testing::TestWithParam<FaultCase> {
protected:
    test::TempHome home;
};

TEST_P(UnhandledFaultTest, ChildLeavesAReportAndEndsByItsFault) {
    const FaultCase& c = GetParam();
    const DWORD code = runChild(c.fault);
    if (c.code) {
        EXPECT_EQ(code, *c.code);
    }

    const auto files = reportFiles();
    ASSERT_EQ(files.size(), 1u);
    const std::string text = test::readFile(files[0]);
    EXPECT_NE(text.find(std::string("Exception: ") + c.name), std::string::npos) << text;
    EXPECT_NE(text.find(c.detail), std::string::npos) << text;
    const auto trace = text.find("Stack trace (");
    ASSERT_NE(trace, std::string::npos) << text;
    const auto modules = text.find("Modules:\n", trace);
    ASSERT_NE(modules, std::string::npos) << text;
    const std::string stack = text.substr(trace, modules - trace);
    // The innermost frame is the faulting function, named and placed in its source.
    EXPECT_NE(stack.find(std::string("#0  ")), std::string::npos) << stack;
    if (c.function != nullptr) {
        EXPECT_NE(stack.find(c.function), std::string::npos) << stack;
        EXPECT_NE(stack.find("CrashChild.cpp:"), std::string::npos) << stack;
    }
    EXPECT_NE(stack.find("crash_child.exe"), std::string::npos) << stack;
    // The rest of the report as on every system.
    EXPECT_NE(text.find("ntdll.dll", modules), std::string::npos) << text;
    EXPECT_NE(text.find("\nThreads ("), std::string::npos) << text;
    EXPECT_NE(text.find("\nProcesses: "), std::string::npos) << text;
    EXPECT_NE(text.find("Kernel: Windows NT"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnhandledFaultTest,
    ::testing::Values(FaultCase{"segv", EXCEPTION_ACCESS_VIOLATION, "EXCEPTION_ACCESS_VIOLATION",
                                "writeThroughNullPointer", "writing address 0x0\n"},
                      FaultCase{"divide", EXCEPTION_INT_DIVIDE_BY_ZERO,
                                "EXCEPTION_INT_DIVIDE_BY_ZERO", "divideByZero", "code 0xC0000094"},
                      // Wine ends an overflowed program through its debugger, with code 0. The
                      // fault is in the runtime's stack probe, which has no unwind data: the
                      // walk ends at its frame, in crash_child.exe.
                      FaultCase{"overflow", std::nullopt, "EXCEPTION_STACK_OVERFLOW", nullptr,
                                "code 0xC00000FD"},
                      // The runtime ends an aborted program with exit code 3.
                      FaultCase{"abort", 3, "SIGABRT", "main", "abort() called"}),
    [](const auto& info) { return std::string(info.param.fault); });

} // namespace
} // namespace brenvik::crash
