// The Windows side of the fatal-fault reports: the process's unhandled-exception filter writes a
// full report, stack walked from the fault's own registers, then lets the system's handling go
// on (its error reporting, or a debugger) as if nothing had been caught. abort() raises no
// exception: the runtime's SIGABRT handler writes its report, then the runtime ends the process.

#include "crash/FatalSignals.h"
#include "crash/FaultReport.h"
#include "crash/StackWalkWindows.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <windows.h>

namespace brenvik::crash {

namespace {

std::atomic<bool> handling{false};

const char* exceptionName(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
        return "EXCEPTION_ACCESS_VIOLATION";
    case EXCEPTION_IN_PAGE_ERROR:
        return "EXCEPTION_IN_PAGE_ERROR";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case EXCEPTION_PRIV_INSTRUCTION:
        return "EXCEPTION_PRIV_INSTRUCTION";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case EXCEPTION_INT_OVERFLOW:
        return "EXCEPTION_INT_OVERFLOW";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
    case EXCEPTION_FLT_INVALID_OPERATION:
        return "EXCEPTION_FLT_INVALID_OPERATION";
    case EXCEPTION_STACK_OVERFLOW:
        return "EXCEPTION_STACK_OVERFLOW";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
        return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
    case EXCEPTION_DATATYPE_MISALIGNMENT:
        return "EXCEPTION_DATATYPE_MISALIGNMENT";
    default:
        return "exception";
    }
}

std::string messageOf(const EXCEPTION_RECORD& record) {
    char text[160];
    int length =
        std::snprintf(text, sizeof text, "code 0x%08lX at %p",
                      static_cast<unsigned long>(record.ExceptionCode), record.ExceptionAddress);
    // An access fault's first parameter says read, write or execute, its second the address.
    if ((record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION ||
         record.ExceptionCode == EXCEPTION_IN_PAGE_ERROR) &&
        record.NumberParameters >= 2 && length > 0 && length < static_cast<int>(sizeof text)) {
        const ULONG_PTR kind = record.ExceptionInformation[0];
        std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                      ", %s address 0x%llx",
                      kind == 0   ? "reading"
                      : kind == 8 ? "executing"
                                  : "writing",
                      static_cast<unsigned long long>(record.ExceptionInformation[1]));
    }
    return text;
}

void report(const char* typeName, const std::string& message, const CONTEXT* registers) {
    try {
        FaultDescription description;
        description.typeName = typeName;
        description.message = message;
        if (registers != nullptr)
            description.frames = walkStack(registers);
        // The frames are the fault's own, not those of this handler.
        description.framesFromThrow = !description.frames.empty();
        const auto now = std::chrono::system_clock::now();
        writeReport(composeReport(description, now), now);
    } catch (...) {
        // Whatever was written stays; the system's handling goes on.
    }
}

void reportException(const EXCEPTION_POINTERS& fault) {
    report(exceptionName(fault.ExceptionRecord->ExceptionCode), messageOf(*fault.ExceptionRecord),
           fault.ContextRecord);
}

// A thread's overflowed stack has room for no report: another thread writes it, from the
// registers the fault left, while the faulting thread waits.
DWORD WINAPI reportOnAFreshStack(void* fault) {
    reportException(*static_cast<EXCEPTION_POINTERS*>(fault));
    return 0;
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* fault) {
    // A fault inside the report ends it.
    if (fault == nullptr || fault->ExceptionRecord == nullptr || handling.exchange(true))
        return EXCEPTION_CONTINUE_SEARCH;
    if (fault->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
        if (HANDLE writer =
                CreateThread(nullptr, 1 << 20, reportOnAFreshStack, fault, 0, nullptr)) {
            WaitForSingleObject(writer, INFINITE);
            CloseHandle(writer);
        }
    } else {
        reportException(*fault);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void onAbort(int) {
    if (!handling.exchange(true)) {
        CONTEXT registers{};
        RtlCaptureContext(&registers);
        report("SIGABRT", "abort() called", &registers);
    }
    // The runtime's own ending, exit code 3, before it would show its own abort message.
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

} // namespace

bool installFatalSignalHandlers() {
    const std::filesystem::path folder = reportsFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error))
        return false;
    // Symbols are loaded now, while the process is sound, rather than inside the fault.
    prepareSymbols();
    handling = false;
    SetUnhandledExceptionFilter(onUnhandledException);
    // Room for the filter on an overflowed stack, enough to start the thread that writes the
    // report (for this thread; the program's faults of note happen on its main thread).
    ULONG reserve = 64 * 1024;
    SetThreadStackGuarantee(&reserve);
    std::signal(SIGABRT, onAbort);
    return true;
}

} // namespace brenvik::crash
