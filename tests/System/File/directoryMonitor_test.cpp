/*
 * These tests check that changes made in a temporary folder reach the callbacks of directory
 * watches as the expected events. The callbacks append to static lists, which a test empties and
 * compares after each change. Watches set up directly deliver while the test's own thread sleeps
 * alertably, whereas those handed to a DirectoryMonitorTask deliver on the task's thread, so the
 * test waits on a condition variable instead. The watch table is static too, so the fixture resets
 * it before and after each test. One test skips the file system and passes hand-made change
 * records straight to the parser.
 */
#include "directoryMonitor.h"

#include "clock.h"
#include "fileHelpers.h"
#include "thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include "wine.h"
#endif

namespace Kel {
namespace {

using Events = std::vector<std::pair<int, std::string>>;

// What each callback saw, and on which thread; callbacks may run on any thread.
template <int N>
struct Seen
{
    // Each N has its own set of these statics. The callback gets no context argument, so this is
    // how two watches are told apart.
    static inline std::mutex guard;
    static inline std::condition_variable changed;
    static inline Events events;
    static inline uint32_t thread = 0;

    static bool callback(eDirectoryMonitor event, const String& name)
    {
        {
            std::lock_guard<std::mutex> lock(guard);
            events.emplace_back(int(event), std::string(name.c_str()));
            thread = os::currentThreadId();
        }
        // Called after the lock is released, so a woken waiter does not run straight into a held
        // mutex.
        changed.notify_all();
        return true;
    }
    static Events take()
    {
        std::lock_guard<std::mutex> lock(guard);
        // Reads and empties the list under one lock, so an event arriving in between cannot be
        // lost.
        return std::exchange(events, {});
    }
    static size_t count()
    {
        std::lock_guard<std::mutex> lock(guard);
        return events.size();
    }
    // For callbacks of another thread.
    static bool waitFor(size_t count, int milliseconds)
    {
        std::unique_lock<std::mutex> lock(guard);
        // The condition is checked before the first wait, so events that came earlier count as
        // well. False means the time ran out.
        return changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return events.size() >= count; });
    }
};

// Sleeps alertably, so that this thread's watches deliver, until count events
// arrived (or a generous limit), then a little longer to catch any extra.
template <int N>
Events deliverOnThisThread(size_t count)
{
    // Five seconds at most; if events are missing, the caller's comparison fails instead of the
    // test hanging. With count 0 this loop is skipped and the settling time alone collects events.
    const uint64_t limit = os::monotonicMilliseconds() + 5000;
    while (Seen<N>::count() < count && os::monotonicMilliseconds() < limit)
        os::sleepAlertable(20);
    const uint64_t settle = os::monotonicMilliseconds() + 60;
    while (os::monotonicMilliseconds() < settle)
        os::sleepAlertable(20);
    return Seen<N>::take();
}

// Opening with "w" and writing an empty text creates a file without changing any content, which is
// how the tests get a lone "added" event. Mode "a" changes an existing file.
void writeFile(const std::string& path, const char* text, const char* mode = "w")
{
    std::FILE* file = std::fopen(path.c_str(), mode);
    ASSERT_NE(file, nullptr) << path;
    std::fputs(text, file);
    std::fclose(file);
}

class DirectoryMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DirectoryMonitor::resetSlots();
        // A writable array, because mkdtemp puts the final name in place of the X characters.
        char folder[] = "/tmp/kelMonitorXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        mFolder = folder;
        Seen<0>::take();
        Seen<1>::take();
    }
    void TearDown() override
    {
        // Comes before the deletion, so that the folder is not taken apart under the test's own
        // watches.
        DirectoryMonitor::resetSlots();
        // Selects the overload that reports errors here instead of throwing from the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    std::string at(const std::string& name) const { return mFolder + "/" + name; }

    std::string mFolder;
};

