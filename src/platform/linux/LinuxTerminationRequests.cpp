// Termination signals over POSIX: the handler only writes the signal's number to a pipe (about
// all a handler may do); a thread of our own reads it and makes the call.

#include "platform/TerminationRequests.h"
#include "platform/linux/PosixFile.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <thread>

namespace brenvik::platform {

namespace {

constexpr int Signals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr unsigned char Stop = 0; // no signal has the number 0

int requestFd = -1;

void onSignal(int signal) {
    const int savedErrno = errno;
    const auto code = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto written = ::write(requestFd, &code, 1);
    errno = savedErrno;
}

} // namespace

struct TerminationRequests::Native {
    UniqueFd readEnd;
    UniqueFd writeEnd;
    std::thread watcher;
};

TerminationRequests::TerminationRequests(std::function<void(int)> requested) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    native_ = std::make_unique<Native>();
    native_->readEnd.reset(fds[0]);
    native_->writeEnd.reset(fds[1]);
    requestFd = fds[1];
    native_->watcher = std::thread([fd = fds[0], requested = std::move(requested)] {
        unsigned char code = 0;
        while (true) {
            const ssize_t got = ::read(fd, &code, 1);
            if (got < 0 && errno == EINTR)
                continue;
            if (got != 1 || code == Stop)
                return;
            requested(code);
        }
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : Signals)
        ::sigaction(signal, &action, nullptr);
}

TerminationRequests::~TerminationRequests() {
    if (!native_)
        return;
    for (const int signal : Signals)
        std::signal(signal, SIG_DFL);
    [[maybe_unused]] const auto written = ::write(native_->writeEnd.get(), &Stop, 1);
    native_->watcher.join();
}

} // namespace brenvik::platform
