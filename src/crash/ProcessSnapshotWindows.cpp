// The Tool Help side of the report's facts: snapshots of the program's modules and threads and of
// the system's processes.

#include "crash/ProcessSnapshot.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

// <windows.h> first: the other system header needs its types.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

namespace brenvik::crash {

namespace {

// Calls WideCharToMultiByte twice: first for the size, then to convert. A failed size query yields
// 0 and thus an empty string.
std::string utf8(std::wstring_view text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(std::max(size, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// Owns one Tool Help snapshot of this process and closes it once, which is why copying is deleted.
// A failed snapshot is INVALID_HANDLE_VALUE, so valid() is false and the loops below run zero
// times.
class Snapshot {
public:
    explicit Snapshot(DWORD what)
        : handle_(CreateToolhelp32Snapshot(what, GetCurrentProcessId())) {}
    ~Snapshot() {
        if (valid())
            CloseHandle(handle_);
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

std::string threadName(DWORD id) {
    // Thread descriptions exist from Windows 10 on; older systems name no thread.
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // The function pointer is looked up once, on the first call, and then reused.
    static const auto getDescription = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    if (getDescription == nullptr)
        return {};
    const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (thread == nullptr)
        return {};
    std::string name;
    PWSTR description = nullptr;
    // The returned description buffer is freed with LocalFree after conversion. A failed call or
    // null buffer leaves the name empty.
    if (SUCCEEDED(getDescription(thread, &description)) && description != nullptr) {
        name = utf8(description);
        LocalFree(description);
    }
    CloseHandle(thread);
    return name;
}

} // namespace

std::tm localParts(std::time_t seconds) {
    std::tm parts{};
    localtime_s(&parts, &seconds);
    return parts;
}

std::string distribution() {
    wchar_t name[256];
    // RegGetValueW takes the size in bytes, so this is 512 bytes for 256 wide characters. A
    // failure, including a name too long for the buffer, gives "unknown".
    DWORD size = sizeof name;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                     L"ProductName", RRF_RT_REG_SZ, nullptr, name, &size) != ERROR_SUCCESS)
        return "unknown";
    return utf8(name);
}

std::vector<std::string> moduleLines() {
    std::vector<std::string> lines;
    const Snapshot modules(TH32CS_SNAPMODULE);
    MODULEENTRY32W entry{};
    entry.dwSize = sizeof entry;
    // `more` starts false when the snapshot is invalid or has no first entry.
    for (BOOL more = modules.valid() && Module32FirstW(modules.get(), &entry); more;
         more = Module32NextW(modules.get(), &entry)) {
        char address[32];
        // The base address comes from the %p format, so its exact form is up to the C library.
        std::snprintf(address, sizeof address, "%p", static_cast<void*>(entry.modBaseAddr));
        lines.push_back(std::string(address) + ' ' + utf8(entry.szExePath));
    }
    return lines;
}

std::vector<std::string> threadLines() {
    std::vector<std::string> lines;
    // The snapshot holds every thread of the system; the program's own are picked out.
    const Snapshot threads(TH32CS_SNAPTHREAD);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = threads.valid() && Thread32First(threads.get(), &entry); more;
         more = Thread32Next(threads.get(), &entry)) {
        if (entry.th32OwnerProcessID != self)
            continue;
        // Lines carry the thread id and, where one exists, its description. Unlike the /proc
        // version, no state is shown.
        std::string line = std::to_string(entry.th32ThreadID);
        if (const std::string name = threadName(entry.th32ThreadID); !name.empty())
            line += ' ' + name;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::size_t processCount() {
    const Snapshot processes(TH32CS_SNAPPROCESS);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    std::size_t count = 0;
    // Counts every entry the process snapshot holds.
    for (BOOL more = processes.valid() && Process32FirstW(processes.get(), &entry); more;
         more = Process32NextW(processes.get(), &entry))
        ++count;
    return count;
}

} // namespace brenvik::crash
