#pragma once

// Open files for the Linux services that work on descriptors (the file service, the process
// table): an owned descriptor and the one read loop.

#include <cstddef>
#include <string>
#include <string_view>
#include <unistd.h>

namespace brenvik::platform {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Reads `fd` from its start to its end into `text`, reusing its capacity; false (and `text`
// empty) on a read error or when it holds more than `limit` bytes.
bool readFromStart(int fd, std::string& text, std::size_t limit);

// Writes all of `text`; false on a write error.
bool writeFully(int fd, std::string_view text);

} // namespace brenvik::platform
