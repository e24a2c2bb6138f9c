/*
 * Exercises name lookup in a container that merges several archives into one index. In-memory
 * archives with known names are added, and most lookups are judged by which archive they report as
 * owner, so precedence shows without reading any data. Common archives, internals and externals
 * are static members seen by every container, so the cases that set them hold a reset object.
 */
#include "testArchives.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kel::cArchiveContainer;
using kelTest::MemoryArchive;

// The common container and the internals archive are process-wide: each case
// leaves them as it found them.
struct ProcessWideReset
{
    // Being a destructor, this also runs when a failed ASSERT returns from the test early.
    ~ProcessWideReset()
    {
        cArchiveContainer::mCommonArchives.cleanupArchives();
        cArchiveContainer::mInternals = nullptr;
        cArchiveContainer::mExternals = nullptr;
    }
};

class Container : public cArchiveContainer
{
};

TEST(ArchiveContainer, FindsNamesWrittenWithCapitalsAndBackslashes)
{
    MemoryArchive archive;
    archive.add("sounds/boom.ogg", "data");
    Container container;
    container.addArchive(archive);
    Kel::FileInfo info;
    ASSERT_TRUE(container._findResource("Sounds\\BOOM.ogg", &info));
    // The reported name is the lower-case, forward-slash form, not the text of the query.
    EXPECT_STREQ(info.name, "sounds/boom.ogg");
    EXPECT_EQ(info.owner, &archive);
    EXPECT_FALSE(container._findResource("sounds/other.ogg", nullptr));
    // The cast makes this a null character pointer, which must count as not found.
    EXPECT_FALSE(container._findResource(static_cast<const char*>(nullptr), nullptr));
}

TEST(ArchiveContainer, SearchOrderIsCommonThenOwnThenInternals)
{
    ProcessWideReset reset;
    MemoryArchive common("common"), own("own"), later("later"), internals("internals");
    common.add("shared.txt", "c");
    own.add("shared.txt", "o");
    own.add("mine.txt", "o");
    later.add("mine.txt", "l");
    internals.add("inner.txt", "i");
    internals.add("mine.txt", "i");
    cArchiveContainer::mCommonArchives.addArchive(common);
    cArchiveContainer::mInternals = &internals;
    Container container;
    container.addArchive(own);
    container.addArchive(later);

    // shared.txt is in common and own, and common wins. mine.txt is in own, later and internals:
    // the archive added last to the container beats both. inner.txt is found only once the search
    // reaches the internals.
    const struct { const char* name; const MemoryArchive* owner; } cases[] = {
        {"shared.txt", &common}, {"mine.txt", &later}, {"inner.txt", &internals}, {"none.txt", nullptr}};
    for (const auto& c : cases) {
        Kel::FileInfo info;
        EXPECT_EQ(container._findResource(c.name, &info), c.owner != nullptr) << c.name;
        // A new FileInfo is made for each row, so the none.txt row also shows that a miss leaves
        // the owner null.
        EXPECT_EQ(info.owner, c.owner) << c.name;
        EXPECT_EQ(container._findResource(c.name, nullptr), c.owner != nullptr) << c.name;
    }
    EXPECT_EQ(container.getNumEntries(), 2u);   // a later archive takes over, one row per name
    Kel::FileInfo info;
    EXPECT_TRUE(cArchiveContainer::mCommonArchives._findResource("shared.txt", &info));
    EXPECT_EQ(info.owner, &common);
}

TEST(ArchiveContainer, ExternalsTakeOverNamesTheyAlsoHold)
{
    ProcessWideReset reset;
    MemoryArchive packed("packed"), loose("loose");
    packed.add("a.txt", "p");
    packed.add("b.txt", "p");
    loose.add("b.txt", "l");
    cArchiveContainer::mExternals = &loose;
    Container container;
    container.addArchive(packed);
    Kel::FileInfo info;
    // The externals win b.txt although the container itself was given packed; a.txt is not in
    // them, so the search goes on to packed.
    ASSERT_TRUE(container._findResource("b.txt", &info));
    EXPECT_EQ(info.owner, &loose);
    ASSERT_TRUE(container._findResource("a.txt", &info));
    EXPECT_EQ(info.owner, &packed);
}

