/*
 * Tests processor counts, topology, CPUID and system version, and the replaceable affinity
 * backend. The topology reader is run against made-up folders written to a scratch directory,
 * where the right counts are known, and then against the real machine, where only relations
 * between the counts can be checked. The affinity tests use the system backend first and then swap
 * in a fake one, which has to be taken out again because the backend is shared by the whole
 * process.
 */
#include "affinity.h"
#include "processor.h"
#include "thread.h"

#include "scratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace {

TEST(Processor, CountIsTheOnlineCount)
{
    EXPECT_EQ(os::processorCount(), static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
}

// A made-up processor folder: "online" and, per processor, its package and core.
struct FakeProcessor
{
    int number, package, core;
};

void writeProcessorFolder(const std::filesystem::path& folder, const char* online,
                          std::initializer_list<FakeProcessor> processors)
{
    // Folders of the previous case must go first: a leftover cpu1 would give the case "an online
    // processor without topology" the very files it needs to lack.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "online") << online << "\n";
    for (const FakeProcessor& p : processors) {
        const auto topology = folder / ("cpu" + std::to_string(p.number)) / "topology";
        std::filesystem::create_directories(topology);
        std::ofstream(topology / "physical_package_id") << p.package << "\n";
        std::ofstream(topology / "core_id") << p.core << "\n";
    }
}

TEST(Processor, TopologyCountsPackagesAndCores)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows reports its topology itself; there is no processor folder to read";
#endif
    const auto folder = kelTest::scratchFolder("processorTopology");
    // A core is identified by package and core id together: in the second case core ids 0 and 1
    // occur in both packages and count as 4 cores. In the third, cpu1 is the only processor of
    // package 1 but is missing from "0,2-3", so one package remains.
    const struct
    {
        const char* name;
        const char* online;
        std::initializer_list<FakeProcessor> processors;
        bool read;
        uint32_t logical, cores, packages;
    } cases[] = {
        {"one package, four cores, two threads each", "0-7",
         {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 0, 0}, {5, 0, 1}, {6, 0, 2}, {7, 0, 3}}, true, 8, 4, 1},
        {"two packages with the same core ids", "0-3", {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, 1, 1}}, true, 4, 4, 2},
        {"offline processors are left out", "0,2-3", {{0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {3, 0, 2}}, true, 3, 3, 1},
        {"a single processor", "0", {{0, 0, 0}}, true, 1, 1, 1},
        {"an online processor without topology", "0-1", {{0, 0, 0}}, false, 0, 0, 0},
        {"a list that is no list", "0-x", {{0, 0, 0}}, false, 0, 0, 0},
        {"a range backwards", "3-1", {{1, 0, 0}}, false, 0, 0, 0},
        {"an empty list", "", {{0, 0, 0}}, false, 0, 0, 0},
        {"a range too large to be true", "0-4294967295", {{0, 0, 0}}, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        writeProcessorFolder(folder, c.online, c.processors);
        os::ProcessorTopology topology{};
        ASSERT_EQ(os::processorTopology(topology, folder.string().c_str()), c.read) << c.name;
        // A rejected folder is judged by the return value alone; the zeros in its row are not
        // compared.
        if (!c.read)
            continue;
        EXPECT_EQ(topology.logical, c.logical) << c.name;
        EXPECT_EQ(topology.cores, c.cores) << c.name;
        EXPECT_EQ(topology.packages, c.packages) << c.name;
    }
    std::filesystem::remove_all(folder);
    os::ProcessorTopology topology{};
    EXPECT_FALSE(os::processorTopology(topology, folder.string().c_str())) << "a missing folder";
}

TEST(Processor, TopologyOfThisMachine)
{
    os::ProcessorTopology topology{};
    ASSERT_TRUE(os::processorTopology(topology));
    EXPECT_EQ(topology.logical, os::processorCount());
    EXPECT_GE(topology.cores, topology.packages);
    EXPECT_LE(topology.cores, topology.logical);
    EXPECT_GE(topology.packages, 1u);
}

TEST(Processor, CpuidNamesAVendor)
{
    uint32_t a, b, c, d;
    if (!os::cpuid(0, a, b, c, d))
        GTEST_SKIP() << "no CPUID on this processor";
    // Three registers of 4 bytes each make 12 characters, and the 13th holds the terminator.
    char vendor[13];
    // CPUID leaf 0 spreads the vendor text over EBX, EDX and ECX in that order, which is why d is
    // copied before c.
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    vendor[12] = '\0';
    // A zero byte in any of the registers would end the string before 12.
    EXPECT_EQ(std::strlen(vendor), 12u);
    EXPECT_GE(a, 1u);
    const uint64_t t0 = os::readTimeStampSerialised();
    const uint64_t t1 = os::readTimeStamp();
    EXPECT_GE(t1, t0);
}

TEST(Processor, SystemVersionIsParsed)
{
    os::SystemVersion version;
    ASSERT_TRUE(os::systemVersion(version));
#if defined(_WIN32)
    EXPECT_STREQ(version.name, "Windows");
    EXPECT_GE(version.major, 5u);
#else
    EXPECT_STREQ(version.name, "Linux");
    EXPECT_GE(version.major, 2u);
#endif
    // The numbers are the release's own.
    const std::string numbers = std::to_string(version.major) + "." + std::to_string(version.minor) + ".";
    // Comparing only the first numbers.size() characters makes this a prefix test. The closing dot
    // matters: for version 6.1 the prefix "6.1." does not match a release such as "6.10.3".
    EXPECT_EQ(std::string(version.release).compare(0, numbers.size(), numbers), 0) << version.release;
}

TEST(Affinity, SystemBackendKeepsThreadsOnTheProcessMask)
{
    uint64_t mask = 0;
    ASSERT_TRUE(os::affinity().processMask(mask));
    EXPECT_NE(mask, 0u);
    // Uses the mask the process already has, so the request names only processors that are
    // allowed. An empty mask and thread id 0 must both be refused.
    EXPECT_TRUE(os::affinity().setThreadMask(os::currentThreadId(), mask));
    EXPECT_FALSE(os::affinity().setThreadMask(os::currentThreadId(), 0));
    EXPECT_FALSE(os::affinity().setThreadMask(0, mask));
}

struct NullAffinity final : os::AffinityBackend
{
    // A fixed value that the test can recognise as coming from this backend.
    bool processMask(uint64_t& mask) override { mask = 0x300; return true; }
    bool setProcessMask(uint64_t) override { return true; }
    bool setThreadMask(uint32_t, uint64_t) override { return true; }
    void yield() override {}
};

TEST(Affinity, BackendCanBeReplacedAndRestored)
{
    NullAffinity fake;
    os::AffinityBackend* system = os::setAffinityBackend(&fake);
    uint64_t mask = 0;
    ASSERT_TRUE(os::affinity().processMask(mask));
    EXPECT_EQ(mask, 0x300u);
    // Passing null brings the system backend back and returns the one replaced. This has to happen
    // before fake goes out of scope, or the process would keep a pointer to a dead object.
    EXPECT_EQ(os::setAffinityBackend(nullptr), &fake);
    EXPECT_EQ(&os::affinity(), system);
}

} // namespace