TEST_F(DirectoryMonitorTest, SlotsAreTakenInOrderAndOnlyForDirectories)
{
    writeFile(at("plain.txt"), "x");
    // The empty name is passed on as it is below; at("") would give the folder itself with a
    // slash, which is a directory.
    const char* const notDirectories[] = {"plain.txt", "missing", ""};
    for (const char* name : notDirectories)
        EXPECT_EQ(DirectoryMonitor::monitorDirectory(*name ? at(name).c_str() : "", Seen<0>::callback, false),
                  DirectoryMonitor::kSlots)
            << name;
    // Refused calls must not leave a half-filled slot behind.
    for (const sMonitorDirectory& slot : DirectoryMonitor::dirs) {
        EXPECT_TRUE(slot.isFree());
        EXPECT_EQ(slot.directory, os::kInvalidDirectoryWatch);
    }
    // The same folder may be watched twice; each call takes a slot of its own.
    EXPECT_EQ(DirectoryMonitor::monitorDirectory(mFolder.c_str(), Seen<0>::callback, false), 0u);
    EXPECT_EQ(DirectoryMonitor::monitorDirectory(mFolder.c_str(), Seen<0>::callback, true), 1u);
    EXPECT_STREQ(DirectoryMonitor::dirs[1].path, mFolder.c_str());
    EXPECT_TRUE(DirectoryMonitor::dirs[1].watchSubtree);
    EXPECT_TRUE(DirectoryMonitor::dirs[2].isFree());
}

TEST_F(DirectoryMonitorTest, TableHoldsThirtyTwoWatches)
{
    for (unsigned i = 0; i < DirectoryMonitor::kSlots; ++i)
        ASSERT_EQ(DirectoryMonitor::monitorDirectory(mFolder.c_str(), Seen<0>::callback, false), i);
    // With the table full, the call returns kSlots, the same value as for a path that is no
    // directory.
    EXPECT_EQ(DirectoryMonitor::monitorDirectory(mFolder.c_str(), Seen<0>::callback, false), DirectoryMonitor::kSlots);
    // Every watch still reports.
    writeFile(at("new.txt"), "");
    EXPECT_EQ(deliverOnThisThread<0>(DirectoryMonitor::kSlots),
              Events(DirectoryMonitor::kSlots, {DIRMON_FILE_ADDED, "new.txt"}));
}

TEST_F(DirectoryMonitorTest, FileChangesBecomeEvents)
{
    ASSERT_EQ(DirectoryMonitor::monitorDirectory(mFolder.c_str(), Seen<0>::callback, false), 0u);
    // Followed by a one-letter name in the steps, so that leftovers of the long name would show up
    // in the next event.
    const std::string longName(120, 'l');
    const std::string away = mFolder + "-away"; // beside the folder, unique like it
    // The steps build on each other: "append" needs the a.txt of "create", "delete" the b.txt of
    // "rename", and "moved in" the file that "moved away" put aside. Their order must stay.
    const struct
    {
        const char* name;
        std::function<void()> change;
        Events expected;
    } steps[] = {
        {"create", [&] { writeFile(at("a.txt"), ""); }, {{DIRMON_FILE_ADDED, "a.txt"}}},
        {"append", [&] { writeFile(at("a.txt"), "more", "a"); }, {{DIRMON_FILE_MODIFIED, "a.txt"}}},
        {"touch", [&] { os::touchFile(at("a.txt").c_str()); }, {{DIRMON_FILE_MODIFIED, "a.txt"}}},
        {"rename",
         [&] { std::rename(at("a.txt").c_str(), at("b.txt").c_str()); },
         {{DIRMON_RENAMED_OLD_NAME, "a.txt"}, {DIRMON_RENAMED_NEW_NAME, "b.txt"}}},
        {"delete", [&] { unlink(at("b.txt").c_str()); }, {{DIRMON_FILE_REMOVED, "b.txt"}}},
        {"long name", [&] { writeFile(at(longName), ""); }, {{DIRMON_FILE_ADDED, longName}}},
        {"then a short one", [&] { writeFile(at("s"), ""); }, {{DIRMON_FILE_ADDED, "s"}}},
        {"moved away", [&] { std::rename(at("s").c_str(), away.c_str()); },
         {{DIRMON_FILE_REMOVED, "s"}}},
        {"moved in", [&] { std::rename(away.c_str(), at("t").c_str()); },
         {{DIRMON_FILE_ADDED, "t"}}},
        {"folder", [&] { mkdir(at("folder").c_str(), 0700); }, {}},
    };
    for (const auto& step : steps) {
        step.change();
        // The settling time in the call also catches surplus events, so they fail the step that
        // caused them rather than the next. The "folder" step expects none at all.
        EXPECT_EQ(deliverOnThisThread<0>(step.expected.size()), step.expected) << step.name;
    }
}

