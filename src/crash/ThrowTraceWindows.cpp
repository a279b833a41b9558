// The C++ runtime is linked into each Windows program, so its __cxa_throw cannot be replaced by a
// definition of the same name: the linker sends every call to this one instead (--wrap, set where
// the core is linked), which records the throw and goes on to the runtime's own.

#include "crash/ThrowTrace.h"

#include <typeinfo>

extern "C" [[noreturn]] void __real___cxa_throw(void* object, std::type_info* type,
                                                void (*destroy)(void*));

extern "C" [[noreturn]] void __wrap___cxa_throw(void* object, std::type_info* type,
                                                void (*destroy)(void*)) {
    brenvik::crash::recordThrow(object, type);
    __real___cxa_throw(object, type, destroy);
}
