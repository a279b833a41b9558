#include "platform/ProcessTable.h"
#include "platform/windows/UniqueHandle.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsIconFile.h"
#include "platform/windows/WindowsServices.h"

#include <memory>

// Last, and <windows.h> first: its macros would otherwise rewrite the declarations above,
// and the other system headers need its types.
// clang-format off
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
// clang-format on

namespace brenvik::platform {

namespace {

UniqueHandle openProcess(DWORD access, std::uint32_t processId) {
    return UniqueHandle(OpenProcess(access, FALSE, processId));
}

// When the process started, in 100-nanosecond units since 1601; 0 when it cannot be read.
std::uint64_t creationTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
}

std::string imagePath(HANDLE process) {
    wchar_t path[32768];
    DWORD length = static_cast<DWORD>(std::size(path));
    if (!QueryFullProcessImageNameW(process, 0, path, &length))
        return {};
    return toUtf8(std::wstring_view(path, length));
}

// Opens the process a snapshot listed, with `access` and the right to read its start time; a
// later process with the same PID is another process. The error is the system's, or
// NoSuchProcess when the listed process has ended.
UniqueHandle openListed(std::uint32_t processId, std::uint64_t startTime, DWORD access,
                        std::uint32_t& error) {
    UniqueHandle process = openProcess(access | PROCESS_QUERY_LIMITED_INFORMATION, processId);
    if (!process) {
        error = GetLastError() == ERROR_ACCESS_DENIED ? ProcessTable::AccessDenied
                                                      : ProcessTable::NoSuchProcess;
        return nullptr;
    }
    DWORD exitCode = 0;
    if (creationTime(process.get()) != startTime ||
        (GetExitCodeProcess(process.get(), &exitCode) && exitCode != STILL_ACTIVE)) {
        error = ProcessTable::NoSuchProcess;
        return nullptr;
    }
    error = ProcessTable::Ended;
    return process;
}

// Holds the debug privilege in the calling thread's token (or the process's, when the thread
// has none of its own) while it lives, and puts the previous state back after.
class DebugPrivilege {
public:
    DebugPrivilege() {
        HANDLE token = nullptr;
        if (!OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, FALSE,
                             &token)) {
            if (GetLastError() != ERROR_NO_TOKEN ||
                !OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY,
                                  &token))
                return;
        }
        token_.reset(token);
        TOKEN_PRIVILEGES wanted{};
        wanted.PrivilegeCount = 1;
        wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        if (!LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &wanted.Privileges[0].Luid))
            return;
        DWORD length = 0;
        if (!AdjustTokenPrivileges(token, FALSE, &wanted, sizeof previous_, &previous_, &length) ||
            GetLastError() == ERROR_NOT_ALL_ASSIGNED)
            return;
        held_ = true;
    }
    ~DebugPrivilege() {
        if (held_)
            AdjustTokenPrivileges(token_.get(), FALSE, &previous_, sizeof previous_, nullptr,
                                  nullptr);
    }
    DebugPrivilege(const DebugPrivilege&) = delete;
    DebugPrivilege& operator=(const DebugPrivilege&) = delete;

    explicit operator bool() const { return held_; }

private:
    UniqueHandle token_;
    TOKEN_PRIVILEGES previous_{};
    bool held_ = false;
};

class WindowsProcessTable : public ProcessTable {
public:
    std::vector<ProcessEntry> snapshot() override {
        std::vector<ProcessEntry> entries;
        UniqueHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        if (!valid(snap))
            return entries;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snap.get(), &entry); more;
             more = Process32NextW(snap.get(), &entry)) {
            ProcessEntry listed{entry.th32ProcessID, entry.cntThreads, toUtf8(entry.szExeFile), 0};
            if (UniqueHandle process =
                    openProcess(PROCESS_QUERY_LIMITED_INFORMATION, entry.th32ProcessID)) {
                listed.startTime = creationTime(process.get());
                if (std::string path = imagePath(process.get()); !path.empty())
                    listed.exeFile = std::move(path);
            }
            entries.push_back(std::move(listed));
        }
        return entries;
    }

    std::string modulePath(std::uint32_t processId) override {
        UniqueHandle process = openProcess(PROCESS_QUERY_LIMITED_INFORMATION, processId);
        return process ? imagePath(process.get()) : std::string();
    }

    std::uint32_t priorityClass(std::uint32_t processId) override {
        UniqueHandle process = openProcess(PROCESS_QUERY_LIMITED_INFORMATION, processId);
        return process ? GetPriorityClass(process.get()) : 0;
    }

    bool setPriorityClass(std::uint32_t processId, std::uint64_t startTime,
                          std::uint32_t priorityClass) override {
        std::uint32_t error = 0;
        UniqueHandle process = openListed(processId, startTime, PROCESS_SET_INFORMATION, error);
        return process && SetPriorityClass(process.get(), priorityClass) &&
               GetPriorityClass(process.get()) == priorityClass;
    }

    std::uint64_t memoryUsage(std::uint32_t processId) override {
        UniqueHandle process =
            openProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ, processId);
        if (!process)
            process = openProcess(PROCESS_QUERY_LIMITED_INFORMATION, processId);
        PROCESS_MEMORY_COUNTERS counters{};
        if (!process || !GetProcessMemoryInfo(process.get(), &counters, sizeof counters))
            return 0;
        return counters.WorkingSetSize;
    }

    std::uint32_t terminate(std::uint32_t processId, std::uint64_t startTime) override {
        std::uint32_t error = 0;
        UniqueHandle process = openListed(processId, startTime, PROCESS_TERMINATE, error);
        if (!process)
            return error;
        return TerminateProcess(process.get(), 0) ? Ended : GetLastError();
    }

    bool terminateWithDebugPrivilege(std::uint32_t processId, std::uint64_t startTime) override {
        UniqueHandle process;
        std::uint32_t error = 0;
        {
            // Held only for the open: the handle keeps the right it was opened with.
            DebugPrivilege privilege;
            if (!privilege)
                return false;
            process = openListed(processId, startTime, PROCESS_TERMINATE, error);
        }
        return process && TerminateProcess(process.get(), 0);
    }

    std::string ownExecutablePath() override {
        wchar_t path[32768];
        const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
        return toUtf8(std::wstring_view(path, length));
    }

    // The executable holds its own icon; the desktop layer extracts it from there.
    std::string iconFor(const std::string& executable) override {
        return associatedIconFile(executable);
    }
};

} // namespace

std::unique_ptr<ProcessTable> makeWindowsProcessTable() {
    return std::make_unique<WindowsProcessTable>();
}

} // namespace brenvik::platform
