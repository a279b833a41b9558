#pragma once

// Signals turned into bytes on a pipe: the handler writes the signal's number to the write end,
// about all a signal handler may do, and the program reads them where it likes. One pipe at a
// time receives the signals of a process.

#include "platform/linux/PosixFile.h"

#include <csignal>
#include <initializer_list>
#include <vector>

namespace brenvik::platform {

class SignalPipe {
public:
    // `pipeFlags` go to pipe2 (O_NONBLOCK for a reader that polls). False (`!*this`) when no
    // pipe could be made; the signals keep their handling then.
    SignalPipe(std::initializer_list<int> signals, int pipeFlags);
    // The signals get back the handling they had before.
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    explicit operator bool() const { return static_cast<bool>(readEnd_); }
    int readEnd() const { return readEnd_.get(); }
    int writeEnd() const { return writeEnd_.get(); }

private:
    using Action = struct sigaction;
    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    std::vector<std::pair<int, Action>> previous_;
};

} // namespace brenvik::platform
