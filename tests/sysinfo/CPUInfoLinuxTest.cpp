// The processor facts held against the Linux kernel's own view of this machine.

#include "platform/Platform.h"
#include "platform/Processor.h"
#include "support/TempHome.h"
#include "sysinfo/ComputerInfo.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <regex>
#include <sched.h>
#include <sstream>
#include <string>
#include <thread>

namespace brenvik {
namespace {

// The kernel's own view of one processor of this machine.
struct KernelView {
    std::map<std::string, std::string> fields; // of that processor in /proc/cpuinfo
    int processors = 0;
};

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

KernelView readCpuinfo(int cpu) {
    KernelView view;
    std::ifstream file("/proc/cpuinfo");
    bool ours = false;
    for (std::string line; std::getline(file, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string name = trim(line.substr(0, colon));
        const std::string value = trim(line.substr(colon + 1));
        if (name == "processor") {
            ++view.processors;
            ours = value == std::to_string(cpu);
        }
        if (ours)
            view.fields.emplace(name, value);
    }
    return view;
}

bool hasFlag(const KernelView& view, const std::string& flag) {
    const auto flags = view.fields.find("flags");
    if (flags == view.fields.end())
        return false;
    std::istringstream words(flags->second);
    for (std::string word; words >> word;) {
        if (word == flag)
            return true;
    }
    return false;
}

// The size in kilobytes of a processor's unified or data cache of `level`; empty when the kernel
// lists none.
std::optional<std::uint32_t> sysfsCache(int cpu, int level) {
    const std::filesystem::path caches =
        "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cache";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(caches, error)) {
        if (entry.path().filename().string().rfind("index", 0) != 0)
            continue;
        if (std::stoi(test::readFile(entry.path() / "level")) != level ||
            test::readFile(entry.path() / "type").rfind("Instruction", 0) == 0)
            continue;
        return static_cast<std::uint32_t>(std::stoul(test::readFile(entry.path() / "size")));
    }
    return std::nullopt;
}

// The time-stamp counter's rate in MHz as the kernel calibrated it at boot, from its log (the
// refined figure when there is one); 0 when the log cannot be read or no longer holds it.
double kernelTimeStampMegahertz() {
    FILE* pipe = popen("dmesg 2>/dev/null", "r");
    if (pipe == nullptr)
        return 0;
    // Best first: the refined calibration, the counter's own rate when it differs from the
    // processor's, the processor's.
    static const std::regex figures[] = {
        std::regex(R"(tsc: Refined TSC clocksource calibration: ([0-9.]+) MHz)"),
        std::regex(R"(tsc: Detected ([0-9.]+) MHz TSC)"),
        std::regex(R"(tsc: Detected ([0-9.]+) MHz processor)"),
    };
    double found[std::size(figures)] = {};
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        const std::string line = buffer;
        std::smatch match;
        for (std::size_t i = 0; i < std::size(figures); ++i)
            if (std::regex_search(line, match, figures[i]))
                found[i] = std::stod(match[1]);
    }
    pclose(pipe);
    for (const double megahertz : found)
        if (megahertz != 0)
            return megahertz;
    return 0;
}

// The time-stamp counter's rate over a fifth of a second of the kernel's monotonic clock.
double measuredTimeStampMegahertz() {
    using Clock = std::chrono::steady_clock;
    auto& processor = *platform::current().processor;
    const auto start = Clock::now();
    const std::uint64_t first = processor.timeStampCounter();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::uint64_t last = processor.timeStampCounter();
    const double microseconds =
        std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    return static_cast<double>(last - first) / microseconds;
}

bool knownVendor(const std::string& vendor) {
    for (const char* known :
         {"GenuineIntel", "AuthenticAMD", "CyrixInstead", "CentaurHauls", "GenuineTMx86"})
        if (vendor == known)
            return true;
    return false;
}

// This machine, with the test pinned to one processor so that CPUID and the kernel's figures
// describe the same core (hybrid processors have cores of several kinds).
class ThisMachine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::current().processor->hasCpuid())
            GTEST_SKIP() << "no CPUID instruction here";
        // Where the system refuses, the test runs unpinned: one kind of core is the usual case.
        if (sched_getaffinity(0, sizeof saved_, &saved_) == 0) {
            for (cpu_ = 0; cpu_ < CPU_SETSIZE && !CPU_ISSET(cpu_, &saved_); ++cpu_) {
            }
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu_, &one);
            pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
        }
        if (!pinned_)
            cpu_ = 0;
        view_ = readCpuinfo(cpu_);
        if (!view_.fields.contains("vendor_id"))
            GTEST_SKIP() << "/proc/cpuinfo has no x86 fields";
    }
    void TearDown() override {
        if (pinned_)
            sched_setaffinity(0, sizeof saved_, &saved_);
    }

    cpu_set_t saved_{};
    bool pinned_ = false;
    int cpu_ = 0;
    KernelView view_;
};

