/*
 * One handler writes each signal's number as a byte to the pipe whose write end sits in a
 * process-wide atomic. The newest pipe therefore gets every signal, and destruction restores the
 * earlier handlers.
 */
#include "platform/linux/SignalPipe.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>

namespace brenvik::platform {

namespace {

std::atomic<int> signalFd{-1};

void onSignal(int signal) {
    // The write can change errno, which the interrupted code must not see.
    const int savedErrno = errno;
    const auto code = static_cast<unsigned char>(signal);
    if (const int fd = signalFd.load(); fd >= 0) {
        [[maybe_unused]] const auto written = ::write(fd, &code, 1);
    }
    errno = savedErrno;
}

} // namespace

SignalPipe::SignalPipe(std::initializer_list<int> signals, int pipeFlags) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | pipeFlags) != 0)
        return;
    readEnd_.reset(fds[0]);
    writeEnd_.reset(fds[1]);
    // Published before any handler is installed, so the first signal already finds a pipe.
    signalFd.store(fds[1]);
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume rather than failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : signals) {
        previous_.emplace_back(signal, Action{});
        ::sigaction(signal, &action, &previous_.back().second);
    }
}

SignalPipe::~SignalPipe() {
    for (const auto& [signal, previous] : previous_)
        ::sigaction(signal, &previous, nullptr);
    // Cleared before the members close the pipe's descriptors, so a late signal writes nowhere.
    signalFd.store(-1);
}

} // namespace brenvik::platform
