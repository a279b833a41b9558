// Windows programs throw through the C++ runtime's DLL, whose throw no program-side definition
// replaces; no throw is recorded, and reports show the stack where the exception was handled.

#include "crash/ThrowTrace.h"

namespace brenvik::crash {

void enableThrowTraces(bool) {}

std::vector<void*> throwTraceOf(const void*, const std::type_info&) {
    return {};
}

} // namespace brenvik::crash
