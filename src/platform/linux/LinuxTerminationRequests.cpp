// Termination signals over POSIX: a signal pipe, and a thread of our own that reads it and makes
// the call.

#include "platform/TerminationRequests.h"
#include "platform/linux/SignalPipe.h"

#include <cerrno>
#include <thread>

namespace brenvik::platform {

namespace {

constexpr unsigned char Stop = 0; // no signal has the number 0

} // namespace

struct TerminationRequests::Native {
    SignalPipe pipe{{SIGTERM, SIGINT, SIGHUP}, 0};
    std::thread watcher;
};

TerminationRequests::TerminationRequests(std::function<void(int)> requested)
    : native_(std::make_unique<Native>()) {
    if (!native_->pipe)
        return;
    native_->watcher =
        std::thread([fd = native_->pipe.readEnd(), requested = std::move(requested)] {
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
}

TerminationRequests::~TerminationRequests() {
    if (!native_->watcher.joinable())
        return;
    [[maybe_unused]] const auto written = ::write(native_->pipe.writeEnd(), &Stop, 1);
    native_->watcher.join();
}

} // namespace brenvik::platform
