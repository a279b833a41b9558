#pragma once

// Requests to end the program from the system or the user (SIGTERM, SIGINT and SIGHUP on Linux),
// turned into calls, so that the program can save and close in its own order instead of dying.

#include <functional>
#include <memory>

namespace brenvik::platform {

class TerminationRequests {
public:
    // `requested` is called on a thread of the service's own, with the request's signal number,
    // once per request while the object lives; the default handling comes back when it goes.
    explicit TerminationRequests(std::function<void(int)> requested);
    ~TerminationRequests();
    TerminationRequests(const TerminationRequests&) = delete;
    TerminationRequests& operator=(const TerminationRequests&) = delete;

    struct Native;

private:
    std::unique_ptr<Native> native_;
};

} // namespace brenvik::platform
