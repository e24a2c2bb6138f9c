// Base of the managers of named resources: small integer ids (from 1, reused
// last-in first-out), a name index, reference counts, loading at once or
// through the host's streaming manager, and a least-recently-used memory
// budget. It owns its registered resources and deletes them through the
// derived manager's destroy. Main thread only: streaming completions must
// arrive on that thread. Unknown names and ids give 0, null or false; only a
// null resource handed to unloadAndDestroyResource throws.
#pragma once

#include "archiveContainer.h"
#include "idTable.h"
#include "kelExport.h"
#include "kelString.h"
#include "resource.h"
#include "startup.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Kel {

class KEL_API cResourceManager : public cArchiveContainer
{
public:
    enum Flags : unsigned
    {
        // A resource whose count drops to 0 stays until evicted.
        CACHE_UNREFERENCED_RESOURCES = 1u << 0,
        // Eviction only unloads (referenced resources too) and never destroys.
        UNLOAD_ONLY_ON_EVICTION = 1u << 1,
    };

    // The name normalised through the path table, and its hash.
    struct sResourceKey
    {
        String name;
        uint32_t hash = 0;
        bool operator<(const sResourceKey& other) const
        {
            return hash != other.hash ? hash < other.hash : name < other.name;
        }
    };

    struct sGlobalStats
    {
        unsigned counters[2];
    };

    // The eviction batch.
    struct sCheckUsage
    {
        static constexpr unsigned kCapacity = 750;
        cResource* candidates[kCapacity];
        unsigned count = 0;
        unsigned target = 0;
    };

    explicit cResourceManager(unsigned memoryContext = kResourceDataContext, unsigned flags = 0);
    ~cResourceManager() override;

    virtual void setMemoryBudget(unsigned bytes);
    virtual unsigned getMemoryBudget() const { return mMemoryBudget; }
    virtual unsigned getMemoryUsage() const { return mMemoryUsage; }
    virtual void checkUsage();
    virtual void unloadAllResources();
    // True when at least one resource was still referenced.
    virtual bool unloadAndDestroyAll();
    virtual cResource* getByName(const String& name, bool load = false);
    // Inline, since a frame looks up many resources by id: a caller that knows
    // the manager's type calls no function at all.
    virtual cResource* getByID(unsigned id, bool load = false)
    {
        ++mStats[3];
        if (id >= mResources.size() || !mResources[id])   // entry 0 is always null
            return nullptr;
        cResource* resource = mResources[id];
        if (load && !resource->isLoaded())
            streamResourceById(id, PRIORITY_IMMEDIATE);
        resource->mLastAccess = msAccessClock;   // touch
        return resource;
    }
    virtual unsigned nameToID(const String& name);
    virtual unsigned getRegisteredResources(StringVector& out);
    virtual unsigned getAllResources(StringVector& out);
    virtual bool isResourceLoaded(String name);
    virtual bool isResourceStreamed(const String& name);
    virtual void refreshResource(unsigned id);
    virtual unsigned Register(cResource* resource, ePriority priority = PRIORITY_IMMEDIATE);
    virtual unsigned Register(const String& name, ePriority priority = PRIORITY_IMMEDIATE, bool logFailure = true,
                              void* parameter = nullptr);
    virtual void Unregister(unsigned id, bool force = false);
    virtual bool streamResourceByName(const String& name, ePriority priority, void* parameter = nullptr);
    virtual void stream_callback(cResource& resource, MemMgr::MemBlk& block, eStreamCallback kind);
    // Makes the resource for a file found in the index; the base makes none.
    virtual cResource* create(const String& fileName, void* parameter);
    virtual void destroy(cResource* resource) = 0;

    bool streamResource(cResource& resource, ePriority priority);
    bool streamResourceById(unsigned id, ePriority priority);
    bool isResourceInUse(const String& name);
    void unloadResource(unsigned id);
    bool _findResourceData(const char* name, MemMgr::MemBlk& block, FileInfo* info);

