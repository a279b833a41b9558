/*
 * Builds the Windows Platform by filling each of its service slots with the instance that the
 * matching factory declared in WindowsServices.h returns.
 */
#include "platform/BlockAllocator.h"
#include "platform/Platform.h"
#include "platform/ProcessTable.h"
#include "platform/Processor.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/SpecialFolders.h"
#include "platform/SystemStatus.h"
#include "platform/windows/WindowsServices.h"

namespace brenvik::platform {

// The caller owns the returned Platform; no slot is left empty, since every factory used here
// creates a new object.
std::unique_ptr<Platform> makeWindowsPlatform() {
    auto platform = std::make_unique<Platform>();
    platform->registry = makeWindowsRegistry();
    platform->system = makeWindowsSystemStatus();
    platform->processes = makeWindowsProcessTable();
    platform->allocator = makeWindowsBlockAllocator();
    platform->processor = makeWindowsProcessor();
    platform->folders = makeWindowsSpecialFolders();
    platform->shell = makeWindowsShell();
    return platform;
}

} // namespace brenvik::platform
