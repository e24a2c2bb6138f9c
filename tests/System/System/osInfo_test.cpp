/*
 * Checks system classification, thread snapshots and a few memory helpers. Classification runs on
 * made-up version numbers, while the detection, snapshot and naming tests ask the real system. The
 * detected type is static and shared by all OsInfo objects, so a test that sets it must reset it
 * for those that follow.
 */
#include "osInfo.h"
#include "system.h"

#include "thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

using namespace Kel;

namespace {

TEST(OsInfo, WindowsClassification)
{
    struct Case
    {
        uint32_t platform, major, minor;
        const char* servicePack;
        const char* name;
    };
    // Platform 1 version 4.0 or 4.10 is refined by the service pack text, which may be null. On
    // platform 2 an unlisted 5.x such as 5.3 is Unknown, while 6.1 and 10.0 fall back to the
    // general name.
    const Case cases[] = {
        {0, 3, 10, "", "Microsoft Windows 3.1"},
        {1, 4, 0, "", "Microsoft Windows 95"},
        {1, 4, 0, " C", "Microsoft Windows 95 osr2"},
        {1, 4, 0, " B", "Microsoft Windows 95 osr2"},
        {1, 4, 10, nullptr, "Microsoft Windows 98"},
        {1, 4, 10, " A", "Microsoft Windows 98 se"},
        {1, 4, 90, "", "Microsoft Windows Millennium"},
        {1, 5, 0, "", "Unknown"},
        {2, 4, 0, "Service Pack 6", "Microsoft Windows NT"},
        {2, 5, 0, "", "Microsoft Windows 2000"},
        {2, 5, 1, "Service Pack 2", "Microsoft Windows XP"},
        {2, 5, 2, "", "Microsoft Windows Server"},
        {2, 5, 3, "", "Unknown"},
        {2, 6, 0, "", "Microsoft Windows Vista"},
        {2, 6, 1, "", "Microsoft Windows"},
        {2, 10, 0, "", "Microsoft Windows"},
        {3, 1, 0, "", "Unknown"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(OsInfo::typeName(OsInfo::classifyWindows(c.platform, c.major, c.minor, c.servicePack)), c.name)
            << c.platform << " " << c.major << "." << c.minor;
    EXPECT_STREQ(OsInfo::typeName(OsInfo::OS_NOT_DETECTED), "Not Detected");
}

TEST(OsInfo, RequirementsCompareTypeValues)
{
    OsInfo info;
    // Set after the object is built, so the comparison uses this value whatever the constructor
    // stored.
    OsInfo::osType = OsInfo::classifyWindows(2, 6, 1, "");
    EXPECT_TRUE(info.os_meetsRequirements(OsInfo::OS_WINXP));
    OsInfo::osType = OsInfo::OS_WINNT;
    // Only the order of the enum values counts: NT ranks above 95 osr2 and below 98, so it passes
    // one and fails the other.
    EXPECT_TRUE(info.os_meetsRequirements(OsInfo::OS_WIN95_OSR2));
    EXPECT_FALSE(info.os_meetsRequirements(OsInfo::OS_WIN98));
    OsInfo::reset();
}

TEST(OsInfo, ThisSystemIsLinux)
{
    OsInfo::reset();
    EXPECT_EQ(OsInfo::osType, OsInfo::OS_NOT_DETECTED);
    OsInfo info;
    EXPECT_EQ(info.os_getVersion(), OsInfo::OS_LINUX);
    EXPECT_STREQ(info.os_getString(), "Linux Flavour");
    EXPECT_GE(info.os_getBuild().major, 2u);
    EXPECT_TRUE(info.os_meetsRequirements(OsInfo::OS_WINDOWS));
}

TEST(OsInfo, SnapshotDiffKeepsNewIdsInOrder)
{
    std::vector<uint32_t> before{1, 2};
    EXPECT_EQ(OsInfo::getProcessThreadsSnapshotDiff(before, {2, 3, 4}), (std::vector<uint32_t>{3, 4}));
    // The result follows the order of the second list and is not sorted: 4, 1, 3 loses the known 1
    // and gives 4, 3.
    EXPECT_EQ(OsInfo::getProcessThreadsSnapshotDiff(before, {4, 1, 3}), (std::vector<uint32_t>{4, 3}));
    std::vector<uint32_t> none;
    EXPECT_EQ(OsInfo::getProcessThreadsSnapshotDiff(none, {5}), (std::vector<uint32_t>{5}));
}

TEST(OsInfo, SnapshotSeesANewThreadAndNamesIt)
{
    std::vector<uint32_t> before;
    ASSERT_TRUE(OsInfo::getProcessThreadsSnapshot(before));
    std::atomic<uint32_t> id{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        id = os::currentThreadId();
        while (!stop)
            std::this_thread::yield();
    });
    // Zero means the worker has not published its id yet. It must be running before the second
    // snapshot is taken, or the diff could miss it.
    while (id == 0)
        std::this_thread::yield();
    std::vector<uint32_t> after;
    ASSERT_TRUE(OsInfo::getProcessThreadsSnapshot(after));
    OsInfo::setThreadName(id, "task-thread");
    char name[32] = {};
    EXPECT_TRUE(os::threadName(id, name, sizeof name));
    // The worker is kept spinning until here because the snapshot, the naming and the reading of
    // the name all need a live thread.
    stop = true;
    worker.join();
    // Other threads may start meanwhile (a sanitiser's, a library's): the diff
    // holds the new thread and nothing that was there before.
    const std::vector<uint32_t> diff = OsInfo::getProcessThreadsSnapshotDiff(before, after);
    EXPECT_NE(std::find(diff.begin(), diff.end(), id.load()), diff.end());
    for (const uint32_t started : diff)
        EXPECT_EQ(std::find(before.begin(), before.end(), started), before.end()) << started;
    EXPECT_STREQ(name, "task-thread");
}

TEST(OsInfo, StaticRecordsAreClearAtLoad)
{
    for (const auto& record : OsInfo::osThread)
        EXPECT_EQ(record.threadId, 0u);
}

TEST(System, MemoryCompareWithOneValue)
{
    const uint8_t bytes[] = {'a', 'a', 'b'};
    // A length of zero compares nothing and counts as equal; with length 3 the final b breaks the
    // match.
    EXPECT_TRUE(cSystem::memcmp(bytes, 'a', 0));
    EXPECT_TRUE(cSystem::memcmp(bytes, 'a', 2));
    EXPECT_FALSE(cSystem::memcmp(bytes, 'a', 3));
    char target[4] = {};
    cSystem::memcpy(target, "abc", 4);
    EXPECT_STREQ(target, "abc");
    cSystem::init(true, false, true, false, true);
}

} // namespace
