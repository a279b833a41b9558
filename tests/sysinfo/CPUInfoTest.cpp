/*
 * Checks the processor facts against fake processors whose CPUID leaves are written register by
 * register. Each setup function below fills the fake that FakePlatformScope installs, and a
 * CpuCase row states what TCPUInfo must then report; the parameterised test runs every row. The
 * remaining tests drive the cache descriptor table, the boolean words of the info rows, frequency
 * normalisation and MeasureClock, whose fake counters, frequency and priority are set per test so
 * that each figure and pass count is known beforehand.
 */
#include "fakes/FakePlatform.h"
#include "support/TempHome.h"
#include "sysinfo/BooleanWords.h"
#include "sysinfo/CPUTables.h"
#include "sysinfo/ComputerInfo.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>

namespace brenvik {
namespace {

using platform::CpuidRegisters;
using test::FakeProcessor;

// CPUID feature bits as the setups place them: MMX and TSC in EDX of leaf 1, long mode in EDX and
// topology extensions in ECX of 0x80000001.
constexpr std::uint32_t MMX = 1u << 23;
constexpr std::uint32_t TSC = 1u << 4;
constexpr std::uint32_t LongMode = 1u << 29;
constexpr std::uint32_t TopologyExtensions = 1u << 22;

// A deterministic cache leaf entry (leaf 4, 0x8000001D) for a cache of `kilobytes`.
CpuidRegisters cacheEntry(unsigned type, unsigned level, std::uint32_t kilobytes) {
    const std::uint32_t ways = 16, line = 64;
    // 16 ways of 64-byte lines make 1024 bytes a set, so the set count equals the kilobytes: 32 KB
    // is 32 sets, stored minus one as 31. With EBX's partition field left 0 (one partition), 16 ×
    // 1 × 64 × 32 bytes decode back to 32 KB.
    const std::uint32_t sets = kilobytes * 1024 / (ways * line);
    // EAX holds the type (1 data, 2 instruction, 3 unified) in its low bits and the level from bit
    // 5; EBX holds ways − 1 from bit 22 and line size − 1 from bit 0.
    return {type | (level << 5), ((ways - 1) << 22) | (line - 1), sets - 1, 0};
}

// Processors as their CPUID tables describe them.
void pentium3(FakeProcessor& p) {
    p.setVendor("GenuineIntel", 2, 0);
    p.setLeaf(1, {0x0673, 0, 0, MMX | TSC});
    // TLB descriptors 01 02 03 04, L1 08 and 0C, L2 0x43 (512 KB).
    p.setLeaf(2, {0x03020101, 0, 0, 0x0C040843});
}

void pentium4(FakeProcessor& p) {
    p.setVendor("GenuineIntel", 2, 0x80000008);
    // 0x0F41 is family 15, model 4, stepping 1. The case expects L2 1024 from 0x80000006 over leaf
    // 2's 256, L3 4096 from leaf 2, and the brand's leading blanks kept.
    p.setLeaf(1, {0x0F41, 0, 0, MMX | TSC});
    p.setLeaf(0x80000001, {0, 0, 0, LongMode});
    p.setBrand("              Intel(R) Pentium(R) 4 CPU 3.00GHz");
    // Leaf 2 says 256 KB of L2 (0x7A) and 4 MB of L3 (0x29); leaf 0x80000006 says 1 MB of L2.
    p.setLeaf(2, {0x00297A01, 0, 0, 0});
    p.setLeaf(0x80000006, {0, 0, 1024u << 16, 0});
}

void intelWithLeaf4(FakeProcessor& p) {
    p.setVendor("GenuineIntel", 0x16, 0x80000008);
    p.setLeaf(1, {0x000906EA, 0, 0, MMX | TSC});
    p.setLeaf(0x80000001, {0, 0, 0, LongMode});
    p.setBrand("Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    p.setLeaf(2, {0x00FEFF01, 0, 0, 0}); // 0xFF: see leaf 4
    p.setLeaf(4, cacheEntry(1, 1, 32), 0);
    p.setLeaf(4, cacheEntry(2, 1, 32), 1);
    p.setLeaf(4, cacheEntry(3, 2, 256), 2);
    p.setLeaf(4, cacheEntry(3, 3, 12288), 3);
    p.setLeaf(0x80000006, {0, 0, 256u << 16, 0});
}

// An Intel VM whose hypervisor reports another second-level size in 0x80000006 than the
// processor's own cache list, which the kernel shows.
void intelVm(FakeProcessor& p) {
    p.setVendor("GenuineIntel", 0x1B, 0x80000008);
    // 0x000606A6 gives model 0xA + 6 × 16 = 106. The case expects L2 1280 from leaf 4, not the 256
    // of 0x80000006.
    p.setLeaf(1, {0x000606A6, 0, 0, MMX | TSC});
    p.setLeaf(0x80000001, {0, 0, 0, LongMode});
    p.setBrand("Intel(R) Xeon(R) Platinum 8375C CPU @ 2.90GHz");
    p.setLeaf(2, {0x00FEFF01, 0, 0, 0});
    p.setLeaf(4, cacheEntry(1, 1, 48), 0);
    p.setLeaf(4, cacheEntry(2, 1, 32), 1);
    p.setLeaf(4, cacheEntry(3, 2, 1280), 2);
    p.setLeaf(4, cacheEntry(3, 3, 55296), 3);
    p.setLeaf(0x80000006, {0, 0, 256u << 16, 0});
}

void athlon64(FakeProcessor& p) {
    p.setVendor("AuthenticAMD", 1, 0x80000018);
    // Leaf 1's 0x0F48 alone would give model 4, stepping 8; the case expects model 35, stepping 2,
    // from 0x00020F32 below: model 3 plus extended model 2 × 16.
    p.setLeaf(1, {0x0F48, 0, 0, MMX | TSC});
    // The extended signature is the one that counts on AMD processors.
    p.setLeaf(0x80000001, {0x00020F32, 0, 0, LongMode});
    p.setBrand("AMD Athlon(tm) 64 X2 Dual Core Processor 4200+");
    p.setLeaf(0x80000006, {0, 0, 512u << 16, 0});
}

void phenom(FakeProcessor& p) {
    p.setVendor("AuthenticAMD", 5, 0x8000001B);
    p.setLeaf(1, {0x00100F42, 0, 0, MMX | TSC});
    p.setLeaf(0x80000001, {0x00100F42, 0, 0, LongMode});
    p.setBrand("AMD Phenom(tm) 9550 Quad-Core Processor");
    // EDX from bit 18 counts 512 KB units: 4 units are 2048 KB, which the case expects as 2, the
    // L3 of AuthenticAMD rows being in megabytes.
    p.setLeaf(0x80000006, {0, 0, 512u << 16, 4u << 18}); // L3: 4 × 512 KB
}

void epyc(FakeProcessor& p) {
    p.setVendor("AuthenticAMD", 0x10, 0x80000021);
    p.setLeaf(1, {0x00A10F11, 0, 0, MMX | TSC});
    p.setLeaf(0x80000001, {0x00A10F11, 0, TopologyExtensions, LongMode});
    p.setBrand("AMD EPYC");
    // The package-wide figure (320 MB) in 0x80000006, the 32 MB a core sees in 0x8000001D.
    p.setLeaf(0x80000006, {0, 0, 1024u << 16, 640u << 18});
    // With topology extensions set, the case expects L3 32 from this per-core 32768 KB entry
    // rather than 320 from 640 × 512 KB.
    p.setLeaf(0x8000001D, cacheEntry(1, 1, 32), 0);
    p.setLeaf(0x8000001D, cacheEntry(3, 2, 1024), 1);
    p.setLeaf(0x8000001D, cacheEntry(3, 3, 32768), 2);
}

void cyrix(FakeProcessor& p) {
    p.setVendor("CyrixInstead", 1, 0);
    // Leaf 1 lacks the MMX and TSC bits, so MMX reads false and no clock is shown; 0x0521 is
    // family 5, model 2, stepping 1.
    p.setLeaf(1, {0x0521, 0, 0, 0});
    p.setLeaf(2, {0x00008001, 0, 0, 0}); // 0x80 means other things to Cyrix: not read
}

void via(FakeProcessor& p) {
    p.setVendor("CentaurHauls", 1, 0x80000006);
    p.setLeaf(1, {0x06A9, 0, 0, MMX | TSC});
    p.setBrand("VIA Esther processor 1500MHz");
    p.setLeaf(0x80000006, {0, 0, 128u << 16, 0});
}

// VIA's C3 puts the L2 size in the top byte of 0x80000006; the first Nehemiah says 65 KB for 64.
void viaC3(FakeProcessor& p) {
    p.setVendor("CentaurHauls", 1, 0x80000006);
    p.setLeaf(1, {0x0689, 0, 0, MMX | TSC});
    p.setBrand("VIA Ezra");
    // The top byte 0x40 is 64 KB; read as ECX >> 16 like the others it would be 0x4004, 16388 KB.
    p.setLeaf(0x80000006, {0, 0, 0x40040120, 0});
}

void viaNehemiah(FakeProcessor& p) {
    p.setVendor("CentaurHauls", 1, 0x80000006);
    p.setLeaf(1, {0x0691, 0, 0, MMX | TSC});
    p.setBrand("VIA Nehemiah");
    p.setLeaf(0x80000006, {0, 0, 65u << 16, 0});
}

void crusoe(FakeProcessor& p) {
    p.setVendor("GenuineTMx86", 1, 0);
    p.setLeaf(1, {0x0543, 0, 0, MMX | TSC});
}

// A vendor outside the five the program knows: the case expects "Unknown" and no caches despite
// the brand and 0x80000006, yet family 15 + 9 = 24 and long mode are still decoded.
void otherVendor(FakeProcessor& p) {
    p.setVendor("HygonGenuine", 0xD, 0x8000001F);
    p.setLeaf(1, {0x00900F01, 0, 0, MMX | TSC});
    p.setLeaf(0x80000001, {0x00900F01, 0, 0, LongMode});
    p.setBrand("Hygon C86 3185  8-core Processor");
    p.setLeaf(0x80000006, {0, 0, 512u << 16, 16u << 18});
}

void noCpuid(FakeProcessor& p) {
    p.cpuidPresent = false;
}

// Expected figures of one setup; l2 and l3 are in KB, except that the L3 of AuthenticAMD rows is
// in megabytes.
struct CpuCase {
    const char* what;
    void (*setUp)(FakeProcessor&);
    const char* name;
    const char* vendor;
    int family, model, stepping;
    bool is64, mmx;
    std::uint32_t l2, l3;
};

// clang-format off
const CpuCase Cases[] = {
    {"Pentium III, names from the tables", pentium3, "Intel Pentium III", "GenuineIntel", 6, 7, 3, false, true, 512, 0},
    {"Pentium 4, brand with blanks", pentium4, "              Intel(R) Pentium(R) 4 CPU 3.00GHz", "GenuineIntel", 15, 4, 1, true, true, 1024, 4096},
    {"Intel, caches in leaf 4", intelWithLeaf4, "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz", "GenuineIntel", 6, 158, 10, true, true, 256, 12288},
    {"Intel VM, leaf 4 over 0x80000006", intelVm, "Intel(R) Xeon(R) Platinum 8375C CPU @ 2.90GHz", "GenuineIntel", 6, 106, 6, true, true, 1280, 55296},
    {"Athlon 64, extended signature", athlon64, "AMD Athlon(tm) 64 X2 Dual Core Processor 4200+", "AuthenticAMD", 15, 35, 2, true, true, 512, 0},
    {"Phenom, L3 in 0x80000006", phenom, "AMD Phenom(tm) 9550 Quad-Core Processor", "AuthenticAMD", 16, 4, 2, true, true, 512, 2},
    {"EPYC, L3 in 0x8000001D", epyc, "AMD EPYC", "AuthenticAMD", 25, 17, 1, true, true, 1024, 32},
    {"Cyrix, names from the tables", cyrix, "Cyrix 6x86", "CyrixInstead", 5, 2, 1, false, false, 0, 0},
    {"VIA, brand and 0x80000006", via, "VIA Esther processor 1500MHz", "CentaurHauls", 6, 10, 9, false, true, 128, 0},
    {"VIA C3, L2 in the top byte", viaC3, "VIA Ezra", "CentaurHauls", 6, 8, 9, false, true, 64, 0},
    {"VIA Nehemiah stepping 1", viaNehemiah, "VIA Nehemiah", "CentaurHauls", 6, 9, 1, false, true, 64, 0},
    {"Transmeta, names from the tables", crusoe, "Transmeta Crusoe", "GenuineTMx86", 5, 4, 3, false, true, 0, 0},
    {"Another vendor: leaf 1 and long mode", otherVendor, "Unknown", "HygonGenuine", 24, 0, 1, true, true, 0, 0},
    {"No CPUID", noCpuid, "Unknown", "", 4, 0, 0, false, false, 0, 0},
};
// clang-format on

class Identification : public ::testing::TestWithParam<CpuCase> {};

TEST_P(Identification, DecodesTheVendorsTables) {
    const CpuCase& c = GetParam();
    test::FakePlatformScope fake;
    c.setUp(fake->fakeProcessor());
    const TCPUInfo cpu;
    EXPECT_EQ(cpu.Name(), c.name);
    EXPECT_EQ(cpu.VendorIDString(), c.vendor);
    EXPECT_EQ(cpu.Family(), c.family);
    EXPECT_EQ(cpu.Model(), c.model);
    EXPECT_EQ(cpu.Stepping(), c.stepping);
    EXPECT_EQ(cpu.Is64Bits(), c.is64);
    EXPECT_EQ(cpu.MMX(), c.mmx);
    EXPECT_EQ(cpu.L2Cache(), c.l2);
    EXPECT_EQ(cpu.L3Cache(), c.l3);
}

// Test names may hold only letters, digits and underscores, so "VIA C3, L2 in the top byte"
// becomes "VIA_C3__L2_in_the_top_byte".
INSTANTIATE_TEST_SUITE_P(Processors, Identification, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<CpuCase>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.what))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// The same byte can decode differently by family and model: 0x49 is 4096 KB of L2 on family 6
// model 15 but 4096 KB of L3 on family 15 model 6. Bytes 0x01 and 0x40 decode to level 0 and 0 KB.
TEST(Identification, CacheDescriptorTable) {
    struct Case {
        std::uint8_t descriptor;
        unsigned family, model;
        int level;
        std::uint32_t kilobytes;
    };
    const Case cases[] = {
        {0x43, 6, 7, 2, 512},   {0x7D, 15, 2, 2, 2048}, {0xEC, 6, 44, 3, 24576},
        {0xDC, 6, 26, 3, 1536}, {0x49, 6, 15, 2, 4096}, {0x49, 15, 6, 3, 4096},
        {0x2C, 6, 15, 1, 32},   {0x01, 6, 7, 0, 0},     {0x40, 6, 7, 0, 0},
    };
    for (const Case& c : cases) {
        const CacheDescriptor decoded = DecodeCacheDescriptor(c.descriptor, c.family, c.model);
        EXPECT_EQ(decoded.level, c.level) << std::hex << int(c.descriptor);
        EXPECT_EQ(decoded.kilobytes, c.kilobytes) << std::hex << int(c.descriptor);
    }
}

TEST(Identification, RegistersWithBit31SetHoldNoDescriptors) {
    test::FakePlatformScope fake;
    pentium3(fake->fakeProcessor());
    // Pentium III's leaf 2 again, but EDX has bit 31 set, so its bytes, 0x43 among them, are
    // skipped and L2 drops from 512 to 0.
    fake->fakeProcessor().setLeaf(2, {0x03020101, 0, 0, 0x8C040843});
    EXPECT_EQ(TCPUInfo().L2Cache(), 0u);
}

TEST(Identification, BooleanRowsUseTheBooleanWords) {
    test::FakePlatformScope fake;
    athlon64(fake->fakeProcessor());
    fake->fakeProcessor().megahertz = 2200.0;
    fake->fakeSystem().processors = 2;
    SetBooleanWords("Yes", "No");
    const TCPUInfo cpu;
    const auto identity = CpuIdentityRows(cpu);
    const std::vector<InfoRow> expectedIdentity{
        {"Processor:", "AMD Athlon(tm) 64 X2 Dual Core Processor 4200+"},
        {"No of Pro.:", "2"},
        {"Vendor:", "AuthenticAMD"},
        {"Family:", "15"},
        {"Model:", "35"},
        {"Stepping:", "2"},
    };
    EXPECT_EQ(identity, expectedIdentity);
    const std::vector<InfoRow> expectedCapabilities{
        {"IA64:", "Yes"},     {"MMX Support:", "Yes"}, {"Norm Frequency:", "2200"},
        {"L2 Cache:", "512"}, {"L3 Cache:", "0"},
    };
    EXPECT_EQ(CpuCapabilityRows(cpu), expectedCapabilities);
    // cpu was built before this change, yet the IA64 row turns to "No": the rows read long mode
    // from the fake when they are made.
    fake->fakeProcessor().setLeaf(0x80000001, {0x00020F32, 0, 0, 0});
    EXPECT_EQ(CpuCapabilityRows(cpu)[0], InfoRow("IA64:", "No"));
    // Leaves the words at True and False again for the tests that follow.
    SetBooleanWords("True", "False");
}

TEST(ClockNormalisation, MovesToTheUsualEndings) {
    // Neighbouring pairs pin where the choice flips: 2526 goes to 2520 but 2527 to 2533, 2341 to
    // 2333 but 2343 to 2350, 2070 to 2066 but 2074 to 2080.
    const std::pair<int, int> cases[] = {
        {2394, 2390}, {2405, 2400}, {2410, 2420}, {1995, 2000}, {2526, 2520},
        {2527, 2533}, {1799, 1800}, {2133, 2133}, {2666, 2666}, {2600, 2600},
        {2596, 2600}, {2350, 2350}, {2343, 2350}, {2341, 2333}, {2063, 2066},
        {2070, 2066}, {2074, 2080}, {0, 0},       {99, 100},
    };
    for (const auto& [measured, shown] : cases)
        EXPECT_EQ(NormaliseFrequency(measured), shown) << measured;
}

TEST(ClockMeasurement, ShowsTheMeasuredClockNormalised) {
    const std::pair<double, int> cases[] = {
        {2394.0, 2390}, {2410.0, 2420}, {2133.0, 2133}, {2666.4, 2666}, {1799.2, 1800},
    };
    for (const auto& [megahertz, shown] : cases) {
        test::FakePlatformScope fake;
        athlon64(fake->fakeProcessor());
        fake->fakeProcessor().megahertz = megahertz;
        const ClockMeasurement clock = MeasureClock(fake->fakeProcessor(), true);
        // rawFreq is the fake's megahertz rounded (1799.2 gives 1799) while normFreq is normalised
        // (1800); a TCPUInfo on the same fake shows the normalised figure.
        EXPECT_EQ(clock.rawFreq, std::lround(megahertz)) << megahertz;
        EXPECT_EQ(clock.normFreq, shown) << megahertz;
        // Three equal estimates settle the measurement.
        EXPECT_EQ(clock.passes, 3);
        EXPECT_EQ(TCPUInfo().NormFreq(), shown);
    }
}

TEST(ClockMeasurement, CountsMicrosecondsFromTheCountersOwnFrequency) {
    test::FakePlatformScope fake;
    FakeProcessor& processor = fake->fakeProcessor();
    // Elapsed time comes from the counter's own reported frequency, so an uneven rate of 3,579,545
    // Hz advancing 3 ticks a read still yields 1500 MHz.
    processor.frequency = 3'579'545; // the ACPI timer's rate
    processor.ticksPerRead = 3;
    processor.megahertz = 1500.0;
    EXPECT_EQ(MeasureClock(processor, true).rawFreq, 1500);
}

TEST(ClockMeasurement, EstimatesThatDoNotSettleStopAfterTwentyPasses) {
    test::FakePlatformScope fake;
    FakeProcessor& processor = fake->fakeProcessor();
    // Passes alternate between 2000 and 2030 MHz (a pass starts with raising the priority).
    processor.timeStamps = [&processor](std::int64_t counter) {
        // Each pass adds a raise and a restore to prioritySets: in pass 1 its size is 1 (1 / 2 =
        // 0, even, 200 per step), in pass 2 it is 3 (1, odd, 203). With no three equal estimates,
        // measurement stops at 20 passes, ten of each, near 2015.
        const bool odd = processor.prioritySets.size() / 2 % 2 == 1;
        return static_cast<std::uint64_t>(counter * (odd ? 203 : 200));
    };
    const ClockMeasurement clock = MeasureClock(processor, true);
    EXPECT_EQ(clock.passes, 20);
    EXPECT_NEAR(clock.rawFreq, 2015, 1);
}

TEST(ClockMeasurement, RaisesThePriorityForEachPassAndPutsItBack) {
    test::FakePlatformScope fake;
    FakeProcessor& processor = fake->fakeProcessor();
    processor.priority = 2;
    MeasureClock(processor, true);
    // Three passes, each raising to 15 and then restoring the 2 read before it; the priority ends
    // where it began.
    EXPECT_EQ(processor.prioritySets, (std::vector<int>{15, 2, 15, 2, 15, 2}));
    EXPECT_EQ(processor.priority, 2);
}

TEST(ClockMeasurement, ARefusedOrUnreadablePriorityIsSkipped) {
    test::FakePlatformScope fake;
    FakeProcessor& processor = fake->fakeProcessor();
    // A refused raise is still recorded three times but nothing is restored, and the figure stays
    // 2000; with no readable priority (reset) no change is tried at all.
    processor.refusePriority = true;
    EXPECT_EQ(MeasureClock(processor, true).rawFreq, 2000);
    EXPECT_EQ(processor.prioritySets, (std::vector<int>{15, 15, 15}));
    processor.prioritySets.clear();
    processor.priority.reset();
    EXPECT_EQ(MeasureClock(processor, true).rawFreq, 2000);
    EXPECT_TRUE(processor.prioritySets.empty());
}

TEST(ClockMeasurement, ZeroWithoutTheCounters) {
    test::FakePlatformScope fake;
    FakeProcessor& processor = fake->fakeProcessor();
    EXPECT_EQ(MeasureClock(processor, false).normFreq, 0); // no time-stamp counter
    processor.frequency = 0;                               // no performance counter
    EXPECT_EQ(MeasureClock(processor, true).rawFreq, 0);
    processor.frequency = 10'000'000;
    processor.ticksPerRead = 0; // a counter that stands still: no hang, no figure
    EXPECT_EQ(MeasureClock(processor, true).rawFreq, 0);
    // A processor whose leaf 1 lacks the time-stamp counter shows no clock.
    processor.ticksPerRead = 1;
    // cyrix() leaves the TSC bit out of leaf 1, so no clock is shown although the counters now
    // work; noCpuid then removes CPUID altogether.
    cyrix(processor);
    EXPECT_EQ(TCPUInfo().NormFreq(), 0);
    noCpuid(processor);
    EXPECT_EQ(TCPUInfo().RawFreq(), 0);
}

} // namespace
} // namespace brenvik
