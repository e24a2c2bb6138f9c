/*
 * Runs the disk stream against real files in a scratch folder that is made before and removed
 * after each fixture test. The tests cover the open modes, the results given when nothing is open,
 * and the point at which written data counts as saved. In replace mode the target keeps its old
 * content until close() succeeds, so callers must close and check the result. The rules for saving
 * to different destinations come from a shared helper that is handed a small save function.
 */
#include "fileDisk.h"
#include "fileMem.h"
#include "savingDestinations.h"
#include "scratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace Kel;

namespace {

class FileDiskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mDir = kelTest::scratchFolder("kelFileDisk");
        std::filesystem::create_directories(mDir);
    }
    void TearDown() override { std::filesystem::remove_all(mDir); }
    // The "/" form on Windows too: a test turns one separator into a backslash.
    std::string path(const char* name) const { return (mDir / name).generic_string(); }

    std::filesystem::path mDir;
};

} // namespace

TEST_F(FileDiskTest, ReadWriteModeCreatesAMissingFile)
{
    cFileDisk file;
    EXPECT_TRUE(file.open(path("new.bin").c_str(), cFileDisk::OPEN_READWRITE));
    EXPECT_TRUE(std::filesystem::exists(path("new.bin")));
    EXPECT_EQ(file.size(), 0u);
    EXPECT_EQ(file.write("abcdef", 6), 6u);
    EXPECT_EQ(file.size(), 6u);
    // Zero means success here, unlike the memory stream, whose seek returns the position reached.
    EXPECT_EQ(file.seek(1), 0u);
    char c = 0;
    EXPECT_TRUE(file.read_8(c));
    EXPECT_EQ(c, 'b');
    // A read after a write continues behind the written bytes.
    EXPECT_EQ(file.write("XY", 2), 2u);
    EXPECT_TRUE(file.read_8(c));
    EXPECT_EQ(c, 'e');
    EXPECT_EQ(file.tell(), 5u);
    EXPECT_EQ(file.getType(), FILE_CLASS_DISK);
}

TEST_F(FileDiskTest, ModesAndFailures)
{
    cFileDisk file;
    EXPECT_FALSE(file.open(path("missing.bin").c_str(), cFileDisk::OPEN_READ));
    // 7 is cast in from outside the named modes and has to be refused, not treated as some
    // default.
    EXPECT_FALSE(file.open(path("x.bin").c_str(), static_cast<cFileDisk::eOpenMode>(7)));
    // A folder exists but is not a file, so existence alone must not make the open succeed.
    EXPECT_FALSE(file.open(mDir.string().c_str(), cFileDisk::OPEN_READ));
    // No open file: nothing moves and seek reports failure.
    char buffer[4];
    EXPECT_EQ(file.read(buffer, 4), 0u);
    EXPECT_EQ(file.write(buffer, 4), 0u);
    EXPECT_NE(file.seek(0), 0u);
    EXPECT_EQ(file.size(), 0u);
    EXPECT_EQ(file.tell(), 0u);

    const uint8_t bytes[3] = {1, 2, 3};
    cFileMem content(3, bytes);
    ASSERT_TRUE(file.open(path("w.bin").c_str(), cFileDisk::OPEN_WRITE));
    EXPECT_EQ(file.write(content), 3u);
    EXPECT_EQ(file.write(nullptr, 3), 0u);
    file.close();
    // Backslashes in the path reach the disk as slashes.
    std::string backslashed = path("w.bin");
    backslashed[backslashed.rfind('/')] = '\\';
    // From here on the backslashed name must reach the file just written, which the size of 3
    // confirms.
    ASSERT_TRUE(file.open(backslashed.c_str(), cFileDisk::OPEN_READ));
    EXPECT_EQ(file.size(), 3u);
    EXPECT_EQ(file.read(buffer, 4), 3u);
    EXPECT_EQ(buffer[2], 3);
    // Write mode truncates.
    ASSERT_TRUE(file.open(path("w.bin").c_str(), cFileDisk::OPEN_WRITE));
    EXPECT_EQ(file.size(), 0u);
}

TEST(FileDiskSaving, SavingDestinations)
{
    kelTest::expectSavingDestinations(
        [](const std::string& path) {
            cFileDisk file;
            // The close is part of the result because a replacement is only committed there. The
            // && chain also skips the later steps once one has failed.
            return file.open(path.c_str(), cFileDisk::OPEN_REPLACE) && file.write("saved", 5) == 5 && file.close();
        },
        "saved.bin");
}

TEST_F(FileDiskTest, ReplacementIsCommittedOnlyByClose)
{
    std::filesystem::path target = path("kept.bin");
    kelTest::savingDetail::writeAll(target, "old bytes");
    {
        // Leaving this scope without close() is the case under test: the new bytes must be
        // dropped.
        cFileDisk file(target.string().c_str(), cFileDisk::OPEN_REPLACE);
        ASSERT_TRUE(file.isOpen());
        EXPECT_EQ(file.write("new", 3), 3u);
        // The stream reads back what it holds so far.
        EXPECT_EQ(file.size(), 3u);
        EXPECT_EQ(file.seek(1), 0u);
        char c = 0;
        EXPECT_TRUE(file.read_8(c));
        EXPECT_EQ(c, 'e');
    }
    EXPECT_EQ(kelTest::savingDetail::readAll(target), "old bytes") << "destroyed without close: nothing replaced";
    // Also shows that no temporary file is left beside the target.
    EXPECT_EQ(kelTest::savingDetail::entries(mDir), std::set<std::string>{"kept.bin"});

    cFileDisk file(target.string().c_str(), cFileDisk::OPEN_REPLACE);
    EXPECT_EQ(file.write("new", 3), 3u);
    EXPECT_TRUE(file.close());
    EXPECT_EQ(kelTest::savingDetail::readAll(target), "new");
}

TEST(FileDiskClose, AFailedFlushIsReported)
{
    if (!std::filesystem::is_character_file("/dev/full"))
        GTEST_SKIP() << "no always-full device here";
    // The few bytes sit in the stream's buffer until the close, where the device refuses them.
    cFileDisk file;
    ASSERT_TRUE(file.open("/dev/full", cFileDisk::OPEN_WRITE));
    EXPECT_EQ(file.write("abc", 3), 3u);
    // The stream is given up even though the close failed, so a second close reports success. The
    // first result is the only sign of the lost data.
    EXPECT_FALSE(file.close());
    EXPECT_FALSE(file.isOpen());
    EXPECT_TRUE(file.close()) << "nothing left to close";
}
