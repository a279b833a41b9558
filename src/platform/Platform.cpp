/*
 * Decides which Platform the program's services come from. A pointer set by ScopedPlatform wins;
 * otherwise current() returns a function-local static, built by the system's factory on the first
 * call that finds nothing installed. ScopedPlatform saves the pointer it replaces and puts it back
 * on destruction, so nested scopes must end in reverse order.
 */
#include "platform/Platform.h"

#include "platform/BlockAllocator.h"
#include "platform/ProcessTable.h"
#include "platform/Processor.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/SpecialFolders.h"
#include "platform/SystemStatus.h"
#ifndef _WIN32
#include "platform/linux/LinuxServices.h"
#endif

namespace brenvik::platform {

Platform::Platform() = default;
Platform::~Platform() = default;

namespace {

// Not owned. It points at a Platform owned by whoever built the ScopedPlatform; nullptr means
// nothing is installed.
Platform* installed = nullptr;

Platform& systemPlatform() {
#ifdef _WIN32
    static std::unique_ptr<Platform> platform = makeWindowsPlatform();
#else
    static std::unique_ptr<Platform> platform = makeLinuxPlatform();
#endif
    return *platform;
}

} // namespace

Platform& current() {
    if (installed)
        return *installed;
    return systemPlatform();
}

#ifndef _WIN32
std::unique_ptr<Platform> makeLinuxPlatform() {
    auto platform = std::make_unique<Platform>();
    platform->registry = makeLinuxRegistry();
    platform->system = makeLinuxSystemStatus();
    platform->processes = makeLinuxProcessTable();
    platform->allocator = makeLinuxBlockAllocator();
    platform->processor = makeLinuxProcessor();
    platform->folders = makeLinuxSpecialFolders();
    platform->shell = makeLinuxShell();
    return platform;
}
#endif

ScopedPlatform::ScopedPlatform(Platform& platform) : previous_(installed) {
    installed = &platform;
}

ScopedPlatform::~ScopedPlatform() {
    installed = previous_;
}

} // namespace brenvik::platform
