// ProcessorInfo: the processor the engine runs on, as CPUID, the system and the
// clocks describe it: feature flags, vendor, brand and serial texts, logical and
// physical processor counts and the clock speed the timers report. Root makes
// the one instance on the main thread; afterwards it is only read. The static
// load and vendor queries keep unlocked state for one thread. Nothing fails: what
// CPUID cannot tell is 0 or empty, the vendor then "Generic_x86".
#pragma once

#include "kelExport.h"
#include "singleton.h"

#include <cstdint>

namespace Kel {

class KEL_API ProcessorInfo : public tSingleton<ProcessorInfo>
{
public:
    enum eFeature : uint32_t {
        FEATURE_RDTSC = 1u << 0,
        FEATURE_CMOV = 1u << 1,
        FEATURE_FCMOV = 1u << 2,
        FEATURE_SSE = 1u << 3,
        FEATURE_SSE2 = 1u << 4,
        FEATURE_3DNOW = 1u << 5,
        FEATURE_MMX = 1u << 6,
        FEATURE_HT = 1u << 7,
        FEATURE_SSE3 = 1u << 8,
        FEATURE_SPEEDSTEP = 1u << 9,
        FEATURE_THERMAL_MONITOR = 1u << 10,
        FEATURE_IA64 = 1u << 11,
        FEATURE_CPU_SERIAL = 1u << 12,
        FEATURE_FPU = 1u << 13,
        FEATURE_ACPI = 1u << 14
    };

    struct sCPUInfo
    {
        uint32_t size;  // the record's own size once initialised, 0 before
        uint32_t features;
        uint8_t logicalProcessors;  // saturates at 255
        uint8_t physicalProcessors; // saturates at 255
        char vendor[32];
        char serial[30];
        char name[49]; // 48 bytes of brand text and a terminator
        int64_t clockSpeed;
    };

    // Where CPUID values and the processor counts come from; tests replace it.
    // topology gives the logical processors and the packages as the system
    // reports them; where it is null or fails, the counts come from CPUID.
    struct Probe
    {
        bool (*cpuid)(uint32_t leaf, uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx);
        uint32_t (*processorCount)();
        bool (*topology)(uint32_t& logical, uint32_t& packages) = nullptr;
    };
    // Null restores the processor's own.
    static void setProbe(const Probe* probe);

    ProcessorInfo();
    ~ProcessorInfo();

    bool hasRDTSC() const { return has(FEATURE_RDTSC); }
    bool hasCMOV() const { return has(FEATURE_CMOV); }
    bool hasFCMOV() const { return has(FEATURE_FCMOV); }
    bool hasSSE() const { return has(FEATURE_SSE); }
    bool hasSSE2() const { return has(FEATURE_SSE2); }
    bool has3DNow() const { return has(FEATURE_3DNOW); }
    bool hasMMX() const { return has(FEATURE_MMX); }
    bool hasHT() const { return has(FEATURE_HT); }
    bool hasSSE3() const { return has(FEATURE_SSE3); }
    bool hasSpeedstep() const { return has(FEATURE_SPEEDSTEP); }
    bool hasThermalMonitor() const { return has(FEATURE_THERMAL_MONITOR); }
    bool isIA64() const { return has(FEATURE_IA64); }
    bool hasCpuSerial() const { return has(FEATURE_CPU_SERIAL); }
    bool hasFPU() const { return has(FEATURE_FPU); }
    bool hasACPI() const { return has(FEATURE_ACPI); }

    const char* getVendor() const { return mInfo.vendor; }
    const char* getCpuSerial() const { return mInfo.serial; }
    const char* getCpuName() const { return mInfo.name; }
    uint32_t getLogicalCPUs() const { return mInfo.logicalProcessors; }
    uint32_t getPhysicalCPUs() const { return mInfo.physicalProcessors; }
    uint32_t getLogicalPerCPU() const;
    int64_t getCycles() const { return mInfo.clockSpeed; }
    float getMHZ() const { return static_cast<float>(static_cast<double>(mInfo.clockSpeed) * 1e-6); }
    float getGHZ() const { return static_cast<float>(static_cast<double>(mInfo.clockSpeed) * 1e-9); }
    const sCPUInfo& getCpuInfo() const { return mInfo; }
    bool isLittleEndian() const { return true; }
    bool isBigEndian() const { return false; }
    bool isPentium() const;

    static int64_t calculateClockSpeed(bool pinProcess);
    static float getCPULoad(float minSeconds);
    static uint32_t getAPIC_bits();
    static void getAPIC(uint8_t& package, uint8_t& logical);
    static void rdtscCpuid(uint32_t* apicId, uint64_t* stamp);

    // Physical and logical counts from the system's processor count and the
    // logical processors per package (both saturated to 8 bits).
    static void countProcessors(uint32_t systemCount, uint32_t logicalPerPackage, uint8_t& physical,
                                uint8_t& logical);
    // Re-runs the detection (with force) through the current probe.
    void init(bool force);

private:
    bool has(uint32_t feature) const { return (mInfo.features & feature) != 0; }

    static bool cpuid(uint32_t leaf, uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx);
    static bool HTSupported();
    static uint32_t logicalProcessorsPerPackage();
    static const char* getProcessorVendorId();
    static uint64_t getTimeStamp(uint64_t* stamp);
    static uint64_t getTimeStamp(uint64_t& stamp);
    static uint32_t detectFeatures();

    sCPUInfo mInfo;
};

extern template class tSingleton<ProcessorInfo>;

} // namespace Kel
