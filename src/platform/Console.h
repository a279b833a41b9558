#pragma once

// What a command-line program needs of its console: whether standard error is a terminal, and
// Ctrl+C turned into an event that a waiting thread handles (a wash must still give its blocks
// back) instead of the end of the process.

#include <chrono>
#include <memory>
#include <string>

namespace brenvik::platform {

// Standard error is a terminal, so a progress line rewritten in place shows right there.
bool standardErrorIsTerminal();

// Events for one waiting thread: each is one character, posted by any thread; while an object
// lives, Ctrl+C posts Interrupt instead of ending the process.
class ConsoleEvents {
public:
    static constexpr char Interrupt = 'i';

    ConsoleEvents(); // throws std::system_error when the events cannot be set up
    ~ConsoleEvents();
    ConsoleEvents(const ConsoleEvents&) = delete;
    ConsoleEvents& operator=(const ConsoleEvents&) = delete;

    void post(char event);
    // Waits up to `timeout` (forever when negative) and returns the events that came, in order.
    std::string wait(std::chrono::milliseconds timeout);

    struct Native;

private:
    std::unique_ptr<Native> native_;
};

} // namespace brenvik::platform
