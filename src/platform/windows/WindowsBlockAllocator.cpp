#include "platform/BlockAllocator.h"
#include "platform/windows/WindowsServices.h"

#include <algorithm>
#include <cstdint>
#include <memory>

// Last: its macros would otherwise rewrite the declarations above.
#include <windows.h>

namespace brenvik::platform {

namespace {

// Windows commits what a block takes at once, so a wash that went on until the commit limit would
// make every other program's allocations fail, and one that took all physical memory would make
// the system page without end. A block is therefore refused when taking it would leave less than
// a safety reserve of either: the larger of 256 MiB and 2 % of the figure's total. The status is
// one cheap call, so it is read before every block.
constexpr std::uint64_t MinimumReserve = 256ull << 20;

std::uint64_t reserveFor(std::uint64_t total) {
    return std::max(MinimumReserve, total / 50);
}

bool leavesReserve(std::uint64_t available, std::uint64_t total) {
    return available >= reserveFor(total) + WashBlockSize;
}

class WindowsBlockAllocator : public BlockAllocator {
public:
    BlockGrant obtain() override {
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof status;
        if (!GlobalMemoryStatusEx(&status))
            return {nullptr, BlockRefusal::Failed};
        if (!leavesReserve(status.ullAvailPageFile, status.ullTotalPageFile) ||
            !leavesReserve(status.ullAvailPhys, status.ullTotalPhys))
            return {nullptr, BlockRefusal::Reserve};
        void* block =
            VirtualAlloc(nullptr, WashBlockSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (!block)
            return {nullptr, BlockRefusal::Failed};
        return {static_cast<std::byte*>(block), BlockRefusal::None};
    }

    bool release(std::byte* block) override {
        // Only a whole region that VirtualAlloc made can be released, so a foreign pointer fails.
        MEMORY_BASIC_INFORMATION region{};
        if (block == nullptr || VirtualQuery(block, &region, sizeof region) != sizeof region ||
            region.AllocationBase != block || region.State != MEM_COMMIT ||
            region.RegionSize != WashBlockSize)
            return false;
        return VirtualFree(block, 0, MEM_RELEASE) != 0;
    }
};

} // namespace

std::unique_ptr<BlockAllocator> makeWindowsBlockAllocator() {
    return std::make_unique<WindowsBlockAllocator>();
}

} // namespace brenvik::platform
