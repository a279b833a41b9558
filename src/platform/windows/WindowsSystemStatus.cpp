/*
 * Answers the platform's system-status queries on Windows: memory and paging-file figures, the
 * tick count, the OS version record, per-processor times, the processor count and the program's
 * own path. One class in an anonymous namespace implements SystemStatus, and
 * makeWindowsSystemStatus is the only way to reach it. The version and the processor times come
 * from ntdll routines found by name at run time, with GetVersionExW as the fallback for the
 * version. The file version of kernel32.dll is read only on the Windows 9x platform. Apart from
 * the cached NtQuerySystemInformation pointer, no state is kept between calls.
 */
#include "platform/SystemStatus.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsServices.h"

#include <memory>

// Last, and <windows.h> first: its macros would otherwise rewrite the declarations above,
// and the other system headers need its types.
// clang-format off
#include <windows.h>
#include <winternl.h>
// clang-format on

namespace brenvik::platform {

namespace {

// SystemProcessorPerformanceInformation (class 8): one record per processor.
struct ProcessorPerformance {
    LARGE_INTEGER idleTime;
    LARGE_INTEGER kernelTime;
    LARGE_INTEGER userTime;
    // These fields are kept only so the record has the size the system writes; processorTimes
    // divides the returned byte count by this size.
    LARGE_INTEGER reserved1[2];
    ULONG reserved2;
};
// Passed as the information class to NtQuerySystemInformation in processorTimes.
constexpr ULONG ProcessorPerformanceClass = 8;

using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
using GetVersionRecord = LONG(WINAPI*)(OSVERSIONINFOEXW*);

// ntdll's functions are not part of the documented import libraries: looked up at run time.
template <typename Function> Function ntdllFunction(const char* name) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // A null answer from either GetModuleHandleW or GetProcAddress yields nullptr, which every
    // caller tests before calling.
    return ntdll ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)))
                 : nullptr;
}

