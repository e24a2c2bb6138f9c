/*
 * Merges the file names of many archives into one table, sorted by hash and then by text, so that
 * a resource is found by binary search instead of asking every archive. Adding an archive pools
 * its names, and on a clash the later archive owns the row. Lookups normalise and hash the name,
 * try the shared common container, then this table, then the internals archive, and the owner
 * found delivers the data. The externals archive takes over names only while archives are being
 * added, so it has to be loaded before them.
 */
#include "archiveContainer.h"

#include "archiveManager.h"
#include "logManager.h"
#include "resourceMgr.h"
#include "startup.h"
#include "stringTools.h"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace Kel {

// mCommonArchives is made in the start-up unit, first of the static objects.
iArchive* cArchiveContainer::mInternals = nullptr;
iArchive* cArchiveContainer::mExternals = nullptr;
iArchiveStreaming* cArchiveContainer::streamer = nullptr;
bool cArchiveContainer::mEnableStreaming = true;

namespace {

// Follows the same order as HashConstCharPtr. The owner takes no part, so a probe with a null
// owner finds its row and changing a row's owner never disturbs the sorting.
bool entryLess(const cArchiveContainer::sFileEntry& a, const cArchiveContainer::sFileEntry& b)
{
    if (a.hash != b.hash)
        return a.hash < b.hash;
    return std::strcmp(a.name, b.name) < 0;
}

bool entrySame(const cArchiveContainer::sFileEntry& a, const cArchiveContainer::sFileEntry& b)
{
    return a.hash == b.hash && std::strcmp(a.name, b.name) == 0;
}

// What an archive hands back is outside data too: a name always ends inside
// its field.
void terminate(FileInfo* info)
{
    if (info)
        info->name[sizeof info->name - 1] = 0;
}

} // namespace

cArchiveContainer::cArchiveContainer() : mPool(0, 4096, kStringDataContext)
{
}

// The table holds plain pointers, so the archives themselves are not released here.
cArchiveContainer::~cArchiveContainer() = default;

void cArchiveContainer::addArchive(iArchive& archive)
{
    // A negative count would become a huge size in the reserve below.
    const int count = std::max(archive.getNumFiles(), 0);
    const size_t oldCount = mFiles.size();
    mFiles.reserve(oldCount + size_t(count));
    for (int i = 0; i < count; ++i) {
        HashConstCharPtr key;
        archive.getFileKey(key, i);
        // The comparisons call strcmp on the text, so a null one must not get into the table.
        if (!key.text)
            continue;
        // Asked once per name at this point; a later refresh of the externals changes no row until
        // the archives are added again.
        iArchive* owner = (mExternals && mExternals->hasFile(key)) ? mExternals : &archive;
        const sFileEntry probe{key.text, key.hash, owner};
        // Only the old rows are sorted. With 100 of them, new names go to row 100 and beyond, and
        // the search must stop at row 100.
        const auto end = mFiles.begin() + std::ptrdiff_t(oldCount);
        const auto found = std::lower_bound(mFiles.begin(), end, probe, entryLess);
        if (found != end && entrySame(*found, probe))
            found->owner = owner;   // a later archive takes over the name
        else
            mFiles.push_back(sFileEntry{mPool.str_add(key.text), key.hash, owner});
    }
    mArchives.push_back(&archive);

    // A name an archive reports twice keeps one row, the later report's.
    std::stable_sort(mFiles.begin(), mFiles.end(), entryLess);
    // Equal rows are now neighbours in the order they were reported. For A1, A2, B the second row
    // overwrites the first and B moves to slot 1, so out ends at 2 and the rest is erased.
    auto out = mFiles.begin();
    for (auto it = mFiles.begin(); it != mFiles.end(); ++it) {
        if (out != mFiles.begin() && entrySame(*(out - 1), *it))
            *(out - 1) = *it;
        else
            *out++ = *it;
    }
    mFiles.erase(out, mFiles.end());
}

void cArchiveContainer::addArchive(const String& name, const String& type)
{
    std::cout << "addArchive(" << name << "," << type << ")\n";
    if (LogManager::checkDefLogLevel(1))
        LogManager::defLevelMessage("cArchiveContainer::addArchive(\"%s\",%s)\n", name.c_str(), type.c_str());
    if (!ArchiveManager::InstanceActive())
        return;
    if (iArchive* archive = ArchiveManager::Instance().load(name, type))
        addArchive(*archive);
}

void cArchiveContainer::addCommonArchive(const String& name, const String& type)
{
    mCommonArchives.addArchive(name, type);
}

void cArchiveContainer::setInternals(const String& name, const String& type)
{
    if (LogManager::checkDefLogLevel(1))
        LogManager::defLevelMessage("cArchiveContainer::setInternals(\"%s\",%s)\n", name.c_str(), type.c_str());
    // Without an active manager, or when the load gives null, lookups simply end at the table.
    mInternals = ArchiveManager::InstanceActive() ? ArchiveManager::Instance().load(name, type) : nullptr;
}

void cArchiveContainer::refreshExternals(const String& path)
{
    // Once the externals are loaded, the path is no longer used: the same archive is refreshed in
    // place.
    if (mExternals)
        mExternals->refresh();
    else if (ArchiveManager::InstanceActive())
        mExternals = ArchiveManager::Instance().load(path, "FILESYSTEM");
}

