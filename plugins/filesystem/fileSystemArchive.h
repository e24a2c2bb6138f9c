// The "FILESYSTEM" archive: a folder tree on disk, indexed under normalised
// names (lower case, "/" separators) with the real paths kept beside them, so
// no file is opened by its normalised name. Only files inside the folder are
// served: links that resolve outside it and files of 4 GiB or more are not
// indexed, and a name with a ".." component or an absolute name finds nothing.
// A link to a folder inside it is indexed too, but links within that folder
// are not followed again, so link cycles and chains cannot multiply the walk.
// Main thread only, like every archive. Failures give false or 0.
#pragma once

#include "archive.h"
#include "archiveManager.h"

#include <string>
#include <vector>

namespace kelFileSystem {

class FileSystemArchive : public Kel::iArchive
{
public:
    explicit FileSystemArchive(const Kel::String& normalisedPath);

    bool hasFile(const Kel::HashConstCharPtr& key) override;
    bool getFileInfo(const char* name, Kel::FileInfo* info, uint32_t hash) override;
    unsigned readFile(Kel::FileInfo* info, void* destination, unsigned bytes, unsigned readWord) override;
    int getNumFiles() override { return int(mEntries.size()); }
    void getFileKey(Kel::HashConstCharPtr& key, int index) override;
    void refresh() override;

    // The folder found on disk for the archive's name; empty until loaded.
    const std::string& getRoot() const { return mRoot; }

protected:
    bool load() override;
    void unload() override;

private:
    struct Entry
    {
        std::string name;   // normalised, relative to the root
        uint32_t hash;
        std::string path;   // as it is on disk
        unsigned size;
        int64_t modificationTime;
    };

    bool scan();
    void scanFolder(const std::string& folder, const std::string& prefix, int depth, bool throughLink);
    const Entry* find(const char* name, uint32_t hash) const;

    std::string mRoot;
    std::string mRootReal;   // the root with every link resolved
    std::vector<Entry> mEntries;   // sorted by hash, then name
};

class FileSystemArchiveFactory : public Kel::ArchiveFactory
{
public:
    Kel::String getType() override { return "FILESYSTEM"; }
    Kel::iArchive* create(const Kel::String& name) override { return new FileSystemArchive(name); }
};

} // namespace kelFileSystem
