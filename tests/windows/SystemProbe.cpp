// The system's own answers, for the end-to-end cases to hold brenvikctl.exe's output against:
//   memory            GlobalMemoryStatusEx: total and available physical memory, commit limit
//   priority PID      GetPriorityClass of another process, in hex
//   spawn             starts a child that waits (to be listed, reprioritised and ended); its PID

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <windows.h>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "memory") == 0) {
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        if (!GlobalMemoryStatusEx(&status))
            return 1;
        std::printf("%llu %llu %llu\n", status.ullTotalPhys, status.ullAvailPhys,
                    status.ullTotalPageFile);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "priority") == 0) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                     static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
        if (!process)
            return 1;
        std::printf("0x%lx\n", GetPriorityClass(process));
        CloseHandle(process);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "spawn") == 0) {
        wchar_t command[] = L"ping.exe -n 600 127.0.0.1";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE,
                            CREATE_NO_WINDOW | DETACHED_PROCESS, nullptr, nullptr, &startup, &info))
            return 1;
        std::printf("%lu\n", info.dwProcessId);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        return 0;
    }
    std::fprintf(stderr, "usage: system_probe memory | priority PID | spawn\n");
    return 2;
}