void cArchiveContainer::cleanupArchives()
{
    // Pending requests are dropped before the resource managers are told that streaming was
    // cancelled, and both happen before the table goes.
    if (streamer) {
        streamer->cancelAll();
        cResourceManager::_streamingCancelled();
    }
    if (LogManager::checkDefLogLevel(1))
        LogManager::defLevelMessage("cArchiveContainer::cleanupArchives() vfs=%d arcfs=%d\n",
                                    static_cast<int>(mArchives.size()), static_cast<int>(mFiles.size()));
    mArchives.clear();
    // The rows point at names inside the pool, so they are cleared before it.
    mFiles.clear();
    mPool.clear();
}

void cArchiveContainer::refreshArchive()
{
    // The list is taken out first because the cleanup empties it. Adding the archives back in the
    // same order keeps the same winner for names that several of them hold.
    const std::vector<iArchive*> archives = std::move(mArchives);
    cleanupArchives();
    for (iArchive* archive : archives) {
        archive->refresh();
        addArchive(*archive);
    }
}

void cArchiveContainer::refreshCommonArchive()
{
    mCommonArchives.refreshArchive();
}

void cArchiveContainer::forgetArchive(const iArchive* archive)
{
    // Removing rows keeps the order of the others, so the table needs no new sort. The pooled
    // names stay until the next cleanup.
    mArchives.erase(std::remove(mArchives.begin(), mArchives.end(), archive), mArchives.end());
    mFiles.erase(std::remove_if(mFiles.begin(), mFiles.end(), [archive](const sFileEntry& e) { return e.owner == archive; }),
                 mFiles.end());
}

const cArchiveContainer::sFileEntry* cArchiveContainer::findFileEntry(const HashConstCharPtr& key) const
{
    const sFileEntry probe{key.text, key.hash, nullptr};
    const auto found = std::lower_bound(mFiles.begin(), mFiles.end(), probe, entryLess);
    return found != mFiles.end() && entrySame(*found, probe) ? &*found : nullptr;
}

// The result says whether the name has a row; found says whether the lookup succeeded. Without
// info the row alone is enough, otherwise its owner must also fill info.
bool cArchiveContainer::findInTable(const HashConstCharPtr& key, FileInfo* info, bool& found) const
{
    const sFileEntry* entry = findFileEntry(key);
    if (!entry)
        return false;
    found = !info || (entry->owner && entry->owner->getFileInfo(key.text, info, key.hash));
    return true;
}

bool cArchiveContainer::_findResource(const HashConstCharPtr& key, FileInfo* info)
{
    // The common archives, then this container's, then the internals archive.
    // The common container is asked for its table alone: were it to consult
    // the internals archive too, that would answer before this container's own.
    bool found = false;
    // A common row whose owner cannot fill info does not end the search; this container's table is
    // tried next.
    if (this != &mCommonArchives && mCommonArchives.findInTable(key, info, found) && found) {
        terminate(info);
        return true;
    }
    // A row in this table keeps the internals archive out, even when its owner failed to fill
    // info.
    if (!findInTable(key, info, found) && mInternals) {
        if (!info && mInternals->hasFile(key))
            return true;
        found = mInternals->getFileInfo(key.text, info, key.hash);
    }
    terminate(info);
    return found;
}

bool cArchiveContainer::_findResource(const char* name, FileInfo* info)
{
    if (!name)
        return false;
    char normalised[kMaxNameLength + 1];
    const size_t length = std::strlen(name);
    // A name of exactly kMaxNameLength characters still fits, as the buffer has one more byte for
    // the terminator.
    if (length > kMaxNameLength)
        return false;
    std::memcpy(normalised, name, length + 1);
    const StringTools::MapTable path = StringTools::getMapTable(StringTools::MAP_PATH);
    StringTools::remap(normalised, normalised, path);
    // The hash is taken after the remapping, since the rows are keyed by normalised names.
    HashConstCharPtr key{normalised, StringTools::calcHash(normalised)};
    return _findResource(key, info);
}

bool cArchiveContainer::_findResourceData(const char* name, MemMgr::MemBlk& block, unsigned memoryContext,
                                          FileInfo* info)
{
    FileInfo own;
    // The owner and data size are needed for reading even when the caller wants no info, so a
    // local one stands in.
    FileInfo* target = info ? info : &own;
    if (!_findResource(name, target) || !target->owner)
        return false;
    if (!block.alloc(target->dataSize, memoryContext))
        return false;
    return target->owner->readFile(target, block.data, unsigned(block.size), target->readWord) != 0;
}

void cArchiveContainer::appendMatching(StringVector& out, const char* pattern) const
{
    // A null pattern lists everything and must never reach wcMatch.
    const bool all = !pattern || std::strcmp(pattern, "*") == 0;
    const StringTools::MapTable path = StringTools::getMapTable(StringTools::MAP_PATH);
    for (const sFileEntry& entry : mFiles)
        if (all || StringTools::wcMatch(pattern, entry.name, path))
            out.push_back(String(entry.name));
}

// Appends to out without clearing it, so the count returned includes what was already there, and a
// name held by both tables is listed twice.
unsigned cArchiveContainer::getFileList(StringVector& out, const char* pattern)
{
    appendMatching(out, pattern);
    if (this != &mCommonArchives)
        mCommonArchives.appendMatching(out, pattern);
    return unsigned(out.size());
}

unsigned cArchiveContainer::getFileListSelf(StringVector& out, const char* pattern)
{
    appendMatching(out, pattern);
    return unsigned(out.size());
}

} // namespace Kel
