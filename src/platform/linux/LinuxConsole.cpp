// The console service over POSIX: isatty, and a pipe that the SIGINT handler writes to (writing
// to a pipe is about all a signal handler may do).

#include "platform/Console.h"
#include "platform/linux/PosixFile.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <system_error>

namespace brenvik::platform {

// isatty returns 1 only for a terminal; on any other descriptor it returns 0, so the comparison
// yields a plain true or false.
bool standardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

namespace {

// Write end of the live ConsoleEvents pipe, or -1 while none exists; atomic so that the signal
// handler can read it without a lock.
std::atomic<int> interruptFd{-1};

void onInterrupt(int) {
    // The handler's write may change errno under whatever code the signal interrupted, so errno is
    // put back before returning.
    const int savedErrno = errno;
    const char event = ConsoleEvents::Interrupt;
    if (const int fd = interruptFd.load(); fd >= 0) {
        [[maybe_unused]] const auto written = ::write(fd, &event, 1);
    }
    errno = savedErrno;
}

} // namespace

struct ConsoleEvents::Native {
    UniqueFd readEnd;
    UniqueFd writeEnd;
    struct sigaction previous {};
};

ConsoleEvents::ConsoleEvents() : native_(std::make_unique<Native>()) {
    int fds[2];
    // Both ends are non-blocking: with the pipe full, the handler's byte is dropped rather than
    // the handler blocking, and wait's read loop stops once the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    native_->readEnd.reset(fds[0]);
    native_->writeEnd.reset(fds[1]);
    interruptFd.store(fds[1]);
    struct sigaction action {};
    action.sa_handler = &onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &native_->previous);
}

ConsoleEvents::~ConsoleEvents() {
    ::sigaction(SIGINT, &native_->previous, nullptr);
    interruptFd.store(-1);
}

void ConsoleEvents::post(char event) {
    [[maybe_unused]] const auto written = ::write(native_->writeEnd.get(), &event, 1);
}

// Sleeps in poll for up to the timeout, then drains every queued byte in one string; the result is
// empty when the timeout passed with nothing posted.
std::string ConsoleEvents::wait(std::chrono::milliseconds timeout) {
    pollfd ready{native_->readEnd.get(), POLLIN, 0};
    ::poll(&ready, 1, static_cast<int>(timeout.count()));
    std::string events;
    char buffer[64];
    for (ssize_t got; (got = ::read(native_->readEnd.get(), buffer, sizeof buffer)) > 0;)
        events.append(buffer, static_cast<std::size_t>(got));
    return events;
}

} // namespace brenvik::platform
