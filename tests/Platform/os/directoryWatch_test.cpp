/*
 * Checks the directory watch on a scratch folder made for each fixture test. A test starts a read
 * with its own buffer and record, sleeps alertably until the completion routine has run, then
 * decodes the buffer into action and name pairs. The fixture opens the watch before the test makes
 * any change, so changes made ahead of the first read are still delivered. A read covers one
 * completion, and a further one has to be started explicitly.
 */
#include "directoryWatch.h"

#include "clock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#if defined(_WIN32)
#include "wine.h"
#endif

namespace {

// One read with everything it needs to stay alive until completion. The record's context points
// back at this object, so a copy would still report to the original.
struct Read
{
    os::DirectoryReadRecord record{this};
    alignas(4) uint8_t buffer[512];
    int completions = 0;
    uint32_t errorCode = 0;
    uint32_t bytes = 0;
};

void completed(uint32_t errorCode, uint32_t bytes, os::DirectoryReadRecord* record)
{
    // The context set in Read's initializer leads back to the read that finished. The routine only
    // notes the result; the buffer is decoded later by records().
    Read& read = *static_cast<Read*>(record->context);
    ++read.completions;
    read.errorCode = errorCode;
    read.bytes = bytes;
}

constexpr uint32_t kFilter = os::kChangeFileName | os::kChangeSize | os::kChangeLastWrite;

struct Record
{
    uint32_t action;
    std::string name;
};

// Decodes a chain of records: offset to the next record, action and name length in bytes, three
// 32-bit fields, then the name in UTF-16. An offset of 0 marks the last one. The first header is
// read without looking at the byte count, so call this only after a read that delivered something.
std::vector<Record> records(const Read& read)
{
    std::vector<Record> out;
    for (uint32_t at = 0;;) {
        uint32_t field[3];
        std::memcpy(field, read.buffer + at, sizeof field);
        EXPECT_EQ(at % 4, 0u);
        std::string name;
        // The length counts bytes, two per unit, so "one" has length 6. The high byte is expected
        // to be 0 and the low byte is the character.
        for (uint32_t i = 0; i < field[2]; i += 2) {
            EXPECT_EQ(read.buffer[at + 12 + i + 1], 0) << "a byte per unit";
            name.push_back(char(read.buffer[at + 12 + i]));
        }
        out.push_back({field[1], name});
        EXPECT_LE(at + 12 + field[2], read.bytes);
        if (field[0] == 0)
            return out;
        at += field[0];
    }
}

// Sleeps alertably until the read completed, within a generous limit.
bool waitFor(const Read& read)
{
    const uint64_t limit = os::monotonicMilliseconds() + 5000;
    // An alertable sleep can also end for another callback, so the completion count decides and
    // not the sleep's result.
    while (read.completions == 0 && os::monotonicMilliseconds() < limit)
        os::sleepAlertable(20);
    return read.completions != 0;
}

class DirectoryWatchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to the literal.
        char folder[] = "/tmp/kelWatchXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        mFolder = folder;
        mWatch = os::openDirectoryWatch(mFolder.c_str());
        ASSERT_NE(mWatch, os::kInvalidDirectoryWatch);
    }
    void TearDown() override
    {
        // The watch is closed before the folder goes, so the clean-up isn't watched. The removal
        // takes an error code because a test may already have removed the folder.
        os::closeDirectoryWatch(mWatch);
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    void create(const std::string& name) const
    {
        std::FILE* file = std::fopen((mFolder + "/" + name).c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }

    std::string mFolder;
    os::DirectoryWatch mWatch = os::kInvalidDirectoryWatch;
};

TEST(DirectoryWatch, OpensOnlyExistingDirectories)
{
    EXPECT_EQ(os::openDirectoryWatch(nullptr), os::kInvalidDirectoryWatch);
    EXPECT_EQ(os::openDirectoryWatch(""), os::kInvalidDirectoryWatch);
    EXPECT_EQ(os::openDirectoryWatch("/proc/self/status"), os::kInvalidDirectoryWatch);
    EXPECT_EQ(os::openDirectoryWatch("/nonexistent/folder"), os::kInvalidDirectoryWatch);
    // Backslashes count as separators here, and a trailing one is accepted.
    const os::DirectoryWatch watch = os::openDirectoryWatch("\\tmp\\");
    EXPECT_NE(watch, os::kInvalidDirectoryWatch);
    os::closeDirectoryWatch(watch);
    // A closed watch refuses a new read, so the routine is never due.
    Read read;
    EXPECT_FALSE(os::readDirectoryChanges(watch, read.buffer, sizeof read.buffer, false, kFilter, &read.record,
                                          completed));
}

TEST_F(DirectoryWatchTest, ChangesOfOneReadAreChainedRecords)
{
    create("one");
    create("three");
    Read read;
    ASSERT_TRUE(os::readDirectoryChanges(mWatch, read.buffer, sizeof read.buffer, false, kFilter, &read.record,
                                         completed));
    ASSERT_TRUE(waitFor(read));
    EXPECT_EQ(read.errorCode, 0u);
    const std::vector<Record> got = records(read);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].action, os::kActionAdded);
    EXPECT_EQ(got[0].name, "one");
    EXPECT_EQ(got[1].name, "three");
}

