/*
 * Collects processor facts into mInfo and offers direct CPUID, load and time-stamp readings. The
 * constructor runs init, which fills in clock speed, processor counts, features, serial, brand
 * name and vendor. CPUID queries, the processor count and the topology go through a replaceable
 * Probe, whereas clocks, CPU times and stamps come straight from the os layer. CPUID queries read
 * the probe pointer anew, while mInfo keeps what the probe in place during init reported.
 */
#include "processorInfo.h"

#include "affinity.h"
#include "clock.h"
#include "processor.h"
#include "thread.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace Kel {

template class tSingleton<ProcessorInfo>;

namespace {

bool systemTopology(uint32_t& logical, uint32_t& packages)
{
    os::ProcessorTopology topology{};
    if (!os::processorTopology(topology))
        return false;
    logical = topology.logical;
    packages = topology.packages;
    return true;
}

const ProcessorInfo::Probe kSystemProbe{os::cpuid, os::processorCount, systemTopology};
// Not null at any time, because setProbe turns null into kSystemProbe. Only the pointer is stored,
// so a Probe set here must outlive its use.
std::atomic<const ProcessorInfo::Probe*> gProbe{&kSystemProbe};

constexpr uint32_t kExtendedBase = 0x80000000u;

bool bit(uint32_t value, unsigned n)
{
    return (value >> n) & 1u;
}

uint8_t saturate8(uint32_t value)
{
    return value > 255 ? 255 : static_cast<uint8_t>(value);
}

void copyText(char* target, size_t size, const char* text)
{
    std::snprintf(target, size, "%s", text);
}

} // namespace

void ProcessorInfo::setProbe(const Probe* probe)
{
    gProbe.store(probe ? probe : &kSystemProbe);
}

ProcessorInfo::ProcessorInfo()
{
    mInfo = {};
    init(false);
}

ProcessorInfo::~ProcessorInfo() = default;

uint32_t ProcessorInfo::getLogicalPerCPU() const
{
    return mInfo.physicalProcessors ? mInfo.logicalProcessors / mInfo.physicalProcessors : 0;
}

bool ProcessorInfo::isPentium() const
{
    uint32_t a, b, c, d;
    return gProbe.load()->cpuid(0, a, b, c, d);
}

bool ProcessorInfo::cpuid(uint32_t leaf, uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx)
{
    // The base leaf reports the highest extended leaf, and anything above that is refused before
    // it is asked for. The inner call passes the base itself, which skips this block, so the
    // recursion is one level deep.
    if (leaf > kExtendedBase) {
        uint32_t highest = 0, b, c, d;
        if (!cpuid(kExtendedBase, highest, b, c, d))
            highest = 0;
        if (leaf > highest)
            return false;
    }
    return gProbe.load()->cpuid(leaf, eax, ebx, ecx, edx);
}

const char* ProcessorInfo::getProcessorVendorId()
{
    static char vendor[13];
    uint32_t a, b, c, d;
    if (!cpuid(0, a, b, c, d))
        return "Generic_x86";
    // The twelve characters lie in EBX, EDX, ECX order. The buffer is static, so each call
    // rewrites the same storage and the returned pointer stays valid.
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    vendor[12] = '\0';
    return vendor;
}

bool ProcessorInfo::HTSupported()
{
    uint32_t a, b, c, d;
    // Leaf 0 only tests availability; leaf 1 then overwrites the registers, and d keeps its
    // feature bits for the return because the vendor call uses variables of its own.
    if (!cpuid(0, a, b, c, d) || !cpuid(1, a, b, c, d))
        return false;
    const uint32_t family = (a >> 8) & 0xF, extendedFamily = (a >> 20) & 0xF;
    if (family != 15 && extendedFamily == 0)
        return false;
    if (std::strcmp(getProcessorVendorId(), "GenuineIntel") != 0)
        return false;
    return bit(d, 28);
}

uint32_t ProcessorInfo::logicalProcessorsPerPackage()
{
    if (!HTSupported())
        return 1;
    uint32_t a, b, c, d;
    if (!cpuid(1, a, b, c, d))
        return 1;
    // Bits 16 to 23 of EBX; a 0 becomes 1 so that the result can serve as a divisor.
    const uint32_t count = (b >> 16) & 0xFF;
    return count ? count : 1;
}

