// Installs the fatal-fault handlers, then ends by the fault named on the command line.

#include "crash/FatalSignals.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

// Read through a volatile so that the compiler cannot see the null pointer and drop the store.
int* volatile nowhere = nullptr;
// Both operands unknown: 1 / x alone compiles to a comparison that never traps.
volatile int one = 1;
volatile int zero = 0;

[[gnu::noinline]] void writeThroughNullPointer() {
    *nowhere = 1;
}

[[gnu::noinline]] int divideByZero() {
    return one / zero;
}

// Each call takes a page of stack and uses it, so that no call can be turned into a loop.
[[gnu::noinline]] int recurseForever(int depth) {
    volatile char page[4096];
    page[depth % sizeof page] = static_cast<char>(depth);
    return one != 0 ? recurseForever(depth + 1) + page[0] : 0;
}

} // namespace

int main(int argc, char** argv) {
#ifndef _WIN32
    // A core dump would only slow the tests down.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#endif
    if (argc != 2 || !brenvik::crash::installFatalSignalHandlers()) {
        std::fputs("usage: crash_child segv|abort|fpe|divide|overflow (reports folder must be "
                   "writable)\n",
                   stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "segv") == 0)
        writeThroughNullPointer();
    else if (std::strcmp(argv[1], "abort") == 0)
        std::abort();
    else if (std::strcmp(argv[1], "fpe") == 0)
        std::raise(SIGFPE);
    else if (std::strcmp(argv[1], "divide") == 0)
        return divideByZero();
    else if (std::strcmp(argv[1], "overflow") == 0)
        return recurseForever(0);
    return 3;
}
