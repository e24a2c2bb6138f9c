// The "FILESYSTEM" archive over folders named as Windows names them: a drive,
// backslashes, any capitals.
#include "archiveManager.h"
#include "resourceMgr.h"

#include "scratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <windows.h>

namespace {

namespace fs = std::filesystem;

class Container : public Kel::cArchiveContainer
{
};

TEST(FileSystemArchiveWin32, FoldersNamedWithADriveAreIndexed)
{
    const fs::path root = kelTest::scratchFolder("kelFileSystemWin32") / "Game Data";
    // Clears what an earlier run that stopped halfway may have left, since the listing below must
    // match exactly.
    fs::remove_all(root.parent_path());
    fs::create_directories(root / "Sounds");
    std::ofstream(root / "Sounds" / "Boom.OGG", std::ios::binary) << "boom";
    std::ofstream(root / "readme.txt", std::ios::binary) << "hello";
    std::string full = fs::absolute(root).string();
    ASSERT_GE(full.size(), 3u);
    // The drive letter has to be the first character, because lowerDrive changes that one alone.
    ASSERT_EQ(full[1], ':') << full;

    HMODULE plugin = LoadLibraryW(L"plugin_filesystem.dll");
    ASSERT_NE(plugin, nullptr);
    auto start = reinterpret_cast<void (*)()>(GetProcAddress(plugin, "dllStartPlugin"));
    ASSERT_NE(start, nullptr);
    {
        // The inner scope destroys the manager, and the archives with it, before FreeLibrary takes
        // away the code they run.
        Kel::ArchiveManager manager; // the plug-in registers its factory here
        start();
        std::string slashes = full, upper = full, lowerDrive = full;
        std::replace(slashes.begin(), slashes.end(), '\\', '/');
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return char(std::toupper((unsigned char)c)); });
        lowerDrive[0] = char(std::tolower((unsigned char)lowerDrive[0]));
        // With C:\Temp\Game Data as the folder, the other three are C:/Temp/Game Data,
        // C:\TEMP\GAME DATA and c:\Temp\Game Data. All four name one folder on Windows, so each
        // must give the same two files.
        for (const std::string& name : {full, slashes, upper, lowerDrive}) {
            // A new container for each spelling keeps the listing to the files of one archive.
            Container container;
            Kel::iArchive* archive = manager.load(name, "FILESYSTEM");
            ASSERT_NE(archive, nullptr) << name;
            EXPECT_TRUE(archive->isLoaded()) << name;
            container.addArchive(*archive);
            Kel::StringVector names;
            container.getFileListSelf(names, "*");
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (Kel::StringVector{"readme.txt", "sounds/boom.ogg"})) << name;
            MemMgr::MemBlk block;
            ASSERT_TRUE(container._findResourceData("SOUNDS\\boom.ogg", block, Kel::kResourceDataContext, nullptr))
                << name;
            EXPECT_EQ(std::string(static_cast<const char*>(block.data), block.size), "boom") << name;
            // The container gives up its archive while the manager that owns it still lives.
            container.cleanupArchives();
        }
    }
    FreeLibrary(plugin);
    fs::remove_all(root.parent_path());
}

} // namespace