void ProcessorInfo::countProcessors(uint32_t systemCount, uint32_t logicalPerPackage, uint8_t& physical,
                                    uint8_t& logical)
{
    if (systemCount == 0)
        systemCount = 1;
    if (logicalPerPackage == 0)
        logicalPerPackage = 1;
    // 8 system processors with 2 per package give 4 packages and 8 logical processors. When a
    // package claims more than the system has, as with 1 and 2, each system processor counts as a
    // package, giving 1 and 2.
    const uint32_t packages = logicalPerPackage <= systemCount ? systemCount / logicalPerPackage : systemCount;
    physical = saturate8(packages);
    // 64 bits keep the product from wrapping before it is capped.
    const uint64_t logicalCount = static_cast<uint64_t>(logicalPerPackage) * packages;
    logical = logicalCount > 255 ? 255 : static_cast<uint8_t>(logicalCount);
}

uint32_t ProcessorInfo::detectFeatures()
{
    uint32_t features = 0;
    uint32_t a, b, c, d;
    if (cpuid(1, a, b, c, d)) {
        // Built inside this block because the rows copy c and d, which must hold the leaf 1
        // values.
        const struct
        {
            uint32_t feature;
            uint32_t reg;
            unsigned bit;
        } table[] = {
            {FEATURE_RDTSC, d, 4},           {FEATURE_CMOV, d, 15}, {FEATURE_SSE, d, 25},
            {FEATURE_SSE2, d, 26},           {FEATURE_MMX, d, 23},  {FEATURE_SSE3, c, 0},
            {FEATURE_SPEEDSTEP, c, 7},       {FEATURE_THERMAL_MONITOR, d, 29},
            {FEATURE_IA64, d, 30},           {FEATURE_CPU_SERIAL, d, 18},
            {FEATURE_FPU, d, 0},             {FEATURE_ACPI, d, 22},
        };
        for (const auto& row : table)
            if (bit(row.reg, row.bit))
                features |= row.feature;
        if (bit(d, 15) && bit(d, 0))
            features |= FEATURE_FCMOV;
    }
    if (cpuid(kExtendedBase + 1, a, b, c, d) && bit(d, 31))
        features |= FEATURE_3DNOW;
    if (HTSupported())
        features |= FEATURE_HT;
    return features;
}

void ProcessorInfo::init(bool force)
{
    // A nonzero size doubles as the mark that mInfo has been filled.
    if (mInfo.size != 0 && !force)
        return;
    mInfo = {};
    mInfo.size = sizeof(sCPUInfo);
    mInfo.clockSpeed = calculateClockSpeed(true);
    // Physical processors are packages. Where the system names them, its word
    // counts: the CPUID hyper-threading test knows neither current Intel
    // families nor other vendors, and would count every core as a package.
    const Probe& probe = *gProbe.load();
    uint32_t logical = 0, packages = 0;
    // A null topology function, a failed query, a zero count or more packages than logical
    // processors falls back to the CPUID estimate.
    if (probe.topology && probe.topology(logical, packages) && logical > 0 && packages > 0 && packages <= logical) {
        mInfo.physicalProcessors = saturate8(packages);
        mInfo.logicalProcessors = saturate8(logical);
    } else {
        countProcessors(probe.processorCount(), logicalProcessorsPerPackage(), mInfo.physicalProcessors,
                        mInfo.logicalProcessors);
    }
    mInfo.features = detectFeatures();

    uint32_t a, b, c, d;
    if (hasCpuSerial() && cpuid(3, a, b, c, d)) {
        const uint32_t words[3] = {b, c, d};
        uint8_t bytes[12];
        // Splits each register from its top byte down, so a word of 0x01020304 prints as
        // 0102-0304.
        for (int w = 0; w < 3; ++w)
            for (int i = 0; i < 4; ++i)
                bytes[w * 4 + i] = static_cast<uint8_t>(words[w] >> (24 - 8 * i));
        std::snprintf(mInfo.serial, sizeof mInfo.serial, "%.2x%.2x-%.2x%.2x-%.2x%.2x-%.2x%.2x-%.2x%.2x-%.2x%.2x",
                      bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                      bytes[9], bytes[10], bytes[11]);
    }

    uint32_t brand[12];
    if (cpuid(kExtendedBase + 2, brand[0], brand[1], brand[2], brand[3]) &&
        cpuid(kExtendedBase + 3, brand[4], brand[5], brand[6], brand[7]) &&
        cpuid(kExtendedBase + 4, brand[8], brand[9], brand[10], brand[11])) {
        // The 48 characters need all three leaves; otherwise the name stays empty from the reset
        // above.
        std::memcpy(mInfo.name, brand, 48);
        mInfo.name[48] = '\0';
    }
    copyText(mInfo.vendor, sizeof mInfo.vendor, getProcessorVendorId());
}