TEST_F(ThisMachine, AgreesWithTheKernelsIdentification) {
    const TCPUInfo cpu;
    EXPECT_EQ(cpu.VendorIDString(), view_.fields.at("vendor_id"));
    if (!knownVendor(cpu.VendorIDString())) {
        EXPECT_EQ(cpu.Name(), "Unknown"); // processors of other makers get no name of their own
    } else if (!hasFlag(view_, "hypervisor")) {
        EXPECT_EQ(trim(cpu.Name()), view_.fields.at("model name"));
    } else {
        // The kernel read the name once at boot; a virtual machine moved to another host since
        // (migration, a restored snapshot) may name its processor differently now.
        EXPECT_FALSE(trim(cpu.Name()).empty());
    }
    EXPECT_EQ(std::to_string(cpu.Family()), view_.fields.at("cpu family"));
    EXPECT_EQ(std::to_string(cpu.Model()), view_.fields.at("model"));
    EXPECT_EQ(std::to_string(cpu.Stepping()), view_.fields.at("stepping"));
    EXPECT_EQ(cpu.Is64Bits(), hasFlag(view_, "lm"));
    EXPECT_EQ(cpu.MMX(), hasFlag(view_, "mmx"));
    EXPECT_EQ(static_cast<int>(cpu.ProcessorCount()), view_.processors);
}

TEST_F(ThisMachine, CacheSizesAgreeWithTheKernels) {
    const TCPUInfo cpu;
    const std::string vendor = cpu.VendorIDString();
    if (!knownVendor(vendor)) {
        // Processors of other makers get only the generic decoding.
        EXPECT_EQ(cpu.L2Cache(), 0u);
        EXPECT_EQ(cpu.L3Cache(), 0u);
        return;
    }
    const auto l2 = sysfsCache(cpu_, 2);
    const auto l3 = sysfsCache(cpu_, 3);
    if (!l2 && !l3)
        GTEST_SKIP() << "the kernel lists no caches for cpu" << cpu_;
    if (l2) {
        EXPECT_EQ(cpu.L2Cache(), *l2);
    }
    if (l3 && vendor == "AuthenticAMD") {
        EXPECT_EQ(cpu.L3Cache(), *l3 / 1024); // AMD's figure is in megabytes
    } else if (l3 && vendor == "GenuineIntel") {
        EXPECT_EQ(cpu.L3Cache(), *l3);
    }
}

// The measured clock is the time-stamp counter's rate, which frequency scaling does not move
// where the counter is constant; the kernel's "cpu MHz" follows the scaling and is no yardstick.
TEST_F(ThisMachine, MeasuredClockIsTheTimeStampCountersRate) {
    if (!hasFlag(view_, "tsc"))
        GTEST_SKIP() << "no time-stamp counter";
    if (!hasFlag(view_, "constant_tsc"))
        GTEST_SKIP() << "the time-stamp counter follows frequency scaling here: no fixed rate";
    double reference = kernelTimeStampMegahertz();
    const char* source = "the kernel's calibration";
    if (reference == 0) {
        reference = measuredTimeStampMegahertz();
        source = "a measurement against the kernel's clock";
    }
    EXPECT_NEAR(TCPUInfo().RawFreq(), reference, reference / 100) << source;
}

} // namespace
} // namespace brenvik
