/*
 * Tests for GetNTCPUUsage, IsWindowsNT and Get9xCPUUsage on a faked platform. Each NT case writes
 * the previous idle, kernel and user totals into the globals PrevIdleTime, PrevKernelTime and
 * PrevUserTime, loads per-processor counters into the fake system, and compares the returned
 * percentage. The same globals are read back to see what a call stored. The failure tests fix an
 * order: a zero interval throws after the globals change, while an overflow throws before they
 * change. Get9xCPUUsage reads a value through a provider mounted in the fake registry.
 */
#include "common/FileUtils.h"
#include "fakes/FakePlatform.h"
#include "platform/Registry.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace brenvik {
namespace {

using platform::ProcessorTimes;

class NTCPUUsage : public ::testing::Test {
protected:
    // With NT reported and previous times at zero, a case with no earlier sample measures from
    // system start.
    void SetUp() override {
        fake->fakeSystem().version.platformId = platform::VER_PLATFORM_WIN32_NT;
        setPrevious({0, 0, 0});
    }
    static void setPrevious(const ProcessorTimes& times) {
        PrevIdleTime = times.idle;
        PrevKernelTime = times.kernel;
        PrevUserTime = times.user;
    }
    static ProcessorTimes previous() { return {PrevIdleTime, PrevKernelTime, PrevUserTime}; }
    void setCounters(std::vector<ProcessorTimes> times) {
        fake->fakeSystem().times = std::move(times);
    }

    test::FakePlatformScope fake;
};

struct LoadCase {
    const char* what;
    ProcessorTimes before;
    std::vector<ProcessorTimes> now;
    std::int32_t load;
};

TEST_F(NTCPUUsage, LoadBetweenTwoSamples) {
    // Kernel time includes idle time, as the counters report it.
    const LoadCase cases[] = {
        {"quarter busy", {1000, 5000, 3000}, {{7'501'000, 8'005'000, 2'003'000}}, 25},
        {"truncates toward zero", {0, 10, 10}, {{1, 12, 11}}, 66},
        {"all idle", {100, 200, 0}, {{150, 250, 0}}, 0},
        {"all busy", {100, 200, 0}, {{100, 250, 50}}, 100},
        {"first sample: average since the system started", {0, 0, 0}, {{750, 900, 100}}, 25},
        // Every processor counts: one busy and one idle processor make half the machine busy.
        {"two processors summed", {0, 0, 0}, {{0, 500, 500}, {1000, 1000, 0}}, 50},
    };
    // Each case sets its own previous times, so a stored result from the case before cannot leak
    // in.
    for (const auto& c : cases) {
        setPrevious(c.before);
        setCounters(c.now);
        EXPECT_EQ(GetNTCPUUsage(), c.load) << c.what;
    }
}

// The two processors sum to idle 30, kernel 70 and user 12. Next, each adds 25 idle and 50 kernel:
// 100 total, 50 busy, 50 percent.
TEST_F(NTCPUUsage, KeepsTheSummedTimesForTheNextCall) {
    setCounters({{10, 30, 5}, {20, 40, 7}});
    GetNTCPUUsage();
    EXPECT_EQ(PrevIdleTime, 30);
    EXPECT_EQ(PrevKernelTime, 70);
    EXPECT_EQ(PrevUserTime, 12);
    setCounters({{10 + 25, 30 + 50, 5}, {20 + 25, 40 + 50, 7}});
    EXPECT_EQ(GetNTCPUUsage(), 50);
}

// Idle moved while kernel plus user did not, so the interval is zero and the load cannot be
// divided out.
TEST_F(NTCPUUsage, NoTimePassedFailsAfterUpdatingThePreviousTimes) {
    setPrevious({5, 10, 10});
    setCounters({{7, 10, 10}});
    EXPECT_THROW(GetNTCPUUsage(), std::domain_error);
    EXPECT_EQ(previous().idle, 7);
}

// A kernel difference of max - (-10) exceeds 64 bits. The stored kernel time stays at -10.
TEST_F(NTCPUUsage, OverflowFailsBeforeUpdatingThePreviousTimes) {
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    setPrevious({0, -10, 0});
    setCounters({{0, max, 0}});
    EXPECT_THROW(GetNTCPUUsage(), std::overflow_error);
    EXPECT_EQ(previous().kernel, -10);

    // Busy time times 100 no longer fits 64 bits.
    setPrevious({0, 0, 0});
    // max / 50 busy, times 100, is about twice the 64-bit limit.
    setCounters({{0, max / 50, 0}});
    EXPECT_THROW(GetNTCPUUsage(), std::overflow_error);

    // Counters whose sum over the processors overflows.
    setPrevious({0, 0, 0});
    setCounters({{0, max, 0}, {0, max, 0}});
    EXPECT_THROW(GetNTCPUUsage(), std::overflow_error);
}

// Busy is 1 + 2,000,000,000 over a total of 1, so 100 times that ratio is far outside 32 bits.
TEST_F(NTCPUUsage, ResultOutside32BitsFails) {
    // Idle went back by far more than the busy time grew.
    setPrevious({2'000'000'000, 0, 0});
    setCounters({{0, 1, 0}});
    EXPECT_THROW(GetNTCPUUsage(), std::range_error);
}

TEST_F(NTCPUUsage, UnreadableCountersFail) {
    // An empty counter list stands for counters that could not be read.
    setCounters({});
    EXPECT_THROW(GetNTCPUUsage(), std::runtime_error);
}

// Only the NT identifier counts. The older Windows identifier and Linux both give false.
TEST(IsWindowsNT, FollowsThePlatformIdentifier) {
    test::FakePlatformScope fake;
    fake->fakeSystem().version.platformId = platform::VER_PLATFORM_WIN32_NT;
    EXPECT_TRUE(IsWindowsNT());
    fake->fakeSystem().version.platformId = platform::VER_PLATFORM_WIN32_WINDOWS;
    EXPECT_FALSE(IsWindowsNT());
    fake->fakeSystem().version.platformId = platform::VER_PLATFORM_LINUX;
    EXPECT_FALSE(IsWindowsNT());
}

// A provider that answers whatever the test puts in it.
class StoredValue : public platform::KeyProvider {
public:
    std::optional<platform::RegValue> stored;
    // The provider answers one value name, and any other name gets nothing.
    std::vector<std::string> valueNames() override { return {"KERNEL\\CPUUsage"}; }
    std::optional<platform::RegValue> value(std::string_view name) override {
        if (name != "KERNEL\\CPUUsage")
            return std::nullopt;
        return stored;
    }
};

// A missing key, a missing value and a string value each give 0. Only a DWORD value is returned as
// the load.
TEST(Get9xCPUUsage, ReadsTheDynamicDataOrAnswersZero) {
    test::FakePlatformScope fake;
    EXPECT_EQ(Get9xCPUUsage(), 0) << "key missing";

    auto provider = std::make_shared<StoredValue>();
    fake->registry->mount(platform::HKEY_DYN_DATA, "PerfStats\\StatData", provider);
    EXPECT_EQ(Get9xCPUUsage(), 0) << "value missing";
    provider->stored = platform::RegValue::string("42");
    EXPECT_EQ(Get9xCPUUsage(), 0) << "value not an integer";
    provider->stored = platform::RegValue::dword(42);
    EXPECT_EQ(Get9xCPUUsage(), 42);
}

} // namespace
} // namespace brenvik
