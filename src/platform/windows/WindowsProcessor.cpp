/*
 * Implements Processor for Windows. CPUID and the time-stamp counter come from compiler
 * intrinsics, while the performance counter and the current thread's priority come from system
 * calls. No state is kept between calls, and the factory at the end hands out a fresh instance
 * each time.
 */
#include "platform/Processor.h"
#include "platform/windows/WindowsServices.h"

#include <cpuid.h>
#include <memory>
#include <x86intrin.h>

// Last: its macros would otherwise rewrite the declarations above.
#include <windows.h>

namespace brenvik::platform {

namespace {

// Thread priorities are the system's THREAD_PRIORITY_* levels: higher is more urgent.
class WindowsProcessor : public Processor {
public:
    // __get_cpuid_max answers 0 when the CPUID instruction is unavailable, so any other answer
    // means cpuid() may be used.
    bool hasCpuid() override { return __get_cpuid_max(0, nullptr) != 0; }

    CpuidRegisters cpuid(std::uint32_t leaf, std::uint32_t subleaf) override {
        CpuidRegisters registers;
        // The leaf is not checked against the maximum that hasCpuid sees, so callers pick only
        // leaves that the processor supports.
        __cpuid_count(leaf, subleaf, registers.eax, registers.ebx, registers.ecx, registers.edx);
        return registers;
    }

    std::uint64_t timeStampCounter() override { return __rdtsc(); }

    // 0 reports failure, since a frequency the system does report is never 0.
    std::int64_t performanceFrequency() override {
        LARGE_INTEGER frequency{};
        return QueryPerformanceFrequency(&frequency) ? frequency.QuadPart : 0;
    }

    std::int64_t performanceCounter() override {
        LARGE_INTEGER counter{};
        return QueryPerformanceCounter(&counter) ? counter.QuadPart : 0;
    }

    std::optional<int> threadPriority() override {
        const int priority = GetThreadPriority(GetCurrentThread());
        // GetThreadPriority signals failure with THREAD_PRIORITY_ERROR_RETURN rather than an error
        // code, so that value becomes nullopt.
        if (priority == THREAD_PRIORITY_ERROR_RETURN)
            return std::nullopt;
        return priority;
    }

    bool setThreadPriority(int priority) override {
        return SetThreadPriority(GetCurrentThread(), priority) != 0;
    }

    // This is the level to pass to setThreadPriority for the most urgent scheduling the system
    // offers.
    int timeCriticalPriority() override { return THREAD_PRIORITY_TIME_CRITICAL; }
};

} // namespace

std::unique_ptr<Processor> makeWindowsProcessor() {
    return std::make_unique<WindowsProcessor>();
}

} // namespace brenvik::platform
