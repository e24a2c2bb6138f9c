// Replacing a named file whole or not at all, and copying onto a destination
// without ever destroying what cannot be replaced.
#include "fileHelpers.h"

#include "folderLink.h"
#include "savingDestinations.h"
#include "scratchFolder.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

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
    // The "/" form on Windows too: a test turns one separator into a backslash.
    std::string path(const char* name) const { return (mFolder / name).generic_string(); }

    fs::path mFolder;
};

// The device that takes every byte and keeps none.
#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif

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
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows (and Wine makes none)";
#endif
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
#ifndef _WIN32
    // Windows keeps its pipes out of the file system.
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0666), 0);
    EXPECT_FALSE(os::replaceFile(path("pipe").c_str(), "x", 1));
    EXPECT_TRUE(fs::is_fifo(mFolder / "pipe"));
    EXPECT_TRUE(fs::is_character_file(kNullDevice));
#endif
    EXPECT_TRUE(os::replaceFile(kNullDevice, "x", 1));
    os::FileReplacement* replacement = os::beginReplace(kNullDevice);
    ASSERT_NE(replacement, nullptr);
    std::fputs("abandoned", os::replacementStream(replacement));
    os::abandonReplace(replacement);
#ifndef _WIN32
    EXPECT_TRUE(fs::is_character_file(kNullDevice));
#endif
}

TEST(FileCopy, SavingDestinations)
{
    const fs::path source = kelTest::scratchFolder("kelCopySource");
    kelTest::savingDetail::writeAll(source, "the copied bytes\n");
    kelTest::expectSavingDestinations(
        [&](const std::string& path) { return os::copyFile(source.string().c_str(), path.c_str(), false); }, "copy.txt");
    fs::remove(source);
}

TEST_F(FileReplacementTest, CopyNeverDestroysWhatItCannotReplace)
{
    writeAll(path("source.txt"), "source");
    writeAll(path("kept.txt"), "kept");
    std::set<std::string> expected{"kept.txt", "new.txt", "source.txt", "twin.txt"};
#ifndef _WIN32
    // Windows makes symbolic links only with a privilege, and keeps its pipes out of the file system.
    fs::create_symlink("kept.txt", mFolder / "link.txt");
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0666), 0);
    expected.insert({"link.txt", "pipe"});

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
    EXPECT_FALSE(os::copyFile(path("pipe").c_str(), path("fromPipe.txt").c_str(), false));
    EXPECT_FALSE(os::copyFile("/dev/zero", path("fromZero.txt").c_str(), false));

    // Onto itself through a link nothing is copied and nothing lost.
    EXPECT_FALSE(os::copyFile(path("kept.txt").c_str(), path("link.txt").c_str(), false));
    EXPECT_EQ(readAll(path("kept.txt")), "kept");
#endif
    EXPECT_FALSE(os::copyFile(path("source.txt").c_str(), kNullDevice, false));
    EXPECT_FALSE(os::copyFile(kNullDevice, path("fromNull.txt").c_str(), false));
    EXPECT_FALSE(os::copyFile(mFolder.string().c_str(), path("fromFolder.txt").c_str(), false));

    // Nor onto itself under its second name.
    fs::create_hard_link(mFolder / "kept.txt", mFolder / "twin.txt");
    EXPECT_FALSE(os::copyFile(path("kept.txt").c_str(), path("twin.txt").c_str(), false));
    EXPECT_EQ(readAll(path("kept.txt")), "kept");

    // With failIfExists a free name is taken, and its permissions follow the source's.
    fs::permissions(path("source.txt"), fs::perms(0640));
    EXPECT_TRUE(os::copyFile(path("source.txt").c_str(), path("new.txt").c_str(), true));
    EXPECT_EQ(readAll(path("new.txt")), "source");
#ifndef _WIN32
    EXPECT_EQ(fs::status(path("new.txt")).permissions(), fs::perms(0640));
#endif
    EXPECT_FALSE(os::copyFile(path("source.txt").c_str(), path("new.txt").c_str(), true));
    EXPECT_EQ(entries(mFolder), expected);
}

TEST_F(FileReplacementTest, RealPathsResolveDotsAndFolderLinks)
{
    fs::create_directories(mFolder / "real" / "inner");
    writeAll(mFolder / "real" / "inner" / "file.txt", "x");
    char resolved[4096];
    ASSERT_TRUE(os::realPath(path("real/./inner/../inner/file.txt").c_str(), resolved, sizeof resolved));
    const std::string expected = fs::canonical(mFolder / "real" / "inner" / "file.txt").generic_string();
    EXPECT_EQ(std::string(resolved), expected);
    std::string backslashed = path("real/inner");
    backslashed[backslashed.rfind('/')] = '\\';
    ASSERT_TRUE(os::realPath(backslashed.c_str(), resolved, sizeof resolved));
    EXPECT_EQ(std::string(resolved), fs::canonical(mFolder / "real" / "inner").generic_string());

    EXPECT_FALSE(os::realPath(path("real/missing.txt").c_str(), resolved, sizeof resolved));
    char small[8];
    EXPECT_FALSE(os::realPath(path("real").c_str(), small, sizeof small));

    // A folder link resolves to the folder it leads to.
    if (!kelTest::makeFolderLink(mFolder / "real", mFolder / "link"))
        GTEST_SKIP() << kelTest::kNoFolderLinks;
    const bool through = os::realPath(path("link/inner/file.txt").c_str(), resolved, sizeof resolved);
    kelTest::removeFolderLink(mFolder / "link");
    ASSERT_TRUE(through);
    EXPECT_EQ(std::string(resolved), expected);
}

TEST_F(FileReplacementTest, ANameThatFillsTheFolderEntryIsReplacedToo)
{
    // The new file's name beside it must still fit the 255 characters of an entry.
    const std::string name = std::string(250, 'n') + ".txt";
    writeAll(mFolder / name, "old");
    EXPECT_TRUE(os::replaceFile(path(name.c_str()).c_str(), "new", 3));
    EXPECT_EQ(readAll(mFolder / name), "new");
    EXPECT_TRUE(os::copyFile(path(name.c_str()).c_str(), path("copy.txt").c_str(), true));
    EXPECT_TRUE(os::copyFile(path("copy.txt").c_str(), path(name.c_str()).c_str(), false));
    EXPECT_EQ(entries(mFolder), (std::set<std::string>{"copy.txt", name}));
}
