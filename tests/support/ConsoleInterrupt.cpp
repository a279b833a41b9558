#include "support/ConsoleInterrupt.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace brenvik::test {

#ifdef _WIN32

void pressCtrlC() {
    // Every process on this console gets the event. A program started with pipes for its output
    // (as under ctest) may hold a console that takes no events: it gets a new one of its own.
    if (GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        return;
    FreeConsole();
    if (AllocConsole())
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
}

bool ctrlCEndsTheProgram() {
    return true;
}

#else

void pressCtrlC() {
    std::raise(SIGINT);
}

bool ctrlCEndsTheProgram() {
    struct sigaction now {};
    ::sigaction(SIGINT, nullptr, &now);
    return now.sa_handler == SIG_DFL;
}

#endif

} // namespace brenvik::test
