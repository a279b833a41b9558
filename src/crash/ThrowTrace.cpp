// The record of recent throws, shared by the systems' throw hooks (ThrowTracePosix.cpp,
// ThrowTraceWindows.cpp).

#include "crash/ThrowTrace.h"

#include "crash/StackTrace.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <typeinfo>

namespace brenvik::crash {

namespace {

constexpr int MaxFrames = 64;
constexpr std::size_t RecentThrows = 16;

struct ThrowRecord {
    const void* object = nullptr;
    const std::type_info* type = nullptr;
    int count = 0;
    std::array<void*, MaxFrames> frames{};
};

std::atomic<bool> recording{false};
std::mutex recentLock;
std::array<ThrowRecord, RecentThrows> recent;
std::size_t nextSlot = 0;

} // namespace

void enableThrowTraces(bool on) {
    if (on) {
        // The first stack walk loads the unwinder; do it here rather than inside a throw.
        captureFrames();
    }
    recording = on;
    if (!on) {
        // Throws from now on go unrecorded; old entries could be mistaken for them.
        const std::lock_guard guard(recentLock);
        recent.fill({});
    }
}

// Kept out of line so that the frames to leave out are always this one and the throw hook's.
[[gnu::noinline]] void recordThrow(const void* object, const std::type_info* type) {
    if (!recording)
        return;
    ThrowRecord taken;
    taken.object = object;
    taken.type = type;
    std::vector<void*> frames;
    try {
        frames = captureFrames(2); // less this function and the hook
    } catch (...) {
        return; // out of memory: the program's own exception goes on unrecorded
    }
    taken.count = static_cast<int>(std::min<std::size_t>(frames.size(), MaxFrames));
    std::copy_n(frames.begin(), taken.count, taken.frames.begin());
    const std::lock_guard guard(recentLock);
    recent[nextSlot] = taken;
    nextSlot = (nextSlot + 1) % RecentThrows;
}

std::vector<void*> throwTraceOf(const void* object, const std::type_info& type) {
    const std::lock_guard guard(recentLock);
    // Newest first: an address can be reused once an older exception has been freed.
    for (std::size_t age = 1; age <= RecentThrows; ++age) {
        const ThrowRecord& entry = recent[(nextSlot + RecentThrows - age) % RecentThrows];
        if (entry.object == object && entry.type != nullptr && *entry.type == type &&
            entry.count > 0)
            return std::vector<void*>(entry.frames.begin(), entry.frames.begin() + entry.count);
    }
    return {};
}

} // namespace brenvik::crash
