// Replacing a named file whole or not at all, and copying onto a destination
// without ever destroying what cannot be replaced.
#include "fileHelpers.h"

#include "savingDestinations.h"
#include "scratchFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using kelTest::savingDetail::entries;
using kelTest::savingDetail::readAll;
using kelTest::savingDetail::writeAll;

class FileReplacementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFolder = kelTest::scratchFolder("kelFileHelpers");
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
    }
    void TearDown() override { fs::remove_all(mFolder); }
    std::string path(const char* name) const { return (mFolder / name).string(); }

    fs::path mFolder;
};

} // namespace

TEST(FileReplacement, SavingDestinations)
{
    const std::string bytes = "new bytes\n";
    kelTest::expectSavingDestinations(
        [&](const std::string& path) { return os::replaceFile(path.c_str(), bytes.data(), bytes.size()); },
        "saved.bin");
}

TEST_F(FileReplacementTest, NothingReachesTheTargetBeforeTheCommit)
{
    writeAll(path("a.txt"), "old");
    os::FileReplacement* replacement = os::beginReplace(path("a.txt").c_str());
    ASSERT_NE(replacement, nullptr);
    std::FILE* stream = os::replacementStream(replacement);
    ASSERT_NE(stream, nullptr);
    std::fputs("new", stream);
    std::fflush(stream);
    EXPECT_EQ(readAll(path("a.txt")), "old");
    EXPECT_EQ(entries(mFolder).size(), 2u) << "the temporary lies beside the target";
    EXPECT_TRUE(os::commitReplace(replacement));
    EXPECT_EQ(readAll(path("a.txt")), "new");
    EXPECT_EQ(entries(mFolder), std::set<std::string>{"a.txt"});

    replacement = os::beginReplace(path("a.txt").c_str());
    ASSERT_NE(replacement, nullptr);
    std::fputs("abandoned", os::replacementStream(replacement));
    os::abandonReplace(replacement);
    EXPECT_EQ(readAll(path("a.txt")), "new");
    EXPECT_EQ(entries(mFolder), std::set<std::string>{"a.txt"});

    // Backslashes reach the disk as slashes; a new file is made.
    std::string backslashed = path("b.txt");
    backslashed[backslashed.rfind('/')] = '\\';
    EXPECT_TRUE(os::replaceFile(backslashed.c_str(), "b", 1));
    EXPECT_EQ(readAll(path("b.txt")), "b");
    EXPECT_FALSE(os::commitReplace(nullptr));
    EXPECT_EQ(os::beginReplace(nullptr), nullptr);
}

TEST_F(FileReplacementTest, ALinkKeepsLeadingToTheReplacedFile)
{
    fs::create_directories(mFolder / "real");
    writeAll(mFolder / "real" / "file.txt", "old");
    fs::create_symlink("real/file.txt", mFolder / "link.txt");
    EXPECT_TRUE(os::replaceFile(path("link.txt").c_str(), "new", 3));
    EXPECT_TRUE(fs::is_symlink(mFolder / "link.txt"));
    EXPECT_EQ(readAll(mFolder / "real" / "file.txt"), "new");
    EXPECT_EQ(entries(mFolder / "real"), std::set<std::string>{"file.txt"});

    fs::create_symlink("nowhere.txt", mFolder / "dangling.txt");
    EXPECT_FALSE(os::replaceFile(path("dangling.txt").c_str(), "x", 1));
    EXPECT_TRUE(fs::is_symlink(mFolder / "dangling.txt"));
}

TEST_F(FileReplacementTest, APipeIsRefusedAndTheNullDeviceWrittenInPlace)
{
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0666), 0);
    EXPECT_FALSE(os::replaceFile(path("pipe").c_str(), "x", 1));
    EXPECT_TRUE(fs::is_fifo(mFolder / "pipe"));
    EXPECT_TRUE(os::replaceFile("/dev/null", "x", 1));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(FileCopy, SavingDestinations)
{
    const fs::path source = kelTest::scratchFolder("kelCopySource");
    kelTest::savingDetail::writeAll(source, "the copied bytes\n");
    kelTest::expectSavingDestinations(
        [&](const std::string& path) { return os::copyFile(source.c_str(), path.c_str(), false); }, "copy.txt");
    fs::remove(source);
}

TEST_F(FileReplacementTest, CopyNeverDestroysWhatItCannotReplace)
{
    writeAll(path("source.txt"), "source");
    writeAll(path("kept.txt"), "kept");
    fs::create_symlink("kept.txt", mFolder / "link.txt");
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0666), 0);

    // A link is followed: the file it leads to is replaced, the link stays.
    EXPECT_TRUE(os::copyFile(path("source.txt").c_str(), path("link.txt").c_str(), false));
    EXPECT_TRUE(fs::is_symlink(mFolder / "link.txt"));
    EXPECT_EQ(readAll(path("kept.txt")), "source");
    writeAll(path("kept.txt"), "kept");
    EXPECT_FALSE(os::copyFile(path("source.txt").c_str(), path("link.txt").c_str(), true));
    EXPECT_EQ(readAll(path("kept.txt")), "kept");

    // Neither a pipe nor a device is a destination, nor a source: either could stall or never end.
    EXPECT_FALSE(os::copyFile(path("source.txt").c_str(), path("pipe").c_str(), false));
    EXPECT_TRUE(fs::is_fifo(mFolder / "pipe"));
    EXPECT_FALSE(os::copyFile(path("source.txt").c_str(), "/dev/null", false));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(os::copyFile(path("pipe").c_str(), path("fromPipe.txt").c_str(), false));
    EXPECT_FALSE(os::copyFile("/dev/zero", path("fromZero.txt").c_str(), false));
    EXPECT_FALSE(os::copyFile(mFolder.c_str(), path("fromFolder.txt").c_str(), false));

    // Onto itself, also through a link, nothing is copied and nothing lost.
    EXPECT_FALSE(os::copyFile(path("kept.txt").c_str(), path("link.txt").c_str(), false));
    EXPECT_EQ(readAll(path("kept.txt")), "kept");

    // With failIfExists a free name is taken, and its permissions follow the source's.
    fs::permissions(path("source.txt"), fs::perms(0640));
    EXPECT_TRUE(os::copyFile(path("source.txt").c_str(), path("new.txt").c_str(), true));
    EXPECT_EQ(readAll(path("new.txt")), "source");
    EXPECT_EQ(fs::status(path("new.txt")).permissions(), fs::perms(0640));
    EXPECT_EQ(entries(mFolder), (std::set<std::string>{"kept.txt", "link.txt", "new.txt", "pipe", "source.txt"}));
}
