/*
 * Closing skips INVALID_HANDLE_VALUE; unique_ptr never calls the deleter on null.
 */
#include "platform/windows/UniqueHandle.h"

#include <windows.h>

namespace brenvik::platform {

void HandleCloser::operator()(void* handle) const {
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
}

bool valid(const UniqueHandle& handle) {
    return handle && handle.get() != INVALID_HANDLE_VALUE;
}

} // namespace brenvik::platform
