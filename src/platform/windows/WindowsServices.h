#pragma once

// Factories of the Windows services; platform::makeWindowsPlatform() assembles them.

#include <memory>

namespace brenvik::platform {

class Registry;
class SystemStatus;
class ProcessTable;
class BlockAllocator;
class Processor;
class SpecialFolders;
class Shell;

std::unique_ptr<Registry> makeWindowsRegistry();
std::unique_ptr<SystemStatus> makeWindowsSystemStatus();
std::unique_ptr<ProcessTable> makeWindowsProcessTable();
std::unique_ptr<BlockAllocator> makeWindowsBlockAllocator();
std::unique_ptr<Processor> makeWindowsProcessor();
std::unique_ptr<SpecialFolders> makeWindowsSpecialFolders();
std::unique_ptr<Shell> makeWindowsShell();

} // namespace brenvik::platform
