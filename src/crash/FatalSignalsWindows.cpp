// The Windows side of the fatal-fault reports: the process's unhandled-exception filter writes a
// full report, stack walked from the fault's own registers, then lets the system's handling go
// on (its error reporting, or a debugger) as if nothing had been caught.

#include "crash/FatalSignals.h"
#include "crash/FaultReport.h"
#include "crash/StackWalkWindows.h"

#include <atomic>
#include <chrono>
#include <cstdio>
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

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* fault) {
    // A stack overflow leaves too little stack for a report; a fault inside the report ends it.
    if (fault == nullptr || fault->ExceptionRecord == nullptr ||
        fault->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW ||
        handling.exchange(true))
        return EXCEPTION_CONTINUE_SEARCH;
    try {
        FaultDescription description;
        description.typeName = exceptionName(fault->ExceptionRecord->ExceptionCode);
        description.message = messageOf(*fault->ExceptionRecord);
        if (fault->ContextRecord != nullptr)
            description.frames = walkStack(fault->ContextRecord);
        // The frames are the fault's own, not those of this filter.
        description.framesFromThrow = !description.frames.empty();
        const auto now = std::chrono::system_clock::now();
        writeReport(composeReport(description, now), now);
    } catch (...) {
        // Whatever was written stays; the system's handling goes on.
    }
    return EXCEPTION_CONTINUE_SEARCH;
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
    return true;
}

} // namespace brenvik::crash
