// The console service over POSIX: isatty, and SIGINT through a signal pipe that the posted events
// share.

#include "platform/Console.h"
#include "platform/linux/SignalPipe.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <system_error>

namespace brenvik::platform {

bool standardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

struct ConsoleEvents::Native {
    SignalPipe pipe{{SIGINT}, O_NONBLOCK};
};

ConsoleEvents::ConsoleEvents() : native_(std::make_unique<Native>()) {
    if (!native_->pipe)
        throw std::system_error(errno, std::generic_category(), "pipe");
}

ConsoleEvents::~ConsoleEvents() = default;

void ConsoleEvents::post(char event) {
    [[maybe_unused]] const auto written = ::write(native_->pipe.writeEnd(), &event, 1);
}

std::string ConsoleEvents::wait(std::chrono::milliseconds timeout) {
    pollfd ready{native_->pipe.readEnd(), POLLIN, 0};
    ::poll(&ready, 1, static_cast<int>(timeout.count()));
    std::string events;
    char buffer[64];
    for (ssize_t got; (got = ::read(native_->pipe.readEnd(), buffer, sizeof buffer)) > 0;)
        events.append(buffer, static_cast<std::size_t>(got));
    // The signal arrives as its number.
    std::replace(events.begin(), events.end(), static_cast<char>(SIGINT), Interrupt);
    return events;
}

} // namespace brenvik::platform
