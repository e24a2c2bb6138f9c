// The "FILESYSTEM" archive plug-in, loaded as a host would load it.
#include "archiveManager.h"
#include "folderLink.h"
#include "resourceMgr.h"
#include "stringTools.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The parent folders come first because a stream does not make them. The temporary stream closes
// at the end of its statement, so the bytes can be read back as soon as this returns.
void writeFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class Container : public Kel::cArchiveContainer
{
};

// Each test gets its own folder with the archive's root one level down, so that secret.txt lies
// outside the root but within reach of "..", of leak.txt and of the link "up".
class FileSystemArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name over the six X's, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/kelFileSystemXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base = pattern;
        root = base / "Game Data";
        writeFile(root / "Sounds" / "Boom.OGG", "boom");
        writeFile(root / "readme.txt", "hello");
        writeFile(base / "secret.txt", "outside");
#ifndef _WIN32
        // Windows makes links to files only with a privilege.
        fs::create_symlink(base / "secret.txt", root / "leak.txt");
        // This link stays inside the root, so it is listed, while leak.txt leads out and is not.
        // It goes in at the front to keep the expected names sorted.
        fs::create_symlink(root / "readme.txt", root / "alias.txt");
        listed.insert(listed.begin(), "alias.txt");
#endif
        // The link leads to the root's own parent, so a walk that followed it would come to
        // secret.txt and then to the root again.
        upLinked = kelTest::makeFolderLink(base, root / "up");

        plugin = dlopen(KEL_TEST_BIN_DIR "/plugin_filesystem" KEL_TEST_LIBRARY_SUFFIX, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(plugin, nullptr) << dlerror();
        auto start = reinterpret_cast<void (*)()>(dlsym(plugin, "dllStartPlugin"));
        ASSERT_NE(start, nullptr);
        // The archive manager must exist by now. It does, since the fixture makes it as a member
        // before SetUp runs.
        start();
    }

    void TearDown() override
    {
        // The order matters: the container lets go of its archives, the manager destroys them, and
        // only then is the library with their code unloaded.
        container.cleanupArchives();
        delete manager;   // destroys the archives while the plug-in's code is still there
        manager = nullptr;
        if (plugin)
            dlclose(plugin);
        // The links go before the recursive delete, so that it cannot pass through one of them
        // into a folder higher up.
        for (const fs::path& link : folderLinks)
            kelTest::removeFolderLink(link);
        kelTest::removeFolderLink(root / "up");
        fs::remove_all(base);
    }

    Kel::iArchive* open()
    {
        // A folder that fails to load still gives an archive, so a test that cares has to ask
        // isLoaded as well. Joining the container is what lets the tests look files up by name.
        Kel::iArchive* archive = manager->load(root.string(), "FILESYSTEM");
        if (archive)
            container.addArchive(*archive);
        return archive;
    }

    fs::path base, root;
    // The names the fixture's tree gives, sorted.
    Kel::StringVector listed{"readme.txt", "sounds/boom.ogg"};
    bool upLinked = false;
    std::vector<fs::path> folderLinks;
    Kel::ArchiveManager* manager = new Kel::ArchiveManager;
    Container container;
    void* plugin = nullptr;
};

TEST_F(FileSystemArchiveTest, IndexesTheTreeUnderNormalisedNames)
{
    Kel::iArchive* archive = open();
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(archive->isLoaded());
    Kel::StringVector names;
    container.getFileListSelf(names, "*");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, listed);

    MemMgr::MemBlk block;
    // The file was written as Sounds/Boom.OGG and is asked for with a backslash and other
    // capitals, so both sides must come down to "sounds/boom.ogg".
    ASSERT_TRUE(container._findResourceData("SOUNDS\\boom.ogg", block, Kel::kResourceDataContext, nullptr));
    EXPECT_EQ(std::string(static_cast<const char*>(block.data), block.size), "boom");
    Kel::FileInfo info;
    ASSERT_TRUE(container._findResource("readme.txt", &info));
    EXPECT_EQ(info.dataSize, 5u);
    EXPECT_NE(info.modificationTime, 0);

    // The same folder asked again in other capitals is the same archive.
    std::string shouted = root.string();
    // On Linux the name in capitals leads to no folder at all, so the same archive can only come
    // back if the manager compares names without regard to case. The cast keeps toupper from
    // getting a negative value, which is undefined.
    for (char& c : shouted)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(manager->load(shouted, "FILESYSTEM"), archive);
}