int64_t ProcessorInfo::calculateClockSpeed(bool pinProcess)
{
    if (const uint64_t frequency = os::performanceFrequency())
        return static_cast<int64_t>(frequency);

    // Without a performance counter the time-stamp counter is timed against the millisecond clock.
    const int savedPriority = os::currentThreadPriority();
    os::setCurrentThreadPriority(os::kPriorityTimeCritical);
    uint64_t savedMask = 0;
    const bool pinned = pinProcess && os::affinity().processMask(savedMask);
    if (pinned) {
        // Isolates the lowest set bit, so a mask of 12 gives 4: both stamps should come from one
        // processor, as counters may differ between processors.
        const uint64_t lowest = savedMask ? savedMask & (~savedMask + 1) : 1;
        os::affinity().setProcessMask(lowest);
        os::sleepMilliseconds(0);
    }
    const uint32_t t0 = os::systemMilliseconds32();
    while (os::systemMilliseconds32() == t0) {
    }
    const uint64_t stamp0 = os::readTimeStamp();
    uint32_t t1;
    while ((t1 = os::systemMilliseconds32()) - t0 <= 700) {
    }
    const uint64_t stamp1 = os::readTimeStamp();
    os::setCurrentThreadPriority(savedPriority);
    if (pinned) {
        os::affinity().setProcessMask(savedMask);
        os::sleepMilliseconds(0);
    }
    const int64_t microseconds = static_cast<int64_t>(t1 - t0) * 1000;
    // The loop ends at 701 ms or later, so the divisor is at least 701000. Dividing first drops
    // the remainder: 2103000000 ticks over 701 ms give 3000 per microsecond, then 3000000000.
    return static_cast<int64_t>(stamp1 - stamp0) / microseconds * 1000000;
}

float ProcessorInfo::getCPULoad(float minSeconds)
{
    static float lastLoad = 0.0f;
    static uint32_t lastCpu = 0;
    static uint32_t lastTick = 0;
    static bool measured = false;
    // A negative argument only reads the last figure. The first measuring call returns 0, since it
    // just sets the baseline.
    if (minSeconds < 0.0f)
        return lastLoad;
    uint64_t kernel = 0, user = 0;
    os::processCpuTimes(kernel, user);
    const uint32_t cpu = static_cast<uint32_t>((kernel + user) / 10000); // 10 us units
    const uint32_t now = os::systemMilliseconds32();
    if (!measured) {
        measured = true;
        lastCpu = cpu;
        lastTick = now;
        return lastLoad;
    }
    const uint32_t elapsed = now - lastTick;
    // The strict comparison also keeps the divisor above 0. Callers share one baseline, so a
    // measurement by one restarts the interval for the others. A cpu difference of 250 over 1000
    // elapsed gives 0.25.
    if (static_cast<double>(elapsed) > static_cast<double>(minSeconds) * 1000.0) {
        lastLoad = static_cast<float>(static_cast<double>(cpu - lastCpu) / static_cast<double>(elapsed));
        lastCpu = cpu;
        lastTick = now;
    }
    return lastLoad;
}

uint32_t ProcessorInfo::getAPIC_bits()
{
    uint32_t a, b, c, d;
    return cpuid(1, a, b, c, d) ? (b >> 24) & 0xFF : 0;
}

void ProcessorInfo::getAPIC(uint8_t& package, uint8_t& logical)
{
    const uint32_t count = logicalProcessorsPerPackage();
    // Finds how many low bits of the id number the logical processors: a count of 2 gives shift 1,
    // so id 5 splits into logical 1 and package 2.
    unsigned shift = 0;
    while (shift < 8 && (1u << shift) < count)
        ++shift;
    const uint32_t apic = getAPIC_bits();
    logical = static_cast<uint8_t>(apic & ~(0xFFu << shift));
    package = static_cast<uint8_t>(apic >> shift);
}

void ProcessorInfo::rdtscCpuid(uint32_t* apicId, uint64_t* stamp)
{
    uint32_t before, after;
    uint64_t reading;
    // Repeats until the id is the same on both sides of the reading; a stamp taken while the
    // thread changed processors is thrown away.
    do {
        before = getAPIC_bits();
        reading = os::readTimeStamp();
        after = getAPIC_bits();
    } while (before != after);
    if (apicId)
        *apicId = after;
    if (stamp)
        *stamp = reading;
}

uint64_t ProcessorInfo::getTimeStamp(uint64_t* stamp)
{
    // This overload takes the serialised reading and accepts null; the reference overload below
    // takes the plain one.
    const uint64_t value = os::readTimeStampSerialised();
    if (stamp)
        *stamp = value;
    return value;
}

uint64_t ProcessorInfo::getTimeStamp(uint64_t& stamp)
{
    stamp = os::readTimeStamp();
    return stamp;
}

} // namespace Kel
