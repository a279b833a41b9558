// Every C++ throw of the program passes through the runtime's __cxa_throw: this definition comes
// first, records the throw, then calls the runtime's own (found once) with the same arguments.

#include "crash/ThrowTrace.h"

#include <cstdlib>
#include <dlfcn.h>
#include <typeinfo>

extern "C" [[noreturn]] void __cxa_throw(void* object, std::type_info* type,
                                         void (*destroy)(void*)) {
    using Throw = void (*)(void*, std::type_info*, void (*)(void*));
    static const Throw runtimeThrow = reinterpret_cast<Throw>(dlsym(RTLD_NEXT, "__cxa_throw"));
    if (runtimeThrow == nullptr)
        std::abort();
    brenvik::crash::recordThrow(object, type);
    runtimeThrow(object, type, destroy);
    __builtin_unreachable();
}
