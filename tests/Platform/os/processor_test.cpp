#include "affinity.h"
#include "processor.h"
#include "thread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace {

TEST(Processor, CountIsTheOnlineCount)
{
    EXPECT_EQ(os::processorCount(), static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
}

TEST(Processor, CpuidNamesAVendor)
{
    uint32_t a, b, c, d;
    if (!os::cpuid(0, a, b, c, d))
        GTEST_SKIP() << "no CPUID on this processor";
    char vendor[13];
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    vendor[12] = '\0';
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
    EXPECT_STREQ(version.name, "Linux");
    EXPECT_GE(version.major, 2u);
}

TEST(Affinity, SystemBackendKeepsThreadsOnTheProcessMask)
{
    uint64_t mask = 0;
    ASSERT_TRUE(os::affinity().processMask(mask));
    EXPECT_NE(mask, 0u);
    EXPECT_TRUE(os::affinity().setThreadMask(os::currentThreadId(), mask));
    EXPECT_FALSE(os::affinity().setThreadMask(os::currentThreadId(), 0));
    EXPECT_FALSE(os::affinity().setThreadMask(0, mask));
}

struct NullAffinity final : os::AffinityBackend
{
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
    EXPECT_EQ(os::setAffinityBackend(nullptr), &fake);
    EXPECT_EQ(&os::affinity(), system);
}

} // namespace