// The product version of the loaded kernel32.dll (major in the high word, minor in the low);
// 0 when it cannot be read.
std::uint32_t kernelProductVersion() {
    wchar_t path[MAX_PATH];
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel || GetModuleFileNameW(kernel, path, MAX_PATH) == 0)
        return 0;
    DWORD ignored = 0;
    // The size of the version resource, or 0 when the file carries none, which ends the lookup.
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    if (size == 0)
        return 0;
    std::unique_ptr<BYTE[]> block(new BYTE[size]);
    if (!GetFileVersionInfoW(path, 0, size, block.get()))
        return 0;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block "\\" holds the VS_FIXEDFILEINFO; an answer of any other length is treated as
    // unreadable.
    if (!VerQueryValueW(block.get(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        length != sizeof(VS_FIXEDFILEINFO))
        return 0;
    // The most significant half of the product version: version 4.10 reads as 0x0004000A.
    return fixed->dwProductVersionMS;
}

class WindowsSystemStatus : public SystemStatus {
public:
    MemoryStatus memoryStatus() override {
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        // A failed query returns a default-constructed MemoryStatus.
        if (!GlobalMemoryStatusEx(&status))
            return {};
        MemoryStatus memory;
        memory.totalPhys = status.ullTotalPhys;
        memory.availPhys = status.ullAvailPhys;
        memory.totalPageFile = status.ullTotalPageFile;
        memory.availPageFile = status.ullAvailPageFile;
        memory.freePhys = status.ullAvailPhys;
        // What the commit limit holds beyond physical memory is the paging files.
        memory.swapTotal = status.ullTotalPageFile > status.ullTotalPhys
                               ? status.ullTotalPageFile - status.ullTotalPhys
                               : 0;
        // swapFree is clamped to swapTotal: with 8 GiB physical and a 12 GiB commit limit,
        // swapTotal is 4 GiB, and 6 GiB of available commit is reported as 4 GiB.
        memory.swapFree = std::min<std::uint64_t>(memory.swapTotal, status.ullAvailPageFile);
        return memory;
    }

    // Milliseconds since boot, as a 64-bit count that does not wrap the way the 32-bit tick count
    // does.
    std::uint64_t tickCount() override { return GetTickCount64(); }

    OsVersionRecord versionRecord() override {
        // RtlGetVersion answers the true version; GetVersionExW answers what the program's
        // manifest declares support for.
        OSVERSIONINFOEXW info{};
        // The size of the extended structure tells the routine to fill the service-pack, suite and
        // product-type fields too.
        info.dwOSVersionInfoSize = sizeof info;
        bool read = false;
        if (auto getVersion = ntdllFunction<GetVersionRecord>("RtlGetVersion"))
            read = getVersion(&info) == 0;
        if (!read) {
            info.dwOSVersionInfoSize = sizeof info;
            // The same extended structure is passed, cast to the base type that GetVersionExW
            // declares; its size field still marks it as extended.
            read = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info));
        }
        OsVersionRecord record;
        // When neither call succeeds, the record keeps all of its default values.
        if (!read)
            return record;
        record.platformId = info.dwPlatformId;
        record.majorVersion = info.dwMajorVersion;
        record.minorVersion = info.dwMinorVersion;
        // On the 9x platform only the low 16 bits are kept as the build: 0x040A0B6E gives 0x0B6E,
        // that is 2926.
        record.buildNumber = info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS
                                 ? info.dwBuildNumber & 0xFFFF
                                 : info.dwBuildNumber;
        record.csdVersion = toUtf8(info.szCSDVersion);
        record.extended = true;
        record.servicePackMajor = info.wServicePackMajor;
        record.servicePackMinor = info.wServicePackMinor;
        record.suiteMask = info.wSuiteMask;
        record.productType = info.wProductType;
        // The kernel's file version is read only for the 9x platform and stays at its default
        // otherwise.
        if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
            record.kernelVersion = kernelProductVersion();
        // Nonzero only when the system reports itself as an R2 release.
        record.serverR2 = GetSystemMetrics(SM_SERVERR2);
        SYSTEM_INFO system{};
        // GetNativeSystemInfo gives the machine's own architecture, even to a 32-bit program
        // running under WOW64.
        GetNativeSystemInfo(&system);
        record.nativeArchitecture = system.wProcessorArchitecture;
        return record;
    }

    std::vector<ProcessorTimes> processorTimes() override {
        // Looked up once, on the first call, and kept for the rest of the process.
        static const auto query = ntdllFunction<QuerySystemInformation>("NtQuerySystemInformation");
        const std::uint32_t count = processorCount();
        // A missing routine or a zero processor count gives an empty list.
        if (!query || count == 0)
            return {};
        std::vector<ProcessorPerformance> records(count);
        ULONG returned = 0;
        // The buffer is sized for processorCount records; any non-zero status, a too-small buffer
        // included, gives an empty list.
        if (query(ProcessorPerformanceClass, records.data(),
                  static_cast<ULONG>(records.size() * sizeof(ProcessorPerformance)),
                  &returned) != 0)
            return {};
        // Only the records the system wrote are kept: 2 records' worth of returned bytes out of a
        // 4-record buffer resizes the vector to 2.
        records.resize(returned / sizeof(ProcessorPerformance));
        std::vector<ProcessorTimes> times;
        times.reserve(records.size());
        for (const ProcessorPerformance& record : records)
            times.push_back(
                {record.idleTime.QuadPart, record.kernelTime.QuadPart, record.userTime.QuadPart});
        return times;
    }

    std::uint32_t processorCount() override {
        SYSTEM_INFO system{};
        GetSystemInfo(&system);
        return system.dwNumberOfProcessors;
    }

    std::filesystem::path programPath() override {
        std::wstring path(MAX_PATH, L'\0');
        while (true) {
            const DWORD length =
                GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
            // A failure yields an empty path.
            if (length == 0)
                return {};
            // A truncated name returns the full buffer size, so a length equal to the size means
            // grow and retry: 260, then 520, then 1040, until the name fits with room to spare.
            if (length < path.size()) {
                path.resize(length);
                return path;
            }
            path.resize(path.size() * 2);
        }
    }
};

} // namespace

// Each call returns a new, caller-owned instance.
std::unique_ptr<SystemStatus> makeWindowsSystemStatus() {
    return std::make_unique<WindowsSystemStatus>();
}

} // namespace brenvik::platform
