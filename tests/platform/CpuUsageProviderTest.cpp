// The machine's load on Linux: /proc/stat read as the registry's dynamic value.

#include "platform/linux/CpuUsageProvider.h"

#include "common/FileUtils.h"
#include "fakes/FakePlatform.h"
#include "platform/Registry.h"
#include "platform/linux/LinuxServices.h"
#include "support/TempHome.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

namespace brenvik {
namespace {

std::string statText(std::uint64_t user, std::uint64_t system, std::uint64_t idle,
                     std::uint64_t iowait) {
    return "cpu  " + std::to_string(user) + " 0 " + std::to_string(system) + " " +
           std::to_string(idle) + " " + std::to_string(iowait) +
           " 0 0 0 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 1 2 3\n";
}

TEST(MachineTimes, ParsesTheMachineWideLine) {
    auto times = platform::parseMachineTimes(
        "cpu  10 20 30 400 50 6 7 8 90 100\ncpu0 1 1 1 1 1 1 1 1 0 0\n");
    ASSERT_TRUE(times);
    // Guest time is already inside user and nice; idle and I/O wait are not busy.
    EXPECT_EQ(times->busy, 10u + 20 + 30 + 6 + 7 + 8);
    EXPECT_EQ(times->total, times->busy + 400 + 50);
    // Older kernels give only the first four fields.
    times = platform::parseMachineTimes("cpu 1 2 3 4\n");
    ASSERT_TRUE(times);
    EXPECT_EQ(times->total, 10u);
    for (const char* bad : {"", "cpu0 1 2 3 4\n", "cpu  1 2 x\n", "intr 1\ncpu  1 2 3 4\n"})
        EXPECT_FALSE(platform::parseMachineTimes(bad)) << bad;
}

class CpuUsageProviderTest : public ::testing::Test {
protected:
    void writeStat(const std::string& text) { std::ofstream(root / "stat") << text; }
    std::optional<std::uint32_t> read(platform::CpuUsageProvider& provider) {
        const auto value = provider.value("KERNEL\\CPUUsage");
        if (!value)
            return std::nullopt;
        EXPECT_EQ(value->type, platform::REG_DWORD);
        return value->number;
    }
    test::TempHome home;
    const std::filesystem::path& root = home.root();
};

TEST_F(CpuUsageProviderTest, LoadSinceThePreviousRead) {
    platform::CpuUsageProvider provider(root);
    writeStat(statText(100, 100, 700, 100));
    EXPECT_EQ(read(provider), 20u) << "first read: since the system started";
    writeStat(statText(100 + 30, 100 + 45, 700 + 20, 100 + 5));
    EXPECT_EQ(read(provider), 75u);
    writeStat(statText(130 + 1, 145 + 1, 720 + 1, 105));
    EXPECT_EQ(read(provider), 66u) << "truncated";
    // No clock tick between two reads: the last load again instead of a division by zero.
    EXPECT_EQ(read(provider), 66u);
    // Counters that went back start the measure again from zero.
    writeStat(statText(10, 10, 80, 0));
    EXPECT_EQ(read(provider), 20u);
}

TEST_F(CpuUsageProviderTest, OnlyItsOwnValueAndOnlyWhenReadable) {
    platform::CpuUsageProvider provider(root);
    EXPECT_FALSE(read(provider)) << "no stat file";
    writeStat("garbage\n");
    EXPECT_FALSE(read(provider));
    writeStat(statText(1, 1, 2, 0));
    EXPECT_TRUE(provider.value("kernel\\cpuusage")) << "names compare without letter case";
    EXPECT_FALSE(provider.value("KERNEL\\Other"));
    EXPECT_EQ(provider.valueNames(), std::vector<std::string>{"KERNEL\\CPUUsage"});
}

TEST_F(CpuUsageProviderTest, ServesTheRoutineThroughTheRegistry) {
    test::FakePlatformScope fake;
    fake->registry->mount(platform::HKEY_DYN_DATA, platform::CpuUsageKeyPath,
                          std::make_shared<platform::CpuUsageProvider>(root));
    writeStat(statText(100, 0, 300, 0));
    EXPECT_EQ(Get9xCPUUsage(), 25);
    writeStat(statText(150, 0, 350, 0));
    EXPECT_EQ(Get9xCPUUsage(), 50);
}

TEST(CpuUsageProviderLinux, TheLinuxRegistryServesTheMachineLoad) {
    auto registry = platform::makeLinuxRegistry();
    platform::HKEY key = 0;
    ASSERT_EQ(registry->openKey(platform::HKEY_DYN_DATA, "PerfStats\\StatData", false, key),
              platform::ERROR_SUCCESS);
    platform::RegValue value;
    ASSERT_EQ(registry->queryValue(key, "KERNEL\\CPUUsage", value), platform::ERROR_SUCCESS);
    EXPECT_EQ(value.type, platform::REG_DWORD);
    EXPECT_LE(value.number, 100u);
    registry->closeKey(key);
}

} // namespace
} // namespace brenvik