TEST_F(DirectoryWatchTest, FilterLeavesOutWhatWasNotAskedFor)
{
    create("a");
    std::FILE* file = std::fopen((mFolder + "/a").c_str(), "a");
    std::fputs("grow", file);
    std::fclose(file);
    create("b");
    Read read;
    // Both creations are filtered out, and the one record left is the growth of "a" by four bytes.
    ASSERT_TRUE(os::readDirectoryChanges(mWatch, read.buffer, sizeof read.buffer, false, os::kChangeSize,
                                         &read.record, completed));
    ASSERT_TRUE(waitFor(read));
    const std::vector<Record> got = records(read);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].action, os::kActionModified);
}

TEST_F(DirectoryWatchTest, ChangeLargerThanTheBufferIsLost)
{
    create(std::string(250, 'x')); // 12 + 500 bytes: more than 500
    create("next");
    Read read;
    // Passing 500 and not the full 512 matters: the 250-character name needs exactly 12 + 500 =
    // 512 bytes and would just fit the whole buffer.
    ASSERT_TRUE(os::readDirectoryChanges(mWatch, read.buffer, 500, false, kFilter, &read.record, completed));
    ASSERT_TRUE(waitFor(read));
    EXPECT_EQ(read.errorCode, 0u);
    // A change that doesn't fit completes the read without error and with zero bytes. The change
    // isn't offered again, so the second read begins with "next".
    EXPECT_EQ(read.bytes, 0u);
    // waitFor returns at once while the count is nonzero, so it has to be cleared before the
    // object is used for another read.
    read.completions = 0;
    ASSERT_TRUE(os::readDirectoryChanges(mWatch, read.buffer, 500, false, kFilter, &read.record, completed));
    ASSERT_TRUE(waitFor(read));
    ASSERT_EQ(records(read).size(), 1u);
    EXPECT_EQ(records(read)[0].name, "next");
}

TEST_F(DirectoryWatchTest, WatchEndsWithItsDirectory)
{
#if defined(_WIN32)
    if (kelTest::runningUnderWine())
        GTEST_SKIP() << "under Wine a watched directory stays until the watch closes, and nothing ends its read";
#endif
    Read read;
    ASSERT_TRUE(os::readDirectoryChanges(mWatch, read.buffer, sizeof read.buffer, false, kFilter, &read.record,
                                         completed));
    // The folder is empty, as rmdir requires. Its removal ends the pending read with an error, and
    // the watch accepts no read afterwards.
    ASSERT_EQ(rmdir(mFolder.c_str()), 0);
    ASSERT_TRUE(waitFor(read));
    EXPECT_NE(read.errorCode, 0u);
    EXPECT_FALSE(os::readDirectoryChanges(mWatch, read.buffer, sizeof read.buffer, false, kFilter, &read.record,
                                          completed));
}

TEST_F(DirectoryWatchTest, ClosingDropsTheReadInProgress)
{
    Read read;
    ASSERT_TRUE(os::readDirectoryChanges(mWatch, read.buffer, sizeof read.buffer, false, kFilter, &read.record,
                                         completed));
    create("unseen");
    os::closeDirectoryWatch(mWatch);
    // Keeps TearDown from closing the same watch a second time.
    mWatch = os::kInvalidDirectoryWatch;
    // Gives a completion that was wrongly kept the chance to run, since routines run in alertable
    // sleeps.
    os::sleepAlertable(100);
    EXPECT_EQ(read.completions, 0);
}

} // namespace
