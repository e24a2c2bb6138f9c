/*
 * Runs the file system helpers against a real scratch folder and the path helpers against plain
 * strings. Each fixture test starts with an empty folder, fills it through make and builds both
 * its requests and its expected results from folder(), so the two share one prefix. Expected paths
 * use "\" on every platform, while the tree itself is built with std::filesystem. The last two
 * tests need no fixture because they touch text alone.
 */
#include "fileInfo.h"
#include "fileSystem.h"
#include "folderLink.h"
#include "scratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

using namespace Kel;
namespace fs = std::filesystem;

namespace {

class FileSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mRoot = kelTest::scratchFolder("kelFileSystem");
        // A run that ended before TearDown may have left files here, and they would show up in the
        // listings.
        fs::remove_all(mRoot);
        fs::create_directories(mRoot);
    }
    void TearDown() override { fs::remove_all(mRoot); }

    // The folder in the system's own "\" form, with its separator at the end.
    String folder() const { return String(mRoot.string() + "\\"); }
    // Creates missing parent folders first, since fopen does not. The binary mode keeps line ends
    // untranslated, so the file size equals content.size().
    void make(const std::string& relative, const std::string& content = "x") const
    {
        const fs::path file = mRoot / relative;
        fs::create_directories(file.parent_path());
        std::FILE* f = std::fopen(file.string().c_str(), "wb");
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }

    fs::path mRoot;
};

} // namespace

TEST_F(FileSystemTest, ListsMatchingFilesOfTheTreeInOneOrder)
{
    make("b.particle");
    make("A.particle");
    make("notes.txt");
    make("sub\\c.particle");
    make("sub/deeper/d.PARTICLE");
    StringVector out;
    // An entry already in the list must survive: getFiles appends to its output and does not clear
    // it.
    out.push_back("kept");
    const String f = folder();
#ifdef _WIN32
    // One name in two cases is one file here; "\\" separates folders.
    const StringVector expected = {"kept", f + "A.particle", f + "b.particle", f + "sub\\c.particle",
                                   f + "sub\\deeper\\d.PARTICLE"};
#else
    // Names that differ in case only are listed byte-wise; "sub\\c.particle"
    // is a name in the folder, after the folder "sub".
    make("a.particle");
    const StringVector expected = {"kept", f + "A.particle", f + "a.particle", f + "b.particle",
                                   f + "sub\\deeper\\d.PARTICLE", f + "sub\\c.particle"};
#endif
    // The last argument true ignores case, so d.PARTICLE matches the lower-case pattern. notes.txt
    // is left out.
    EXPECT_TRUE(FileSystem::getFiles(folder() + "*.*", out, "*.particle", true));
    EXPECT_EQ(out, expected);

    StringVector exact;
    EXPECT_TRUE(FileSystem::getFiles(folder() + "*.*", exact, "*.particle", false));
    // Two fewer than expected: "kept" was not put into this list, and d.PARTICLE fails the
    // case-sensitive match.
    EXPECT_EQ(exact.size(), expected.size() - 2) << "d.PARTICLE is no match with case";

    StringVector none;
    // A folder that does not exist gives false and adds nothing.
    EXPECT_FALSE(FileSystem::getFiles(folder() + "missing\\*.*", none, "*", true));
    EXPECT_TRUE(none.empty());
}

TEST_F(FileSystemTest, LinkedFoldersAreNotFollowed)
{
    make("sub/a.txt");
    // The link inside sub leads back to the root, so a search that followed it would find
    // sub/a.txt again on every round. Where the system cannot create such a link there is nothing
    // to check and the test is skipped.
    if (!kelTest::makeFolderLink(mRoot, mRoot / "sub" / "loop"))
        GTEST_SKIP() << kelTest::kNoFolderLinks;
    StringVector out;
    EXPECT_TRUE(FileSystem::getFiles(folder() + "*.*", out, "*.txt", true));
    // The link goes before TearDown, so that removing the tree meets ordinary files and folders.
    kelTest::removeFolderLink(mRoot / "sub" / "loop");
    EXPECT_EQ(out, StringVector{folder() + "sub\\a.txt"});
}

TEST_F(FileSystemTest, DirectoriesListTheSearchPathAndTheSubfoldersFiles)
{
    make("sub/a.txt");
    make("b.txt");
    StringVector out;
    // The root has two entries, b.txt and sub, hence the search path twice. The name b.txt itself
    // does not appear, unlike the file inside sub.
    EXPECT_TRUE(FileSystem::getDirectories(folder() + "*.*", out, "*", true));
    // One match of the search path per entry visited, and the subfolder's files.
    const StringVector expected = {folder() + "*.*", folder() + "*.*", folder() + "sub\\a.txt"};
    EXPECT_EQ(out, expected);
}

