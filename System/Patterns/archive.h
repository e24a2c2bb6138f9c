// The contracts of archive plug-ins and of the host's streaming manager.
// An iArchive is one opened archive or folder tree; its files are reported
// under normalised names (lower case, "/" separators). The library only calls
// the operations declared pure below; the others are slots a plug-in may use.
// Archives belong to the ArchiveManager; main thread only.
#pragma once

#include "fileInfo.h"
#include "kelExport.h"
#include "resource.h"

#include <cstdint>
#include <cstring>

namespace Kel {

// A text and its name hash, ordered by hash, then by the texts' unsigned bytes.
struct KEL_API HashConstCharPtr
{
    const char* text = nullptr;
    uint32_t hash = 0;

    bool operator<(const HashConstCharPtr& other) const
    {
        if (hash != other.hash)
            return hash < other.hash;
        return std::strcmp(text, other.text) < 0;
    }
    bool operator==(const HashConstCharPtr& other) const
    {
        return hash == other.hash && std::strcmp(text, other.text) == 0;
    }
};

class KEL_API iArchive : public cResource
{
public:
    iArchive() = default;
    explicit iArchive(const String& name) { setName(name); }
    iArchive(const iArchive& other) = default;
    iArchive& operator=(const iArchive& other) = default;

    virtual void reservedSlot8() {}
    virtual void reservedSlot9() {}
    virtual void reservedSlot10() {}
    // The key's text is normalised and hashed.
    virtual bool hasFile(const HashConstCharPtr& key) = 0;
    virtual void reservedSlot12() {}
    virtual void reservedSlot13() {}
    // True when the archive holds the file; fills info (owner included) when
    // info is not null.
    virtual bool getFileInfo(const char* name, FileInfo* info, uint32_t hash) = 0;
    virtual void reservedSlot15() {}
    // Reads the whole file's data; non-zero on success.
    virtual unsigned readFile(FileInfo* info, void* destination, unsigned bytes, unsigned readWord) = 0;
    virtual void reservedSlot17() {}
    virtual void reservedSlot18() {}
    virtual void reservedSlot19() {}
    virtual void reservedSlot20() {}
    virtual void reservedSlot21() {}
    virtual void reservedSlot22() {}
    virtual void reservedSlot23() {}
    virtual void reservedSlot24() {}
    virtual int getNumFiles() = 0;
    // The normalised name and hash of file number index; the text stays valid
    // until the container has pooled it.
    virtual void getFileKey(HashConstCharPtr& key, int index) = 0;
    virtual void refresh() = 0;

protected:
    bool load() override = 0;
    void unload() override = 0;

private:
    uint16_t mArchiveWord = 0;   // kept for plug-ins; the library never reads it
};

// Called with the name of the requested file, its data, the caller's user
// pointer and the kind (STREAM_CACHED); the block lives for the call only.
using StreamCompletion = void (*)(const char* name, MemMgr::MemBlk& block, void* user, eStreamCallback kind);

// The host's asynchronous loader. Completions must be delivered on the thread
// that uses the resource managers.
class KEL_API iArchiveStreaming
{
public:
    virtual ~iArchiveStreaming() = default;
    // Drops every pending request.
    virtual void cancelAll() = 0;
    // The info is the caller's temporary: copy what is needed before returning.
    virtual void request(FileInfo* info, StreamCompletion completion, void* user, unsigned memoryContext,
                         ePriority priority) = 0;
    // Drops the pending request for that name.
    virtual void abort(const char* name) = 0;
};

} // namespace Kel
