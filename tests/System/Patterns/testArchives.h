// Test doubles for the resource layer: an archive held in memory, a streaming
// manager the test pumps by hand, and a resource type that keeps its bytes.
#pragma once

#include "archive.h"
#include "resourceMgr.h"
#include "stringTools.h"

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace kelTest {

class MemoryArchive : public Kel::iArchive
{
public:
    explicit MemoryArchive(const Kel::String& name = "memory") : iArchive(name) {}

    // Names are stored as an archive reports them: normalised.
    void add(const std::string& name, const std::string& bytes)
    {
        // A copy, because remap gets the same buffer as source and destination. Lookups compare
        // names exactly, so callers must pass the normalised form.
        std::string key = name;
        Kel::StringTools::remap(key.data(), key.data(), Kel::StringTools::getMapTable(Kel::StringTools::MAP_PATH));
        files.emplace_back(key, bytes);
    }

    bool hasFile(const Kel::HashConstCharPtr& key) override { return find(key.text) != nullptr; }

    bool getFileInfo(const char* name, Kel::FileInfo* info, uint32_t) override
    {
        // A null info turns the call into a plain existence test.
        const auto* file = find(name);
        if (!file)
            return false;
        if (info) {
            info->reset();
            std::strncpy(info->name, file->first.c_str(), sizeof info->name - 1);
            info->size = unsigned(file->second.size());
            // pump sizes its block from dataSize, while readFile copies just the file's own bytes:
            // 5 bytes with extraDataSize 3 report size 5 and dataSize 8.
            info->dataSize = unsigned(file->second.size()) + extraDataSize;
            // pump hands this value back to readFile, which keeps it in lastReadWord, so a test
            // can see that it made the round trip.
            info->readWord = 77;
            // pump reads through owner, so an info made with nullOwner set must not be queued for
            // pumping.
            info->owner = nullOwner ? nullptr : this;
        }
        return true;
    }

    // All or nothing: a destination smaller than the file gets no bytes. The result is 1 for
    // success, not a byte count, and failed calls count in reads too.
    unsigned readFile(Kel::FileInfo* info, void* destination, unsigned bytes, unsigned readWord) override
    {
        ++reads;
        lastReadWord = readWord;
        const auto* file = find(info->name);
        if (!file || failReads || bytes < file->second.size())
            return 0;
        std::memcpy(destination, file->second.data(), file->second.size());
        return 1;
    }

    int getNumFiles() override { return int(files.size()); }
    void getFileKey(Kel::HashConstCharPtr& key, int index) override
    {
        // Points into the stored string, so the key holds until files changes.
        key.text = files[size_t(index)].first.c_str();
        key.hash = Kel::StringTools::calcHash(key.text);
    }
    void refresh() override { ++refreshes; }

    std::vector<std::pair<std::string, std::string>> files;
    unsigned extraDataSize = 0;
    bool nullOwner = false;
    bool failReads = false;
    bool loadResult = true;
    int reads = 0;
    int refreshes = 0;
    unsigned lastReadWord = 0;

protected:
    bool load() override { return loadResult; }
    void unload() override {}

private:
    const std::pair<std::string, std::string>* find(const char* name) const
    {
        // The last match wins: a name added twice serves its newer bytes, though getNumFiles still
        // counts both entries.
        const std::pair<std::string, std::string>* last = nullptr;
        for (const auto& f : files)
            if (f.first == name)
                last = &f;
        return last;
    }
};

class ManualStreamer : public Kel::iArchiveStreaming
{
public:
    struct Request
    {
        Kel::FileInfo info;
        Kel::StreamCompletion completion;
        void* user;
        unsigned context;
        Kel::ePriority priority;
    };

    void cancelAll() override
    {
        ++cancels;
        pending.clear();
    }
    void request(Kel::FileInfo* info, Kel::StreamCompletion completion, void* user, unsigned context,
                 Kel::ePriority priority) override
    {
        // The info is copied, so the caller's FileInfo may go away before the pump.
        pending.push_back(Request{*info, completion, user, context, priority});
    }
    void abort(const char* name) override
    {
        // Recorded even if no such request is pending.
        aborted.push_back(name);
        for (auto it = pending.begin(); it != pending.end(); ++it)
            if (std::strcmp(it->info.name, name) == 0) {
                // erase invalidates the iterator, hence the break; a second request for the same
                // name stays queued.
                pending.erase(it);
                break;
            }
    }

    // Delivers the oldest request with the archive's bytes.
    bool pump(Kel::eStreamCallback kind = Kel::STREAM_CACHED)
    {
        if (pending.empty())
            return false;
        // Taken off the queue before the completion runs, so the completion may request, abort or
        // cancel without upsetting this delivery.
        Request request = pending.front();
        pending.pop_front();
        MemMgr::MemBlk block(request.info.dataSize, request.context);
        request.info.owner->readFile(&request.info, block.data, unsigned(block.size), request.info.readWord);
        request.completion(request.info.name, block, request.user, kind);
        // True means a completion was called, whatever readFile returned.
        return true;
    }

    std::deque<Request> pending;
    std::vector<std::string> aborted;
    int cancels = 0;
};

// Keeps a copy of its file's bytes; can also load itself.
class BytesResource : public Kel::cResource
{
public:
    explicit BytesResource(const Kel::String& name, unsigned ownSize = 0) : ownLoadSize(ownSize) { setName(name); }
    ~BytesResource() override { ++destroyed; }

    std::string bytes;
    unsigned ownLoadSize;   // non-zero: load() succeeds with this size
    bool rejectData = false;
    int unloads = 0;
    // Shared by all BytesResource objects and not reset here, so compare it with its value before
    // the step under test.
    static inline int destroyed = 0;

protected:
    bool load() override
    {
        // With the default size of 0 the resource can't load itself and gets its bytes through
        // stream_callback alone.
        if (!ownLoadSize)
            return false;
        mSize = ownLoadSize;
        return true;
    }
    void unload() override
    {
        ++unloads;
        bytes.clear();
    }
    bool stream_callback(MemMgr::MemBlk& block, Kel::eStreamCallback kind) override
    {
        // The base sees the block first, even when rejectData then refuses it.
        cResource::stream_callback(block, kind);
        if (rejectData)
            return false;
        // Takes the whole block, so the 5-byte file with 3 extra bytes gives 8 bytes here.
        bytes.assign(static_cast<const char*>(block.data), block.size);
        mSize = unsigned(block.size);
        mLoaded = true;
        return true;
    }
};

// A manager whose create names the resource with the file name it receives.
class BytesManager : public Kel::cResourceManager
{
public:
    explicit BytesManager(unsigned flags = 0) : cResourceManager(Kel::kResourceDataContext, flags) {}
    // Must happen in this destructor: once the base destructor runs, a virtual call no longer
    // reaches the destroy below.
    ~BytesManager() override { unloadAndDestroyAll(); }

    Kel::cResource* create(const Kel::String& fileName, void*) override
    {
        ++creates;
        return new BytesResource(fileName);
    }
    void destroy(Kel::cResource* resource) override { delete resource; }

    // Exposed for tests.
    using cResourceManager::unloadAndDestroyResource;
    int creates = 0;
};

} // namespace kelTest