TEST_F(FileSystemTest, SizesExistenceAndInfo)
{
    make("ten.bin", "0123456789");
    EXPECT_TRUE(FileSystem::fileExist(folder() + "ten.bin"));
    // A folder counts as existing too, here named without a separator at its end.
    EXPECT_TRUE(FileSystem::fileExist(String(mRoot.string())));
    EXPECT_FALSE(FileSystem::fileExist(folder() + "none.bin"));
    EXPECT_EQ(FileSystem::fileSize(folder() + "ten.bin"), 10);
    // A missing file reports size 0 just as an empty one would, so the size alone cannot prove
    // existence.
    EXPECT_EQ(FileSystem::fileSize(folder() + "none.bin"), 0);

    FileInfo info;
    // A marker value: the failed query must leave it alone, and the successful one must reset it
    // to 0.
    info.readWord = 77;
    EXPECT_FALSE(FileSystem::getFileInfo(folder() + "none.bin", info));
    EXPECT_EQ(info.readWord, 77u);
    EXPECT_TRUE(FileSystem::getFileInfo(folder() + "ten.bin", info));
    EXPECT_EQ(info.readWord, 0u);
    EXPECT_EQ(info.size, 10u);
    EXPECT_EQ(info.dataSize, 10u);
    EXPECT_EQ(String(info.name), folder() + "ten.bin");
    EXPECT_EQ(info.owner, nullptr);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    // The time is in seconds since the system clock's epoch. A minute of slack covers the delay
    // since the file was made and coarse file times.
    EXPECT_LE(std::abs(info.modificationTime - now), 60);
    EXPECT_TRUE(info.getModDate(0, 0, 0));

    FileInfo reset;
    EXPECT_FALSE(reset.getModDate(2000, 1, 1));
    EXPECT_EQ(reset.name[0], '\0');
}

TEST_F(FileSystemTest, LongNamesAreCutAtTheNameField)
{
    // A path of 300 characters made of nested folders that exist.
    std::string relative;
    // Each step adds ten characters, so every folder name stays short while the whole path passes
    // 300.
    while (mRoot.string().size() + relative.size() < 300)
        relative += "/abcdefghi";
    String path = String(mRoot.string() + relative);
    path.resize(300);
    // After the cut to 300 the last character could be a separator. Overwriting it makes the path
    // end inside a folder name wherever the cut falls.
    path.back() = 'z';
    fs::create_directories(fs::path(std::string(path.c_str())));
    FileInfo info;
    ASSERT_TRUE(FileSystem::getFileInfo(path, info));
    // The name field keeps the first 255 characters and still ends with a terminator, which the
    // conversion to std::string relies on.
    EXPECT_EQ(std::string(info.name), std::string(path.c_str(), 255));
    // The C runtime's calls that remove a tree take no path beyond 260
    // characters on Windows: the chain is cut into short pieces first.
    fs::path piece = mRoot / "abcdefghi";
    // Each round moves the child of the current piece up to the root under a number and goes on
    // from there. The paths passed to rename therefore stay short however deep the chain was.
    for (int i = 0; fs::exists(piece / "abcdefghi"); ++i) {
        const fs::path next = mRoot / std::to_string(i);
        fs::rename(piece / "abcdefghi", next);
        piece = next;
    }
}

TEST_F(FileSystemTest, CopyMoveDeleteTouch)
{
    make("a.txt", "alpha");
    make("b.txt", "beta");
    const String f = folder();
    // With true as the last argument an existing target makes the copy fail. The sizes tell the
    // contents apart: 5 bytes are "alpha", 4 are "beta".
    EXPECT_TRUE(FileSystem::copyFile(f + "a.txt", f + "c.txt", true));
    EXPECT_EQ(FileSystem::fileSize(f + "c.txt"), 5);
    EXPECT_FALSE(FileSystem::copyFile(f + "a.txt", f + "b.txt", true));
    EXPECT_EQ(FileSystem::fileSize(f + "b.txt"), 4);
    EXPECT_TRUE(FileSystem::copyFile(f + "a.txt", f + "b.txt", false));
    EXPECT_EQ(FileSystem::fileSize(f + "b.txt"), 5);
    // Never onto itself, which would empty it.
    EXPECT_FALSE(FileSystem::copyFile(f + "a.txt", f + "a.txt", false));
    EXPECT_EQ(FileSystem::fileSize(f + "a.txt"), 5);
    EXPECT_FALSE(FileSystem::copyFile(f + "none.txt", f + "d.txt", false));

    // An existing target blocks the move, and the source must still be there afterwards.
    EXPECT_FALSE(FileSystem::moveFile(f + "a.txt", f + "b.txt"));
    EXPECT_TRUE(FileSystem::fileExist(f + "a.txt"));
    EXPECT_TRUE(FileSystem::moveFile(f + "a.txt", f + "moved.txt"));
    EXPECT_FALSE(FileSystem::fileExist(f + "a.txt"));
    EXPECT_EQ(FileSystem::fileSize(f + "moved.txt"), 5);

    EXPECT_TRUE(FileSystem::deleteFile(f + "moved.txt"));
    // The second call fails because the file is already gone. A folder is refused as well, even an
    // empty one.
    EXPECT_FALSE(FileSystem::deleteFile(f + "moved.txt"));
    fs::create_directory(mRoot / "folder");
    EXPECT_FALSE(FileSystem::deleteFile(f + "folder"));

    // The file is dated two days back, so a working touch moves it forward by about 48 hours.
    // Asking for more than 47 leaves room for clock differences.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(mRoot / "b.txt", old);
    EXPECT_TRUE(FileSystem::touch(f + "b.txt"));
    EXPECT_GT(fs::last_write_time(mRoot / "b.txt"), old + std::chrono::hours(47));
    // Touching a missing file fails and must not create it.
    EXPECT_FALSE(FileSystem::touch(f + "none.txt"));
    EXPECT_FALSE(FileSystem::fileExist(f + "none.txt"));
}

