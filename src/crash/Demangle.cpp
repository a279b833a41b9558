/*
 * Turns a compiler-mangled type or symbol name into readable C++ with the ABI demangler, falling
 * back to the name as given.
 */
#include "crash/StackTrace.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace brenvik::crash {

std::string demangle(const char* name) {
    if (name == nullptr)
        return {};
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    // Any nonzero status, such as a name that is not mangled, returns the input unchanged.
    return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

} // namespace brenvik::crash
