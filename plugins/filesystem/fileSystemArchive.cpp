/*
 * Serves the files below one disk folder as an archive. A scan resolves the folder's name, walks
 * the tree and fills mEntries, sorted by hash and then name, which lookups search by halving. Only
 * the list is held in memory: readFile opens the file on disk at each call. Loading and refreshing
 * both rebuild the list and unloading empties it, so indexes and name pointers handed out earlier
 * do not outlast these calls.
 */
#include "fileSystemArchive.h"

#include "fileDisk.h"
#include "stringTools.h"

#include "fileHelpers.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kelFileSystem {

namespace {

// Deep enough for any real data tree, and a bound on link cycles besides.
constexpr int kMaxDepth = 64;

struct DirectoryEntry
{
    std::string name;
    bool isDirectory;
    bool isLink;
};

bool listDirectory(const std::string& path, std::vector<DirectoryEntry>& entries)
{
    // The lambda captures nothing, so the vector reaches it through the user pointer.
    return os::listDirectory(
        path.c_str(),
        [](const char* name, bool isDirectory, bool isLink, void* user) {
            static_cast<std::vector<DirectoryEntry>*>(user)->push_back(DirectoryEntry{name, isDirectory, isLink});
        },
        &entries);
}

// Names are compared byte for byte, so a name from disk must take the same form as the names asked
// for.
std::string normalised(const std::string& text)
{
    std::string out = text;
    Kel::StringTools::remap(out.data(), out.data(), Kel::StringTools::getMapTable(Kel::StringTools::MAP_PATH));
    return out;
}

// An empty result means the path could not be resolved; the scan treats it as nothing to serve.
std::string realPath(const std::string& path)
{
    char resolved[4096];
    return os::realPath(path.c_str(), resolved, sizeof resolved) ? std::string(resolved) : std::string();
}

// Both paths must already be resolved, as this compares text only. The slash after the root keeps
// "/data2/x" out of "/data", and the root itself does not count as inside. A root of "/" already
// ends in its slash and needs its own case.
bool isInside(const std::string& path, const std::string& root)
{
    if (root == "/")
        return !path.empty() && path[0] == '/';
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// The archive's name arrives lower-cased: find the folder it names, each
// component matched exactly or else case-blind, in listing order.
std::string resolveFolder(const std::string& name)
{
    // Empty stands for the top of the file system, since each component brings its own slash:
    // "/data/maps" grows from "" to "/data" to "/data/maps", while "data" becomes "./data".
    std::string current = !name.empty() && name[0] == '/' ? "" : ".";
    size_t start = 0;
#if defined(_WIN32)
    // A drive starts an absolute name there.
    if (name.size() >= 2 && name[1] == ':' && name[0] >= 'a' && name[0] <= 'z') {
        current = name.substr(0, 2);
        start = 2;
    }
#endif
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string component = name.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".")
            continue;
        os::FileStatus status;
        const std::string exact = current + "/" + component;
        if (component == ".." || os::fileStatus(exact.c_str(), status)) {
            current = exact;
            continue;
        }
        std::vector<DirectoryEntry> entries;
        // An empty path or a bare drive needs a slash to name its top folder.
        if (!listDirectory(current.empty() || current.back() == ':' ? current + "/" : current, entries))
            return {};
        const auto match = std::find_if(entries.begin(), entries.end(), [&](const DirectoryEntry& e) {
            return e.isDirectory && normalised(e.name) == component;
        });
        if (match == entries.end())
            return {};
        // The spelling on disk is taken, so "/data" can resolve to "/Data".
        current += "/" + match->name;
    }
    if (current.empty() || (current.size() == 2 && current[1] == ':'))
        current += "/";
    // The exact match above accepts files too, so the end result must still prove to be a folder.
    os::FileStatus status;
    return os::fileStatus(current.c_str(), status) && status.isDirectory ? current : std::string();
}

// No absolute name, drive or ".." component: none could stay inside the folder.
bool isServedName(const char* name)
{
    if (!name || name[0] == '/' || std::strchr(name, ':'))
        return false;
    // Only a whole ".." component is refused: "../x" and "a/.." fail, "a..b" passes.
    for (const char* at = name; (at = std::strstr(at, "..")) != nullptr; at += 2)
        if ((at == name || at[-1] == '/') && (at[2] == 0 || at[2] == '/'))
            return false;
    return true;
}

// The sort in scan and the search in find must both use this order, or find misses entries that
// exist.
bool entryLess(uint32_t hashA, const std::string& a, uint32_t hashB, const char* b)
{
    return hashA != hashB ? hashA < hashB : std::strcmp(a.c_str(), b) < 0;
}

} // namespace

FileSystemArchive::FileSystemArchive(const Kel::String& normalisedPath) : iArchive(normalisedPath)
{
}

bool FileSystemArchive::load()
{
    return scan();
}

void FileSystemArchive::unload()
{
    mEntries.clear();
}

void FileSystemArchive::refresh()
{
    scan();
}