    void setName(const String& name) { mName = name; }
    String getName() const { return mName; }
    unsigned getMemoryContext() const { return mMemoryContext; }
    unsigned getFlags() const { return mFlags; }
    const unsigned* getStats() const { return mStats; }
    void resetStats();
    static const sGlobalStats& getGlobalStats() { return msGlobalStats; }
    static void resetGlobalStats();
    void debugLog() {}

    // The access clock: the root object advances it once per frame.
    static void resourceMgrTick() { ++msAccessClock; }
    static unsigned getResourceMgrTick() { return msAccessClock; }

    // The streaming manager dropped every request: no resource waits any more.
    static void _streamingCancelled();

protected:
    void unloadResource(cResource& resource);
    void unloadAndDestroyResource(cResource* resource);

private:
    // A name entry in mNames: this header, then its text in the words after
    // it, so that one visit both checks a name and finds its resource. Two
    // whole words with 32-bit pointers too: the text starts after them.
    struct alignas(8) NameEntry
    {
        cResource* resource;
        uint32_t id;
        uint32_t length;
    };
    // Per id: where its own name entry starts (an index of (hash, name) keys,
    // walked in key order by sorting when the order matters) and what it added
    // to the usage.
    struct Holding
    {
        uint32_t entry = 0;   // in words
        uint32_t hash = 0;    // the index's own hash of the name
        bool indexed = false;
        unsigned charged = 0;   // what the resource added to the usage while loaded
    };

    static sResourceKey makeKey(const String& name, bool normalise);
    static void static_stream_callback(const char* name, MemMgr::MemBlk& block, void* user, eStreamCallback kind);
    // Inline, as the lookups' inner steps: the exported functions of a shared
    // library are not inlined into each other.
    NameEntry entryAt(size_t word) const
    {
        NameEntry entry;
        std::memcpy(&entry, mNames.data() + word, sizeof entry);
        return entry;
    }
    const char* textAt(size_t word) const
    {
        return reinterpret_cast<const char*>(mNames.data() + word) + sizeof(NameEntry);
    }
    // Entries' texts are padded with zeros to whole words, and so compared.
    bool sameText(size_t entry, const char* text, size_t length) const
    {
        const uint64_t* own = mNames.data() + entry + sizeof(NameEntry) / 8;
        for (size_t at = 0; at + 8 <= length; at += 8, ++own) {
            uint64_t word;
            std::memcpy(&word, text + at, 8);
            if (*own != word)
                return false;
        }
        return length % 8 == 0 || *own == textTailWord(text, length);
    }
    // Where the entry of the key starts, plus 1; 0 for none.
    unsigned findEntry(const char* text, size_t length, uint32_t hash) const
    {
        return mNameIndex.find(hash, [&](const auto& slot) {
            return entryAt(slot.id - 1).length == length && sameText(slot.id - 1, text, length);
        });
    }
    void addEntry(unsigned id, cResource& resource, uint32_t hash);
    unsigned idOf(const cResource& resource) const;
    std::vector<unsigned> idsInNameOrder() const;
    void packNames();
    void abort_streaming(cResource& resource);
    void charge(cResource& resource);
    void requestFile(cResource& resource, ePriority priority);
    bool readDirectly(cResource& resource);
    void flush(sCheckUsage& batch);
    void release(cResource& resource);

    String mName;
    std::vector<cResource*> mResources;
    std::vector<Holding> mHoldings;        // beside mResources
    tIdTable<uint32_t> mNameIndex;         // index hash -> where its entry starts in mNames, plus 1
    std::vector<uint64_t> mNames;          // the name entries, one after another
    size_t mDeadNameWords = 0;             // words of it whose entries are gone
    tIdTable<uintptr_t> mIdsByResource;    // resource address -> id
    std::vector<unsigned> mFreeIds;
    unsigned mMemoryBudget = 0xFFFFFFFFu;
    unsigned mMemoryUsage = 0;
    unsigned mStats[5] = {};
    unsigned mMemoryContext;
    unsigned mFlags;
    cResourceManager* mNextManager = nullptr;

    static unsigned msAccessClock;
    static sGlobalStats msGlobalStats;
    static cResourceManager* msManagers;   // every live manager, for _streamingCancelled
};

} // namespace Kel