TEST(ArchiveContainer, RepeatedNamesInOneArchiveKeepOneRow)
{
    MemoryArchive archive;
    archive.add("twice.txt", "first");
    archive.add("other.txt", "x");
    archive.add("twice.txt", "second");
    Container container;
    container.addArchive(archive);
    EXPECT_EQ(container.getNumEntries(), 2u);
    Kel::StringVector names;
    // A null pattern lists everything, and the list must agree with the row count: three entries,
    // two distinct names.
    EXPECT_EQ(container.getFileListSelf(names, nullptr), 2u);
}

TEST(ArchiveContainer, OverlongNamesFindNothing)
{
    const std::string longName(300, 'a');
    MemoryArchive archive;
    archive.add(longName, "x");
    // This entry equals the long name cut to the limit. A lookup that shortened its query instead
    // of refusing it would wrongly find this one.
    archive.add(longName.substr(0, cArchiveContainer::kMaxNameLength), "y");
    Container container;
    container.addArchive(archive);
    EXPECT_FALSE(container._findResource(longName.c_str(), nullptr));
    EXPECT_TRUE(container._findResource(longName.substr(0, cArchiveContainer::kMaxNameLength).c_str(), nullptr));
}

TEST(ArchiveContainer, FileListsMatchCaseBlind)
{
    ProcessWideReset reset;
    MemoryArchive archive, common("common");
    archive.add("music/a.ogg", "");
    archive.add("music/b.wav", "");
    archive.add("music/c.ogg", "");
    common.add("shared/d.ogg", "");
    cArchiveContainer::mCommonArchives.addArchive(common);
    Container container;
    container.addArchive(archive);
    Kel::StringVector names;
    // Two matches come from the container and one from common. The container's own names are
    // listed first, the reverse of the search order.
    EXPECT_EQ(container.getFileList(names, "*.OGG"), 3u);
    EXPECT_EQ(names[2], "shared/d.ogg");
    names.clear();
    EXPECT_EQ(container.getFileList(names, "*"), 4u);
    names.clear();
    // The Self form leaves out the common archives, and the pattern is mapped like a name,
    // backslash included.
    EXPECT_EQ(container.getFileListSelf(names, "MUSIC\\*"), 3u);
}

TEST(ArchiveContainer, RefreshKeepsTheArchivesInOrder)
{
    MemoryArchive first("first"), second("second");
    first.add("x.txt", "1");
    second.add("x.txt", "2");
    Container container;
    container.addArchive(first);
    container.addArchive(second);
    // Both archives hold x.txt, so its owner reveals the order in which the index was rebuilt:
    // second must still win.
    container.refreshArchive();
    EXPECT_EQ(first.refreshes, 1);
    EXPECT_EQ(second.refreshes, 1);
    EXPECT_EQ(container.getNumArchives(), 2u);
    Kel::FileInfo info;
    ASSERT_TRUE(container._findResource("x.txt", &info));
    EXPECT_EQ(info.owner, &second);
}

TEST(ArchiveContainer, ReadsDataIntoABlockOfTheContext)
{
    MemoryArchive archive;
    archive.add("file.bin", "payload");
    Container container;
    container.addArchive(archive);
    MemMgr::MemBlk block;
    ASSERT_TRUE(container._findResourceData("FILE.BIN", block, 0x1234u, nullptr));
    // The string is built from pointer and size, so the block needs no terminator.
    EXPECT_EQ(std::string(static_cast<const char*>(block.data), block.size), "payload");
    EXPECT_FALSE(container._findResourceData("none", block, 0x1234u, nullptr));
}

} // namespace
