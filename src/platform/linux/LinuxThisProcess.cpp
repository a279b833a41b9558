/*
 * Reports the kernel ids of this process and of the calling thread, and a one-line kernel
 * description made from uname's fields joined by single spaces.
 */
#include "platform/ThisProcess.h"

#include <sys/utsname.h>
#include <unistd.h>

namespace brenvik::platform {

std::uint64_t thisProcessId() {
    return static_cast<std::uint64_t>(::getpid());
}

std::uint64_t thisThreadId() {
    return static_cast<std::uint64_t>(::gettid());
}

std::string kernelDescription() {
    utsname names{};
    if (::uname(&names) != 0)
        return {};
    return std::string(names.sysname) + ' ' + names.release + ' ' + names.version + ' ' +
           names.machine;
}

} // namespace brenvik::platform
