#pragma once

// An owned handle of the system, closed when it goes out of scope. The handle is kept as the
// void* it is, so that this header needs no system header.

#include <memory>

namespace brenvik::platform {

struct HandleCloser {
    void operator()(void* handle) const;
};
// Null and INVALID_HANDLE_VALUE both mean "no handle": test with valid().
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

bool valid(const UniqueHandle& handle);

} // namespace brenvik::platform
