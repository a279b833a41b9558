#pragma once

// Factories of the Linux services; platform::makeLinuxPlatform() assembles them.

#include "platform/Platform.h"

namespace brenvik::platform {

std::unique_ptr<Registry> makeLinuxRegistry();
std::unique_ptr<SystemStatus> makeLinuxSystemStatus();
std::unique_ptr<ProcessTable> makeLinuxProcessTable();
std::unique_ptr<BlockAllocator> makeLinuxBlockAllocator();
std::unique_ptr<Processor> makeLinuxProcessor();
std::unique_ptr<SpecialFolders> makeLinuxSpecialFolders();
std::unique_ptr<Shell> makeLinuxShell();

} // namespace brenvik::platform