TEST_F(FileSystemTest, ErrorsAsText)
{
    EXPECT_FALSE(FileSystem::deleteFile(folder() + "none.txt"));
    // The text comes from errno, so it is fetched right after the failed call, before another call
    // can change it.
    const WString text = FileSystem::getLastError();
    WString expected;
    expected.toString(String(std::strerror(ENOENT)));
    EXPECT_EQ(text, expected);
    EXPECT_FALSE(text.empty());
    // A number without a known error gives an empty text.
    errno = 99999;
    EXPECT_TRUE(FileSystem::getLastError().empty());
}

TEST_F(FileSystemTest, UniqueNames)
{
    const String f = folder();
    struct Case
    {
        const char* name;
        std::vector<std::string> existing;
        const char* request;
        const char* expected;
    };
    // A trailing number counts up and keeps its width until a carry widens it: 09 becomes 10, 99
    // becomes 100. Without a number, counting starts at 1. A base made of digits alone grows by a
    // 0 instead: 123 and 1230 are taken, so 12300 results. The long run of nines exceeds a signed
    // 64-bit integer, so it cannot be counted up through one.
    const Case cases[] = {
        {"free name", {}, "shot.tga", "shot.tga"},
        {"next number", {"shot.tga", "shot1.tga"}, "shot.tga", "shot2.tga"},
        {"padded digits", {"img09.png"}, "img09.png", "img10.png"},
        {"carry widens", {"v99.txt"}, "v99.txt", "v100.txt"},
        {"digits only", {"123.txt", "1230.txt"}, "123.txt", "12300.txt"},
        {"no extension", {"log"}, "log", "log1"},
        {"empty base", {".cfg"}, ".cfg", "0.cfg"},
        {"long run of digits", {"n99999999999999999999.x"}, "n99999999999999999999.x", "n100000000000000000000.x"},
    };
    for (const Case& c : cases) {
        for (const std::string& name : c.existing)
            make(name);
        EXPECT_EQ(FileSystem::getNextUniqueFilename(f, c.request), f + c.expected) << c.name;
        // Each row must start with an empty folder, or names from earlier rows could count as
        // taken.
        for (const std::string& name : c.existing)
            fs::remove(mRoot / name);
    }
}

TEST(FileSystem, RelativePaths)
{
    struct Case
    {
        const char* name;
        const char* path;
        const char* base;
        const char* expected;
    };
    // Each base part behind the shared start gives one "..": from c:\game\data\maps to
    // c:\game\sound, data and maps are left, hence two. Without a shared part, as with another
    // drive, no ".." is written. A separator at the end of the base adds no part.
    const Case cases[] = {
        {"equal apart from case", "C:\\Game\\Data", "c:\\game\\data", ""},
        // Only compared parts are lower-cased.
        {"below the base", "c:\\game\\data\\Tex\\A.dds", "c:\\game\\data", "Tex\\A.dds"},
        {"first differing part", "c:\\game\\Maps\\A.map", "c:\\game\\data", "..\\maps\\A.map"},
        {"beside the base", "c:\\game\\sound\\x.ogg", "c:\\game\\data\\maps", "..\\..\\sound\\x.ogg"},
        {"other drive", "D:\\Assets\\Tex.dds", "c:\\game", "d:\\Assets\\Tex.dds"},
        {"slashes", "c:/game/data/a.txt", "c:/game/", "data\\a.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSystem::buildRelativePath(c.path, c.base), String(c.expected)) << c.name;
}

TEST(FileSystem, PreparedFileNames)
{
    char out[32];
    FileSystem::prepareFileName(out, "Data\\Tex\\A.DDS");
    EXPECT_STREQ(out, "data/tex/a.dds");
    char small[6];
    // Six bytes hold five characters and the terminator, so the name is cut after "abcde".
    FileSystem::prepareFileName(small, sizeof small, "ABCDEFGH");
    EXPECT_STREQ(small, "abcde");
    std::strcpy(out, "same");
    // A null name leaves the buffer as it was.
    FileSystem::prepareFileName(out, nullptr);
    EXPECT_STREQ(out, "same");
    String path("Models\\Hero.MD5");
    FileSystem::prepareFileName(path);
    EXPECT_EQ(path, String("models/hero.md5"));
}
