/*
 * Tests processor detection through a replaceable probe, so that made-up CPUID registers and
 * processor counts take the place of the machine's own. A test fills gLeaves and gProcessors first
 * and then builds a ProcessorInfo, which reads them during construction; later changes show only
 * after a forced init. The tests after the fixture's cover the singleton's lifetime and its link
 * to the timers, the real machine, and the load measurement under a fake clock.
 */
#include "processorInfo.h"

#include "clock.h"
#include "thread.h"
#include "timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

using namespace Kel;

namespace {

struct Registers
{
    uint32_t eax, ebx, ecx, edx;
};

// A leaf that is not in the map makes fakeCpuid return false, so an empty map acts as a processor
// without CPUID.
std::map<uint32_t, Registers> gLeaves;
// The fixture does not restore this count, so a test that checks processor numbers must set it
// before building its ProcessorInfo.
uint32_t gProcessors = 1;

bool fakeCpuid(uint32_t leaf, uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx)
{
    auto found = gLeaves.find(leaf);
    if (found == gLeaves.end())
        return false;
    eax = found->second.eax;
    ebx = found->second.ebx;
    ecx = found->second.ecx;
    edx = found->second.edx;
    return true;
}

uint32_t fakeCount()
{
    return gProcessors;
}

// Names no topology function, so the counts come from fakeCount and the CPUID registers alone.
const ProcessorInfo::Probe kFakeProbe{fakeCpuid, fakeCount};

// Packs four characters into a register value in memory order. The copy also works for the
// unaligned middle of a text and takes no terminator along.
uint32_t word(const char* four)
{
    uint32_t value;
    std::memcpy(&value, four, 4);
    return value;
}

// CPUID returns the vendor text in the order EBX, EDX, ECX, hence the swapped offsets: for
// GenuineIntel ebx gets "Genu", ecx "ntel" and edx "ineI".
Registers vendorLeaf(const char* twelve)
{
    return {1, word(twelve), word(twelve + 8), word(twelve + 4)};
}

constexpr uint32_t kHtBit = 1u << 28;
// The family sits in bits 8 to 11 of leaf 1's EAX, so 0xF00 reads as 15.
constexpr uint32_t kFamily15 = 0xF00;

// The probe is static and outlives a test, so TearDown must remove it or the later tests on the
// real machine would see fake registers.
struct ProcessorInfoFake : ::testing::Test
{
    void SetUp() override { ProcessorInfo::setProbe(&kFakeProbe); }
    void TearDown() override
    {
        ProcessorInfo::setProbe(nullptr);
        gLeaves.clear();
    }
};

TEST_F(ProcessorInfoFake, ProcessorCountsFromCpuid)
{
    struct Case
    {
        const char* name;
        const char* vendor;
        uint32_t leaf1Eax, leaf1Ebx, leaf1Edx;
        uint32_t processors;
        uint32_t physical, logical, logicalPerCpu;
        bool ht;
    };
    // Bits 16 to 23 of leaf 1's EBX give the logical processors per package. Four processors with
    // two per package make 4 / 2 = 2 physical ones; a single processor would give 0 and is raised
    // to 1, which makes 2 logical. Results stop at 255: 256 processors give 128 physical, 255
    // logical and 255 / 128 = 1 per CPU. The value 0x100600 has family 6 but a non-zero extended
    // family, which is enough for the HT test.
    const Case cases[] = {
        {"four with two per package", "GenuineIntel", kFamily15, 2u << 16, kHtBit, 4, 2, 4, 2, true},
        {"one with two per package", "GenuineIntel", kFamily15, 2u << 16, kHtBit, 1, 1, 2, 2, true},
        {"extended family counts", "GenuineIntel", 0x100600, 4u << 16, kHtBit, 8, 2, 8, 4, true},
        {"reported zero counts as one", "GenuineIntel", kFamily15, 0, kHtBit, 4, 4, 4, 1, true},
        {"family 6 has no HT test", "GenuineIntel", 0x600, 2u << 16, kHtBit, 16, 16, 16, 1, false},
        {"other vendors have no HT test", "AuthenticAMD", kFamily15, 2u << 16, kHtBit, 4, 4, 4, 1, false},
        {"256 saturate", "GenuineIntel", 0x600, 0, 0, 256, 255, 255, 1, false},
        {"256 with two per package", "GenuineIntel", kFamily15, 2u << 16, kHtBit, 256, 128, 255, 1, true},
        {"system reports none", "GenuineIntel", 0x600, 0, 0, 0, 1, 1, 1, false},
    };
    for (const Case& c : cases) {
        gLeaves = {{0, vendorLeaf(c.vendor)}, {1, {c.leaf1Eax, c.leaf1Ebx, 0, c.leaf1Edx}}};
        gProcessors = c.processors;
        ProcessorInfo info;
        EXPECT_EQ(info.getPhysicalCPUs(), c.physical) << c.name;
        EXPECT_EQ(info.getLogicalCPUs(), c.logical) << c.name;
        EXPECT_EQ(info.getLogicalPerCPU(), c.logicalPerCpu) << c.name;
        EXPECT_EQ(info.hasHT(), c.ht) << c.name;
        EXPECT_STREQ(info.getVendor(), c.vendor) << c.name;
    }
}

TEST_F(ProcessorInfoFake, FeatureFlags)
{
    struct Case
    {
        const char* name;
        uint32_t ecx, edx;
        bool (ProcessorInfo::*query)() const;
    };
    const Case cases[] = {
        {"RDTSC", 0, 1u << 4, &ProcessorInfo::hasRDTSC},
        {"CMOV", 0, 1u << 15, &ProcessorInfo::hasCMOV},
        {"FCMOV", 0, (1u << 15) | 1u, &ProcessorInfo::hasFCMOV},
        {"SSE", 0, 1u << 25, &ProcessorInfo::hasSSE},
        {"SSE2", 0, 1u << 26, &ProcessorInfo::hasSSE2},
        {"MMX", 0, 1u << 23, &ProcessorInfo::hasMMX},
        {"SSE3", 1u, 0, &ProcessorInfo::hasSSE3},
        {"Speedstep", 1u << 7, 0, &ProcessorInfo::hasSpeedstep},
        {"thermal monitor", 0, 1u << 29, &ProcessorInfo::hasThermalMonitor},
        {"IA64", 0, 1u << 30, &ProcessorInfo::isIA64},
        {"FPU", 0, 1u, &ProcessorInfo::hasFPU},
        {"ACPI", 0, 1u << 22, &ProcessorInfo::hasACPI},
    };
    for (const Case& c : cases) {
        gLeaves = {{0, vendorLeaf("GenuineIntel")}, {1, {0x600, 0, c.ecx, c.edx}}};
        ProcessorInfo info;
        EXPECT_TRUE((info.*c.query)()) << c.name;
        const uint32_t features = info.getCpuInfo().features;
        // Counting the flags catches a register bit that also switches on an unrelated feature,
        // which the single query above would not notice.
        const unsigned expectedBits = c.name == std::string("FCMOV") ? 3u : 1u; // FCMOV brings CMOV and FPU
        EXPECT_EQ(static_cast<unsigned>(__builtin_popcount(features)), expectedBits) << c.name;
    }
    gLeaves = {{0, vendorLeaf("GenuineIntel")}, {1, {0x600, 0, 0, 1u << 15}}};
    EXPECT_FALSE(ProcessorInfo().hasFCMOV()) << "CMOV without FPU";
}

TEST_F(ProcessorInfoFake, BrandAndThreeDNowNeedExtendedLeaves)
{
    // Leaf 0x80000000 reports the highest extended leaf. Here it names only itself, so the 3DNow
    // bit in leaf 0x80000001 must be ignored although the map holds that leaf.
    gLeaves = {{0, vendorLeaf("AuthenticAMD")}, {1, {0x600, 0, 0, 0}}, {0x80000000u, {0x80000000u, 0, 0, 0}},
               {0x80000001u, {0, 0, 0, 1u << 31}}};
    {
        ProcessorInfo info;
        EXPECT_STREQ(info.getCpuName(), "");
        EXPECT_FALSE(info.has3DNow());
    }
    // 48 bytes of brand with no terminator of their own.
    const char brand[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuv";
    // The 49th byte is the literal's own terminator. The 48 copied characters fill three leaves of
    // 16 bytes exactly, so the name is compared correctly only if the reader adds an end.
    static_assert(sizeof brand == 49);
    uint32_t words[12];
    std::memcpy(words, brand, 48);
    // Only the extended leaves change; the vendor and the 3DNow bit set above stay in the map and
    // now count, as the highest leaf is raised to 0x80000004.
    gLeaves[0x80000000u] = {0x80000004u, 0, 0, 0};
    gLeaves[0x80000002u] = {words[0], words[1], words[2], words[3]};
    gLeaves[0x80000003u] = {words[4], words[5], words[6], words[7]};
    gLeaves[0x80000004u] = {words[8], words[9], words[10], words[11]};
    ProcessorInfo info;
    EXPECT_STREQ(info.getCpuName(), brand);
    EXPECT_TRUE(info.has3DNow());
}

TEST_F(ProcessorInfoFake, SerialText)
{
    gLeaves = {{0, vendorLeaf("GenuineIntel")},
               {1, {0x600, 0, 0, 1u << 18}},
               {3, {0, 0x01020304u, 0xA0B0C0D0u, 0x0000FFEEu}}};
    ProcessorInfo info;
    EXPECT_TRUE(info.hasCpuSerial());
    // The text takes ebx, ecx and edx of leaf 3 in turn, each as two groups of four lower-case hex
    // digits with leading zeros kept.
    EXPECT_STREQ(info.getCpuSerial(), "0102-0304-a0b0-c0d0-0000-ffee");
}

TEST_F(ProcessorInfoFake, NoCpuidAtAll)
{
    gLeaves.clear();
    gProcessors = 3;
    ProcessorInfo info;
    EXPECT_STREQ(info.getVendor(), "Generic_x86");
    EXPECT_EQ(info.getCpuInfo().features, 0u);
    // Without CPUID the processor count still comes from the system, each processor counting as a
    // physical one.
    EXPECT_EQ(info.getPhysicalCPUs(), 3u);
    EXPECT_FALSE(info.isPentium());
    // The outputs start at 9 so that the zeros below prove that getAPIC writes both of them.
    uint8_t package = 9, logical = 9;
    ProcessorInfo::getAPIC(package, logical);
    EXPECT_EQ(package, 0);
    EXPECT_EQ(logical, 0);
}

TEST_F(ProcessorInfoFake, ApicSplitsPackageAndLogical)
{
    // The top byte of EBX is the APIC id, 0x0B or 11, and the package holds 4 logical processors.
    // The id therefore splits into package 11 / 4 = 2 and logical processor 11 % 4 = 3.
    gLeaves = {{0, vendorLeaf("GenuineIntel")}, {1, {kFamily15, (0x0Bu << 24) | (4u << 16), 0, kHtBit}}};
    EXPECT_EQ(ProcessorInfo::getAPIC_bits(), 0x0Bu);
    uint8_t package = 0, logical = 0;
    ProcessorInfo::getAPIC(package, logical);
    EXPECT_EQ(package, 2);
    EXPECT_EQ(logical, 3);
    uint32_t apic = 0;
    uint64_t stamp = 0;
    ProcessorInfo::rdtscCpuid(&apic, &stamp);
    EXPECT_EQ(apic, 0x0Bu);
}

uint32_t gTopologyLogical = 0, gTopologyPackages = 0;
bool gTopologyKnown = false;

bool fakeTopology(uint32_t& logical, uint32_t& packages)
{
    logical = gTopologyLogical;
    packages = gTopologyPackages;
    return gTopologyKnown;
}

const ProcessorInfo::Probe kFakeTopologyProbe{fakeCpuid, fakeCount, fakeTopology};

// What the system reports counts over the CPUID test, which knows neither
// family-6 Intel nor any other vendor's processors.
TEST_F(ProcessorInfoFake, PackagesTheSystemReportsArePhysicalProcessors)
{
    ProcessorInfo::setProbe(&kFakeTopologyProbe);
    // Reported counts win if they are known and plausible: 300 logical processors are first cut to
    // 255, then shared by 2 packages as 127. Three packages for two processors is rejected, as is
    // an unknown topology, and the CPUID rule then gives 8, the value of gProcessors. That number
    // differs from the reported ones, so a wrong source shows.
    const struct
    {
        const char* name;
        const char* vendor;
        uint32_t leaf1Eax;
        bool known;
        uint32_t logical, packages;
        uint32_t physical, logicalCount, logicalPerCpu;
    } cases[] = {
        {"family-6 Intel, one package", "GenuineIntel", 0x600, true, 16, 1, 1, 16, 16},
        {"AMD, one package", "AuthenticAMD", 0xF00, true, 15, 1, 1, 15, 15},
        {"two packages", "AuthenticAMD", 0xF00, true, 64, 2, 2, 64, 32},
        {"300 logical saturate", "AuthenticAMD", 0xF00, true, 300, 2, 2, 255, 127},
        {"unknown: CPUID's rule", "GenuineIntel", 0x600, false, 0, 0, 8, 8, 1},
        {"more packages than processors: CPUID's rule", "GenuineIntel", 0x600, true, 2, 3, 8, 8, 1},
    };
    for (const auto& c : cases) {
        gLeaves = {{0, vendorLeaf(c.vendor)}, {1, {c.leaf1Eax, 2u << 16, 0, kHtBit}}};
        gProcessors = 8;
        gTopologyKnown = c.known;
        gTopologyLogical = c.logical;
        gTopologyPackages = c.packages;
        ProcessorInfo info;
        EXPECT_EQ(info.getPhysicalCPUs(), c.physical) << c.name;
        EXPECT_EQ(info.getLogicalCPUs(), c.logicalCount) << c.name;
        EXPECT_EQ(info.getLogicalPerCPU(), c.logicalPerCpu) << c.name;
    }
}

TEST_F(ProcessorInfoFake, InitRunsOnceUnlessForced)
{
    gLeaves = {{0, vendorLeaf("GenuineIntel")}, {1, {0x600, 0, 0, 0}}};
    gProcessors = 2;
    ProcessorInfo info;
    gProcessors = 6;
    // Construction has already run the detection, so the unforced call must keep 2 although the
    // probe now reports 6.
    info.init(false);
    EXPECT_EQ(info.getPhysicalCPUs(), 2u);
    info.init(true);
    EXPECT_EQ(info.getPhysicalCPUs(), 6u);
    EXPECT_EQ(info.getCpuInfo().size, sizeof(ProcessorInfo::sCPUInfo));
}

TEST(ProcessorInfoSingleton, RegistersAndFeedsTheTimers)
{
    EXPECT_FALSE(ProcessorInfo::InstanceActive());
    {
        ProcessorInfo info;
        EXPECT_EQ(ProcessorInfo::InstancePtr(), &info);
        TimerInit::init(TimerInit::TIMER_MULTIMEDIA);
        EXPECT_EQ(TimerInit::gTimerType, TimerInit::TIMER_MULTIMEDIA);
        EXPECT_EQ(TimerInit::gClockSpeed, 1000000000u);
        EXPECT_EQ(TimerInit::gClockSpeedMillisecondsMultiplier, 1.0);
    }
    EXPECT_FALSE(ProcessorInfo::InstanceActive());
    // The timer values are static and survive the ProcessorInfo above; they are cleared so that
    // the next init has to work without an instance.
    TimerInit::reset();
    TimerInit::init(TimerInit::TIMER_MULTIMEDIA);
    EXPECT_EQ(TimerInit::gClockSpeed, 0u) << "no ProcessorInfo: speed unknown, not a crash";
    TimerInit::reset();
}

TEST(ProcessorInfoMachine, ThisMachineIsPlausible)
{
    ProcessorInfo info;
    EXPECT_EQ(info.getLogicalCPUs(), std::min<long>(sysconf(_SC_NPROCESSORS_ONLN), 255));
    // Physical processors are the packages the system lists.
    std::set<std::string> packages;
    for (long n = 0; n < sysconf(_SC_NPROCESSORS_ONLN); ++n) {
        std::ifstream file("/sys/devices/system/cpu/cpu" + std::to_string(n) + "/topology/physical_package_id");
        std::string package;
        if (file >> package)
            packages.insert(package);
    }
    if (!packages.empty()) {
        EXPECT_EQ(info.getPhysicalCPUs(), packages.size());
    }
    EXPECT_GE(info.getPhysicalCPUs(), 1u);
    EXPECT_EQ(info.getCycles(), 1000000000);
    EXPECT_FLOAT_EQ(info.getGHZ(), 1.0f);
    EXPECT_FLOAT_EQ(info.getMHZ(), 1000.0f);
    EXPECT_TRUE(info.isLittleEndian());
    EXPECT_FALSE(info.isBigEndian());
#if defined(__x86_64__)
    EXPECT_TRUE(info.isPentium());
    EXPECT_TRUE(info.hasSSE2());
    EXPECT_TRUE(info.hasRDTSC());
    EXPECT_EQ(std::strlen(info.getVendor()), 12u);
    EXPECT_GT(std::strlen(info.getCpuName()), 0u);
#endif
}

TEST(ProcessorInfoLoad, MeasuresOnlyAfterTheInterval)
{
    // Only the wall clock is faked. Process times stay real, so the load needs real work below and
    // a clock moved by hand.
    os::enableFakeClock(1000000000ull);
    EXPECT_EQ(ProcessorInfo::getCPULoad(0.5f), 0.0f) << "first call only sets the reference";
    // Busy until the process's own times have moved: on Windows they move in
    // scheduler ticks, so a fixed count of work may fall within one.
    uint64_t kernelStart = 0, userStart = 0, kernel = 0, user = 0;
    ASSERT_TRUE(os::processCpuTimes(kernelStart, userStart));
    // The time limit uses the real clock, since the fake one stands still during the loop and
    // would never end it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Volatile keeps the compiler from removing a loop whose result nobody uses.
    volatile uint64_t sink = 0;
    do {
        for (uint64_t i = 0; i < 1000000; ++i)
            sink = sink + i;
        os::processCpuTimes(kernel, user);
    } while (kernel + user < kernelStart + userStart + 30 * 1000000ull && std::chrono::steady_clock::now() < limit);
    os::advanceFakeClock(100 * 1000000ull);
    EXPECT_EQ(ProcessorInfo::getCPULoad(0.5f), 0.0f) << "within half a second nothing moves";
    // The clock is now 100 + 500 = 600 ms past the reference, beyond the half second, so this call
    // measures anew.
    os::advanceFakeClock(500 * 1000000ull);
    const float load = ProcessorInfo::getCPULoad(0.5f);
    EXPECT_GT(load, 0.0f) << "the busy loop ran within the measured 600 ms";
    os::advanceFakeClock(100 * 1000000ull);
    EXPECT_EQ(ProcessorInfo::getCPULoad(0.5f), load);
    // A negative interval also returns the stored load and does not force a measurement.
    EXPECT_EQ(ProcessorInfo::getCPULoad(-1.0f), load);
    os::disableFakeClock();
}

} // namespace
