/*
 * Reports the calling process and thread identifiers, and a one-line kernel description built from
 * RtlGetVersion and the native architecture, such as "Windows NT 10.0 build 19045 x86_64".
 */
#include "platform/ThisProcess.h"

#include <cstdio>
#include <windows.h>

namespace brenvik::platform {

std::uint64_t thisProcessId() {
    return GetCurrentProcessId();
}

std::uint64_t thisThreadId() {
    return GetCurrentThreadId();
}

std::string kernelDescription() {
    // GetVersionEx reports what the program's manifest claims; the kernel's own routine does not.
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // A missing ntdll or a missing export leaves getVersion null.
    const auto getVersion = ntdll != nullptr ? reinterpret_cast<GetVersion>(reinterpret_cast<void*>(
                                                   GetProcAddress(ntdll, "RtlGetVersion")))
                                             : nullptr;
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    // A missing routine or a non-zero status gives an empty description.
    if (getVersion == nullptr || getVersion(&version) != 0)
        return {};
    SYSTEM_INFO system{};
    GetNativeSystemInfo(&system);
    // Every architecture other than AMD64 and ARM64 is named "x86".
    const char* machine = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? "x86_64"
                          : system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64
                              ? "aarch64"
                              : "x86";
    char text[128];
    // snprintf stops at 127 characters and always ends the text with a NUL.
    std::snprintf(text, sizeof text, "Windows NT %lu.%lu build %lu %s", version.dwMajorVersion,
                  version.dwMinorVersion, version.dwBuildNumber, machine);
    return text;
}

} // namespace brenvik::platform