TEST_F(DirectoryMonitorTest, SubfoldersReportOnlyWithTheSubtreeFlag)
{
#if defined(_WIN32)
    if (kelTest::runningUnderWine())
        GTEST_SKIP() << "Wine's directory watches leave out the subfolders that existed before the watch";
#endif
    // Made before the watches are set up, so the subtree watch has to find a folder that is
    // already there.
    ASSERT_EQ(mkdir(at("sub").c_str(), 0700), 0);
    ASSERT_EQ(DirectoryMonitor::monitorDirectory(mFolder.c_str(), Seen<0>::callback, false), 0u);
    ASSERT_EQ(DirectoryMonitor::monitorDirectory(mFolder.c_str(), Seen<1>::callback, true), 1u);
    writeFile(at("sub/inner.txt"), "");
    EXPECT_EQ(deliverOnThisThread<1>(1), Events({{DIRMON_FILE_ADDED, "sub/inner.txt"}}));
    // A folder made later is followed too.
    ASSERT_EQ(mkdir(at("sub/later").c_str(), 0700), 0);
    // The events are thrown away; the call gives the watch time to take notice of the new folder
    // before a file appears in it.
    deliverOnThisThread<1>(0);
    writeFile(at("sub/later/deep.txt"), "");
    EXPECT_EQ(deliverOnThisThread<1>(1), Events({{DIRMON_FILE_ADDED, "sub/later/deep.txt"}}));
    // A folder renamed within the tree reports under its new name.
    ASSERT_EQ(std::rename(at("sub/later").c_str(), at("moved").c_str()), 0);
    deliverOnThisThread<1>(0);
    // The file came along with the renamed folder, so appending to it must be reported as a change
    // under the new path.
    writeFile(at("moved/deep.txt"), "more", "a");
    EXPECT_EQ(deliverOnThisThread<1>(1), Events({{DIRMON_FILE_MODIFIED, "moved/deep.txt"}}));
    // Covers the whole test: the watch without the flag stayed silent, even when the folder
    // "moved" appeared directly in the watched folder.
    EXPECT_EQ(Seen<0>::take(), Events());
}

