// The file index in front of the archive plug-ins: one sorted table mapping
// every indexed name to the archive that holds it. Each resource manager is a
// container; one common container (seen by all of them), one internals archive
// (searched last) and one externals archive (loose files that take over names)
// are process-wide. Containers do not own their archives: the ArchiveManager
// does. Main thread only. A name that is not found gives false; nothing throws.
#pragma once

#include "archive.h"
#include "fileInfo.h"
#include "kelExport.h"
#include "kelString.h"

#include "MemMgr.h"

#include <vector>

namespace Kel {

class KEL_API cArchiveContainer
{
public:
    struct sFileEntry
    {
        const char* name;   // in the container's string pool
        uint32_t hash;
        iArchive* owner;
    };

    // Names are looked up through a buffer of this many characters and the
    // terminator; a longer name finds nothing.
    static constexpr size_t kMaxNameLength = 259;

    cArchiveContainer();
    virtual ~cArchiveContainer();
    cArchiveContainer(const cArchiveContainer&) = delete;
    cArchiveContainer& operator=(const cArchiveContainer&) = delete;

    void addArchive(iArchive& archive);
    // Opens the archive through the ArchiveManager, then indexes it.
    void addArchive(const String& name, const String& type);
    static void addCommonArchive(const String& name, const String& type);
    static void setInternals(const String& name, const String& type);
    static void refreshExternals(const String& path);

    static void setStreamingMgr(iArchiveStreaming* streaming) { streamer = streaming; }
    static iArchiveStreaming* getStreamingMgr() { return streamer; }
    static void setStreamingEnabled(bool enabled) { mEnableStreaming = enabled; }
    static bool getStreamingEnabled() { return mEnableStreaming; }
    void setArchiveExternals(bool externals) { mExternalsFlag = externals; }

    // Cancels pending streaming, then forgets every archive and name.
    void cleanupArchives();
    // Refreshes each archive and indexes it again, in the same order.
    void refreshArchive();
    static void refreshCommonArchive();

    bool _findResource(const HashConstCharPtr& key, FileInfo* info);
    bool _findResource(const char* name, FileInfo* info);
    bool _findResourceData(const char* name, MemMgr::MemBlk& block, unsigned memoryContext, FileInfo* info);

    // Appends the matching names (case-blind, "\" as "/"), own table first, then
    // the common container's; a null pattern or "*" takes every name.
    unsigned getFileList(StringVector& out, const char* pattern);
    unsigned getFileListSelf(StringVector& out, const char* pattern);

    size_t getNumArchives() const { return mArchives.size(); }
    size_t getNumEntries() const { return mFiles.size(); }

    static cArchiveContainer mCommonArchives;
    static iArchive* mInternals;
    static iArchive* mExternals;
    static iArchiveStreaming* streamer;
    static bool mEnableStreaming;

    // Removes the rows and the list entry of an archive about to be destroyed.
    void forgetArchive(const iArchive* archive);

private:
    const sFileEntry* findFileEntry(const HashConstCharPtr& key) const;
    // True when the table has the key; found tells whether its owner knew it.
    bool findInTable(const HashConstCharPtr& key, FileInfo* info, bool& found) const;
    void appendMatching(StringVector& out, const char* pattern) const;

    MemMgr::StaticStringPool mPool;
    std::vector<sFileEntry> mFiles;
    std::vector<iArchive*> mArchives;
    bool mExternalsFlag = false;
};

} // namespace Kel
