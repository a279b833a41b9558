// The Windows side of stack traces: DbgHelp's stack walk, names and source lines (from the modules'
// own symbols, DWARF included, where the system's DbgHelp reads them).

#include "crash/StackTrace.h"
#include "crash/StackWalkWindows.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

// <windows.h> first: the other system header needs its types.
// clang-format off
#include <windows.h>
#include <dbghelp.h>
// clang-format on

namespace brenvik::crash {

namespace {

constexpr int MaxFrames = 64;

// DbgHelp serves one thread at a time.
std::recursive_mutex& symbolLock() {
    static std::recursive_mutex lock;
    return lock;
}

bool symbolsReady = false;

std::string moduleOf(DWORD64 address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(address), &module))
        return {};
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

std::string functionAt(DWORD64 address) {
    alignas(SYMBOL_INFO) char buffer[sizeof(SYMBOL_INFO) + MAX_SYM_NAME];
    auto* symbol = reinterpret_cast<SYMBOL_INFO*>(buffer);
    symbol->SizeOfStruct = sizeof(SYMBOL_INFO);
    symbol->MaxNameLen = MAX_SYM_NAME;
    DWORD64 displacement = 0;
    if (!SymFromAddr(GetCurrentProcess(), address, &displacement, symbol))
        return {};
    // The modules' own symbol tables keep the compiler's mangled names.
    return demangle(symbol->Name);
}

std::string placeOf(DWORD64 address) {
    IMAGEHLP_LINE64 line{};
    line.SizeOfStruct = sizeof line;
    DWORD displacement = 0;
    if (!SymGetLineFromAddr64(GetCurrentProcess(), address, &displacement, &line) ||
        line.FileName == nullptr)
        return {};
    return std::string(line.FileName) + ':' + std::to_string(line.LineNumber);
}

} // namespace

void prepareSymbols() {
    const std::lock_guard guard(symbolLock());
    if (symbolsReady) {
        // Modules loaded since are known only after a refresh.
        SymRefreshModuleList(GetCurrentProcess());
        return;
    }
    SymSetOptions(SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES | SYMOPT_FAIL_CRITICAL_ERRORS |
                  SYMOPT_NO_PROMPTS);
    symbolsReady = SymInitialize(GetCurrentProcess(), nullptr, TRUE) != FALSE;
}

std::vector<void*> walkStack(const void* context) {
    const std::lock_guard guard(symbolLock());
    // StackWalk64 moves the registers along as it unwinds; the recorded ones stay as they were.
    CONTEXT registers = *static_cast<const CONTEXT*>(context);
    STACKFRAME64 frame{};
    frame.AddrPC.Offset = registers.Rip;
    frame.AddrPC.Mode = AddrModeFlat;
    frame.AddrStack.Offset = registers.Rsp;
    frame.AddrStack.Mode = AddrModeFlat;
    frame.AddrFrame.Offset = registers.Rbp;
    frame.AddrFrame.Mode = AddrModeFlat;
    std::vector<void*> frames;
    while (frames.size() < MaxFrames &&
           StackWalk64(IMAGE_FILE_MACHINE_AMD64, GetCurrentProcess(), GetCurrentThread(), &frame,
                       &registers, nullptr, SymFunctionTableAccess64, SymGetModuleBase64,
                       nullptr) &&
           frame.AddrPC.Offset != 0)
        frames.push_back(reinterpret_cast<void*>(frame.AddrPC.Offset));
    return frames;
}

std::vector<void*> captureFrames(int skip) {
    // DbgHelp's walk, as for faults: it reads the modules' DWARF unwind data where the system's
    // own capture (RtlCaptureStackBackTrace) finds nothing under Wine.
    if (!symbolsReady)
        prepareSymbols();
    CONTEXT registers{};
    RtlCaptureContext(&registers);
    std::vector<void*> frames = walkStack(&registers);
    // The walk starts in this function.
    const auto first = std::min(frames.size(), static_cast<std::size_t>(1 + std::max(skip, 0)));
    frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(first));
    return frames;
}

std::vector<std::string> describeFrames(const std::vector<void*>& frames) {
    prepareSymbols();
    const std::lock_guard guard(symbolLock());
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto address = reinterpret_cast<DWORD64>(frames[i]);
        // A return address points after the call; the line wanted is the call's own.
        const DWORD64 lookup = i == 0 ? address : address - 1;
        const std::string function = symbolsReady ? functionAt(lookup) : std::string();
        const std::string place = symbolsReady ? placeOf(lookup) : std::string();
        const std::string module = moduleOf(lookup);
        char head[48];
        std::snprintf(head, sizeof head, "#%-2zu %p", i, frames[i]);
        std::string line = head;
        line += ' ' + (function.empty() ? std::string("??") : function);
        if (!place.empty())
            line += " at " + place;
        if (!module.empty())
            line += " (" + module + ')';
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace brenvik::crash
