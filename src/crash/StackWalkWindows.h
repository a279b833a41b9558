#pragma once

// DbgHelp for the fault handler: its symbol handler is made ready before a fault, and the
// faulting thread's stack is walked from the context the system recorded.

#include <vector>

namespace brenvik::crash {

// Loads DbgHelp's symbol handler for this process, once; later calls are cheap.
void prepareSymbols();

// The frames of the thread whose registers `context` (a CONTEXT) holds, innermost first.
std::vector<void*> walkStack(const void* context);

} // namespace brenvik::crash
