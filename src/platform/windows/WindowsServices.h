/*
 * Declares one factory per service; each call creates a new instance that the caller owns.
 */
#pragma once

// Factories of the Windows services; platform::makeWindowsPlatform() assembles them.

#include "platform/Platform.h"

namespace brenvik::platform {

std::unique_ptr<Registry> makeWindowsRegistry();
std::unique_ptr<SystemStatus> makeWindowsSystemStatus();
std::unique_ptr<ProcessTable> makeWindowsProcessTable();
std::unique_ptr<BlockAllocator> makeWindowsBlockAllocator();
std::unique_ptr<Processor> makeWindowsProcessor();
std::unique_ptr<SpecialFolders> makeWindowsSpecialFolders();
std::unique_ptr<Shell> makeWindowsShell();

} // namespace brenvik::platform