TEST_F(FileSystemArchiveTest, RefusesNamesThatLeaveTheFolder)
{
    Kel::iArchive* archive = open();
    ASSERT_NE(archive, nullptr);
    // The names try a link to a file outside, a linked folder, dots at the start and after a
    // folder, an absolute path and a drive. The last, "sounds/..", comes out at the root itself,
    // which is a folder and no file.
    const char* refused[] = {"leak.txt", "up/secret.txt", "../secret.txt", "sounds/../../secret.txt",
                             "/etc/passwd", "c:/windows/win.ini", "sounds/.."};
    for (const char* name : refused) {
        EXPECT_FALSE(container._findResource(name, nullptr)) << name;
        // The archive is asked directly too, with the hash worked out from the raw name, so the
        // refusal does not rest on the container alone.
        const Kel::HashConstCharPtr key{name, Kel::StringTools::calcHash(name)};
        EXPECT_FALSE(archive->hasFile(key)) << name;
        EXPECT_FALSE(archive->getFileInfo(name, nullptr, key.hash)) << name;
    }
    // A stale description cannot read another file.
    Kel::FileInfo forged;
    // The file named here exists and holds 7 bytes, so a result of 0 shows that the name was
    // refused when reading, and not just when looking up.
    std::strcpy(forged.name, "../secret.txt");
    char buffer[64];
    EXPECT_EQ(archive->readFile(&forged, buffer, sizeof buffer, 0), 0u);
}

TEST_F(FileSystemArchiveTest, LinksWithinALinkedFolderAreNotFollowedAgain)
{
    // Two links back to the parent on every level would double the walk with each of its 64 levels.
    kelTest::removeFolderLink(root / "up");
    // The usual tree is replaced by one file and two links. The link "up" was taken away first,
    // because it leads above the folder being deleted.
    fs::remove_all(root);
    writeFile(root / "x" / "d" / "file.txt", "f");
    for (const char* name : {"a", "b"}) {
        // The target ".." counts from the link's folder x/d, so both links lead to x. Through "a"
        // the file is seen once more as x/d/a/d/file.txt, and the "a" and "b" found below that are
        // not entered, which leaves three names.
        if (!kelTest::makeFolderLink("..", root / "x" / "d" / name))
            GTEST_SKIP() << kelTest::kNoFolderLinks;
        // Noted as soon as it is made, so that TearDown removes the first link even when the
        // second cannot be made and the test is skipped.
        folderLinks.push_back(root / "x" / "d" / name);
    }
    Kel::iArchive* archive = open();
    ASSERT_NE(archive, nullptr);
    Kel::StringVector names;
    container.getFileListSelf(names, "*");
    std::sort(names.begin(), names.end());
    const Kel::StringVector expected{"x/d/a/d/file.txt", "x/d/b/d/file.txt", "x/d/file.txt"};
    EXPECT_EQ(names, expected);
}

TEST_F(FileSystemArchiveTest, OnlyNamesThatCanBeAskedForAreListed)
{
#ifndef _WIN32
    // Names Windows gives no file: there ":" opens a stream of the file "c", and "\\" separates folders.
    writeFile(root / "c:drive.txt", "c");
    // On Linux this is one file whose name holds a backslash. Read as a separator it would turn
    // into "../up.txt", which a lookup refuses, so listing it would offer a name nobody can open.
    writeFile(root / "..\\up.txt", "u");
#endif
    Kel::iArchive* archive = open();
    ASSERT_NE(archive, nullptr);
    Kel::StringVector names;
    container.getFileListSelf(names, "*");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, listed);
    for (const Kel::String& name : names)
        EXPECT_TRUE(container._findResource(name, nullptr)) << name.c_str();
}

TEST_F(FileSystemArchiveTest, RefreshSeesNewFilesAndAMissingFolderFailsToLoad)
{
    Kel::iArchive* archive = open();
    ASSERT_NE(archive, nullptr);
    writeFile(root / "New.txt", "new");
    // The file was written after the folder had been indexed, so the lookup below depends on this
    // call.
    container.refreshArchive();
    EXPECT_TRUE(container._findResource("new.txt", nullptr));

    Kel::iArchive* missing = manager->load((base / "nothing here").string(), "FILESYSTEM");
    // A missing folder gives an archive that is not loaded and holds no files, and not null.
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->isLoaded());
    EXPECT_EQ(missing->getNumFiles(), 0);
}

} // namespace