// The old list goes first, so a folder that cannot be resolved leaves the archive empty. A folder
// without files still counts as success.
bool FileSystemArchive::scan()
{
    mEntries.clear();
    mRoot = resolveFolder(getName().c_str());
    mRootReal = mRoot.empty() ? std::string() : realPath(mRoot);
    if (mRootReal.empty())
        return false;
    scanFolder(mRoot, "", 0, false);
    std::sort(mEntries.begin(), mEntries.end(), [](const Entry& a, const Entry& b) {
        return entryLess(a.hash, a.name, b.hash, b.name.c_str());
    });
    // Names differing only in case fold to one: the first in listing order stays.
    mEntries.erase(std::unique(mEntries.begin(), mEntries.end(),
                               [](const Entry& a, const Entry& b) { return a.hash == b.hash && a.name == b.name; }),
                   mEntries.end());
    return true;
}

// The folder keeps the spelling on disk for opening files, while the prefix builds the normalised
// name for lookups: "Maps/A.txt" below "./Data" is listed as "maps/a.txt" with the path
// "./Data/Maps/A.txt".
void FileSystemArchive::scanFolder(const std::string& folder, const std::string& prefix, int depth, bool throughLink)
{
    if (depth > kMaxDepth)
        return;
    std::vector<DirectoryEntry> entries;
    if (!listDirectory(folder, entries))
        return;
    for (const DirectoryEntry& entry : entries) {
        const std::string path = folder + "/" + entry.name;
        // A link whose target is missing resolves to nothing and is skipped too.
        const std::string real = realPath(path);
        if (real.empty() || !isInside(real, mRootReal))
            continue;   // a link leading out of the folder
        const std::string name = prefix + normalised(entry.name);
        if (entry.isDirectory) {
            // A linked folder is walked, but no link inside it: links to
            // linked folders would make the walk grow with every level.
            if (!(entry.isLink && throughLink))
                scanFolder(path, name + "/", depth + 1, throughLink || entry.isLink);
            continue;
        }
        os::FileStatus status;
        // Sizes are stored as unsigned, so a larger file is left out rather than listed with a cut
        // size.
        if (!os::fileStatus(path.c_str(), status) || status.isDirectory || status.size < 0 ||
            status.size > int64_t(UINT_MAX))
            continue;
        // A name on disk with a ":", or a "\" that became a ".." component, could never be asked for.
        if (name.size() >= sizeof(Kel::FileInfo::name) || !isServedName(name.c_str()))
            continue;
        mEntries.push_back(Entry{name, Kel::StringTools::calcHash(name.c_str()), path, unsigned(status.size),
                                 status.modificationTime});
    }
}

const FileSystemArchive::Entry* FileSystemArchive::find(const char* name, uint32_t hash) const
{
    if (!isServedName(name))
        return nullptr;
    const auto found = std::lower_bound(mEntries.begin(), mEntries.end(), name, [hash](const Entry& e, const char* n) {
        return entryLess(e.hash, e.name, hash, n);
    });
    // The search yields the first entry not below the key, which may be another file, so hash and
    // name are both checked. A hash that does not belong to the name finds nothing.
    return found != mEntries.end() && found->hash == hash && found->name == name ? &*found : nullptr;
}

bool FileSystemArchive::hasFile(const Kel::HashConstCharPtr& key)
{
    return find(key.text, key.hash) != nullptr;
}

bool FileSystemArchive::getFileInfo(const char* name, Kel::FileInfo* info, uint32_t hash)
{
    const Entry* entry = find(name, hash);
    if (!entry)
        return false;
    // A null info makes this a plain test for existence.
    if (info) {
        info->reset();
        // The scan left out names that would not fit this buffer with their closing NUL.
        std::memcpy(info->name, entry->name.c_str(), entry->name.size() + 1);
        info->size = entry->size;
        info->dataSize = entry->size;
        info->modificationTime = entry->modificationTime;
        // The entry's index lets readFile skip the search while the list is unchanged.
        info->readWord = unsigned(entry - mEntries.data());
        info->owner = this;
    }
    return true;
}

unsigned FileSystemArchive::readFile(Kel::FileInfo* info, void* destination, unsigned bytes, unsigned readWord)
{
    if (!info || !destination)
        return 0;
    // The word is only a hint: the name decides, so a stale info cannot read
    // another file.
    const Entry* entry = readWord < mEntries.size() && mEntries[readWord].name == info->name
                             ? &mEntries[readWord]
                             : find(info->name, Kel::StringTools::calcHash(info->name));
    // The buffer must hold the whole file; there are no partial reads.
    if (!entry || bytes < entry->size)
        return 0;
    Kel::cFileDisk file(entry->path.c_str(), Kel::cFileDisk::OPEN_READ);
    // A file whose size changed since the scan is refused until a refresh records the new size.
    if (!file.isOpen() || file.size() != entry->size)
        return 0;
    // The result is 1 or 0, not a byte count, so an empty file also gives 1.
    return file.read(destination, entry->size) == entry->size ? 1 : 0;
}

// Indexes follow the sorted list, and one out of range gives an empty key. The text points into
// the entry, so it must not be used after the list is rebuilt or cleared.
void FileSystemArchive::getFileKey(Kel::HashConstCharPtr& key, int index)
{
    if (index < 0 || size_t(index) >= mEntries.size()) {
        key = Kel::HashConstCharPtr{};
        return;
    }
    key.text = mEntries[size_t(index)].name.c_str();
    key.hash = mEntries[size_t(index)].hash;
}

} // namespace kelFileSystem
