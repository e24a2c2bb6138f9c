// The "FILESYSTEM" plug-in as a host meets it: named in a plug-in list, loaded by
// the root object, used through a resource manager, and gone with the root.
#include "testArchives.h"

#include "archiveManager.h"
#include "root.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The second round shows that destroying the root leaves nothing behind that would stop a new root
// from loading the plug-in again.
TEST(FileSystemPlugin, RootMadeUsedAndDestroyedTwice)
{
    // The process id keeps test runs that overlap out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("kelFileSystemRoot-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "Data" / "Sounds");
    std::ofstream(folder / "Data" / "Sounds" / "Boom.OGG", std::ios::binary) << "boom";
    std::ofstream(folder / "secret.txt") << "outside";
    std::ofstream(folder / "plugins.cfg") << "Plugin=plugin_filesystem\n";
    const std::string config = (folder / "plugins.cfg").string(), log = (folder / "debug.log").string();

    for (int round = 0; round < 2; ++round) {
        {
            Kel::Root root(config.c_str(), log.c_str(), false);
            ASSERT_TRUE(Kel::ArchiveManager::InstanceActive());
            // Made after the root, so it is destroyed before it, while the plug-in is still
            // loaded.
            kelTest::BytesManager manager;
            manager.addArchive((folder / "Data").string(), "FILESYSTEM");
            ASSERT_EQ(manager.getNumArchives(), 1u) << round;

            const unsigned id = manager.Register("SOUNDS\\boom.ogg");
            ASSERT_NE(id, 0u) << round;
            auto* sound = static_cast<kelTest::BytesResource*>(manager.getByID(id));
            EXPECT_EQ(sound->bytes, "boom");
            // The file lies right beside Data, so an id of 0 means that the name was refused and
            // not that the file is missing.
            EXPECT_EQ(manager.Register("../secret.txt", Kel::PRIORITY_IMMEDIATE, false), 0u);
            EXPECT_EQ(manager.Register("sounds/../../secret.txt", Kel::PRIORITY_IMMEDIATE, false), 0u);
            manager.cleanupArchives();
        }
        EXPECT_FALSE(Kel::ArchiveManager::InstanceActive());
        EXPECT_FALSE(Kel::Root::InstanceActive());
        // The common archives are static and outlive the root, so an entry left here would point
        // to an archive that is gone.
        EXPECT_EQ(Kel::cArchiveContainer::mCommonArchives.getNumArchives(), 0u);
    }
    fs::remove_all(folder);
}

} // namespace
