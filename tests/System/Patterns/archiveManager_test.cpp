/*
 * Tests the manager that opens archives through factories picked by type name, along with the
 * process-wide archive slots filled while it is alive. The factories count their calls and hand
 * out in-memory archives, which tells a new open from a reused one. Log lines are collected in a
 * global vector, because some outcomes show only as log text.
 */
#include "testArchives.h"

#include "archiveManager.h"
#include "logManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Kel::ArchiveManager;
using Kel::cArchiveContainer;
using kelTest::MemoryArchive;

class CountingFactory : public Kel::ArchiveFactory
{
public:
    explicit CountingFactory(const char* type) : mType(type) {}
    Kel::String getType() override { return mType; }
    Kel::iArchive* create(const Kel::String& name) override
    {
        ++creates;
        names.push_back(name.c_str());
        auto* archive = new MemoryArchive(name);
        // Every archive gets one known file, so finding inside.txt proves that an archive was
        // really indexed.
        archive->add("inside.txt", "x");
        return archive;
    }
    int creates = 0;
    std::vector<std::string> names;

private:
    Kel::String mType;
};

// Global so that the log callback, which captures nothing, can reach it; SetUp empties it because
// it outlives each test.
std::vector<std::string> gLines;

class ArchiveManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gLines.clear();
        log.createLog("archives.log", true, false, false)->setCallback([](const Kel::String& text) {
            gLines.push_back(text.c_str());
        });
    }
    Kel::LogManager log;
};

TEST_F(ArchiveManagerTest, FirstFactoryOfATypeStaysAndBothAreLogged)
{
    ArchiveManager manager;
    EXPECT_TRUE(ArchiveManager::InstanceActive());
    CountingFactory first("MEMORY"), second("MEMORY");
    manager.addArchiveFactory(&first);
    manager.addArchiveFactory(&second);
    EXPECT_EQ(std::count(gLines.begin(), gLines.end(), "ArchiveFactory type 'MEMORY' registered.\n"), 2);
    ASSERT_NE(manager.load("Pack.DAT", "MEMORY"), nullptr);
    EXPECT_EQ(first.creates, 1);
    EXPECT_EQ(second.creates, 0);
    EXPECT_EQ(first.names[0], "pack.dat");   // the factory gets the normalised name
}

TEST_F(ArchiveManagerTest, AnArchiveIsOpenedOncePerName)
{
    ArchiveManager manager;
    CountingFactory factory("MEMORY");
    manager.addArchiveFactory(&factory);
    // A failed load must leave no entry under this name, or the next call, whose name normalises
    // to the same text, could not open it.
    EXPECT_EQ(manager.load("data\\pack.dat", "NOSUCH"), nullptr);
    EXPECT_EQ(gLines.back(), "ArchiveFactory type 'NOSUCH' Unknown!\n");
    Kel::iArchive* archive = manager.load("Data\\Pack.DAT", "MEMORY");
    ASSERT_NE(archive, nullptr);
    EXPECT_TRUE(archive->isLoaded());
    // No factory has the type OTHER, so this succeeds only because the name is looked up before
    // the type.
    EXPECT_EQ(manager.load("data/pack.dat", "OTHER"), archive);   // whatever type is asked for
    EXPECT_EQ(factory.creates, 1);
}

TEST_F(ArchiveManagerTest, DestructionWarnsAboutHeldArchivesAndLeavesNoIndexBehind)
{
    // Declared outside the block so that the factories outlive the first manager and can serve the
    // second.
    CountingFactory factory("MEMORY"), folders("FILESYSTEM");
    {
        ArchiveManager manager;
        manager.addArchiveFactory(&factory);
        manager.addArchiveFactory(&folders);
        cArchiveContainer::addCommonArchive("common.dat", "MEMORY");
        cArchiveContainer::setInternals("internals.dat", "MEMORY");
        // No type is passed here; folders.creates ending at 1 shows that the FILESYSTEM factory is
        // used.
        cArchiveContainer::refreshExternals("loose");
        EXPECT_NE(cArchiveContainer::mInternals, nullptr);
        EXPECT_NE(cArchiveContainer::mExternals, nullptr);
        EXPECT_TRUE(cArchiveContainer::mCommonArchives._findResource("inside.txt", nullptr));
        // This reference is never released, so the manager is destroyed while held.dat is in use.
        manager.load("held.dat", "MEMORY")->incRefCount();
    }
    EXPECT_NE(std::find(gLines.begin(), gLines.end(),
                        "cResourceManager::unloadAndDestroyAll - Resource is still in use. Name: held.dat\n"),
              gLines.end());
    EXPECT_EQ(cArchiveContainer::mInternals, nullptr);
    EXPECT_EQ(cArchiveContainer::mExternals, nullptr);
    EXPECT_EQ(cArchiveContainer::mCommonArchives.getNumArchives(), 0u);
    EXPECT_FALSE(cArchiveContainer::mCommonArchives._findResource("inside.txt", nullptr));

    // A second manager in the same process starts clean.
    ArchiveManager again;
    again.addArchiveFactory(&factory);
    EXPECT_NE(again.load("held.dat", "MEMORY"), nullptr);
    // Common, internals and held.dat under the first manager, then held.dat again under the
    // second: 3 + 1 = 4.
    EXPECT_EQ(factory.creates, 4);
    EXPECT_EQ(folders.creates, 1);
}

} // namespace
