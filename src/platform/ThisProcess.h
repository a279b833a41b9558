#pragma once

// Facts about the running process and its system for reports: ids and the kernel's own words.

#include <cstdint>
#include <string>

namespace brenvik::platform {

std::uint64_t thisProcessId();
std::uint64_t thisThreadId();
// The kernel's name, release, build and machine ("Linux 6.1.0-18-amd64 #1 SMP ... x86_64");
// empty when the system does not say.
std::string kernelDescription();

} // namespace brenvik::platform