TEST_F(DirectoryMonitorTest, ChangeRecordsAreReadWithinTheirBounds)
{
    // Records as a read leaves them: next offset, action, name bytes, 16-bit units.
    auto record = [](std::vector<uint8_t>& out, uint32_t next, uint32_t action, const std::string& name,
                     uint32_t nameBytes) {
        const size_t start = out.size();
        out.resize(start + 12);
        std::memcpy(&out[start], &next, 4);
        std::memcpy(&out[start + 4], &action, 4);
        // The stated length is given separately from the name, so a record can claim more bytes
        // than it has.
        std::memcpy(&out[start + 8], &nameBytes, 4);
        for (char c : name) {
            out.push_back(uint8_t(c));
            out.push_back(0x01); // the high byte is dropped
        }
        // Pads the record to a multiple of 4. "ab" takes 12 + 4 = 16 bytes and "c" 12 + 2 = 14,
        // padded to 16, hence the next offset of 16 in the chained records.
        out.resize((out.size() + 3) & ~size_t(3));
    };
    std::vector<uint8_t> twoRecords;
    record(twoRecords, 16, 5, "ab", 4);
    record(twoRecords, 0, 2, "c", 2);
    std::vector<uint8_t> unknownAction;
    // Action 9 yields no event, but its next offset must still be followed to reach the record
    // behind it.
    record(unknownAction, 16, 9, "x", 2);
    record(unknownAction, 0, 3, "y", 2);
    std::vector<uint8_t> nameBeyondEnd;
    // Claims 400 name bytes in a record of 16, so nothing may be delivered.
    record(nameBeyondEnd, 0, 1, "zz", 400);
    std::vector<uint8_t> nextBeyondEnd;
    // The record itself is complete and is delivered; reading stops there because its next offset
    // points outside the buffer.
    record(nextBeyondEnd, 4096, 1, "n", 2);
    // Six bytes, half of the 12-byte record header.
    std::vector<uint8_t> shortHeader{1, 0, 0, 0, 1, 0};

    const struct
    {
        const char* name;
        const std::vector<uint8_t>& bytes;
        Events expected;
    } cases[] = {
        {"two records", twoRecords, {{DIRMON_RENAMED_NEW_NAME, "ab"}, {DIRMON_FILE_REMOVED, "c"}}},
        {"unknown action skipped", unknownAction, {{DIRMON_FILE_MODIFIED, "y"}}},
        {"name beyond the end", nameBeyondEnd, {}},
        {"next beyond the end", nextBeyondEnd, {{DIRMON_FILE_ADDED, "n"}}},
        {"short header", shortHeader, {}},
    };
    for (const auto& c : cases) {
        DirectoryMonitor::deliverChanges(c.bytes.data(), uint32_t(c.bytes.size()), Seen<0>::callback);
        EXPECT_EQ(Seen<0>::take(), c.expected) << c.name;
    }
}

TEST_F(DirectoryMonitorTest, TaskArmsQueuedWatchesAndDeliversOnItsThread)
{
    uint32_t taskThread = 0;
    {
        DirectoryMonitorTask task;
        EXPECT_EQ(task.getThreadSleep(), DirectoryMonitorTask::kInterval);
        EXPECT_TRUE(task.isAlertable());
        taskThread = task.getThreadId();
        task.monitorDirectory(mFolder.c_str(), Seen<0>::callback, false);
        // Armed at the task's next call, within about a second: until then changes go unseen.
        for (int i = 0; i < 40 && Seen<0>::count() == 0; ++i) {
            // A new name each time, so each probe is an addition. The first one made after the
            // watch is armed ends the loop, which gives up after about four seconds.
            writeFile(at("probe" + std::to_string(i)), "");
            Seen<0>::waitFor(1, 100);
        }
        ASSERT_GT(Seen<0>::count(), 0u);
        EXPECT_EQ(Seen<0>::thread, taskThread);
        Seen<0>::take();
        unlink(at("probe0").c_str());
        writeFile(at("watched.txt"), "");
        ASSERT_TRUE(Seen<0>::waitFor(1, 5000));
        // The removal of probe0 may be reported first; this leaves the addition up to 100 ms more.
        // The result is ignored, as one event can be enough.
        Seen<0>::waitFor(2, 100);
        const Events seen = Seen<0>::take();
        // Searched for rather than compared as a whole list, since the removal and late probes may
        // be in it too.
        EXPECT_NE(std::find(seen.begin(), seen.end(), std::make_pair(int(DIRMON_FILE_ADDED), std::string("watched.txt"))),
                  seen.end());
        // Queued after the task has stopped: never armed. (Queued before the
        // stop, the task's next pass might arm it first: nothing orders the two.)
        task.waitThreadFinish();
        task.monitorDirectory(mFolder.c_str(), Seen<1>::callback, false);
    }
    // Stopped: its watch delivers nothing any more, and the queued one was never set up.
    writeFile(at("after.txt"), "");
    EXPECT_FALSE(Seen<0>::waitFor(1, 200));
    EXPECT_EQ(Seen<1>::count(), 0u);
    // Stopping the task does not free the slot of its armed watch; slot 1, still free, shows that
    // the second request never reached the table.
    EXPECT_FALSE(DirectoryMonitor::dirs[0].isFree());
    EXPECT_TRUE(DirectoryMonitor::dirs[1].isFree());
}

} // namespace
} // namespace Kel
