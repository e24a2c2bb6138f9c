#include "resourceMgr.h"

#include "crc32.h"
#include "kelException.h"
#include "logManager.h"
#include "stringTools.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <cstdlib>

namespace Kel {

unsigned cResourceManager::msAccessClock = 0;
cResourceManager::sGlobalStats cResourceManager::msGlobalStats = {{0, 0}};
cResourceManager* cResourceManager::msManagers = nullptr;

cResourceManager::cResourceManager(unsigned memoryContext, unsigned flags)
    : mResources(1, nullptr), mHoldings(1), mMemoryContext(memoryContext), mFlags(flags)
{
    mNextManager = msManagers;
    msManagers = this;
}

cResourceManager::~cResourceManager()
{
    // A completion that arrived after this manager is gone would reach freed
    // memory through its user pointer.
    for (cResource* resource : mResources)
        if (resource)
            abort_streaming(*resource);
    for (cResourceManager** link = &msManagers; *link; link = &(*link)->mNextManager)
        if (*link == this) {
            *link = mNextManager;
            break;
        }
}

cResourceManager::sResourceKey cResourceManager::makeKey(const String& name, bool normalise)
{
    sResourceKey key;
    key.name = name;
    if (normalise)
        StringTools::remap(key.name.data(), key.name.data(), StringTools::getMapTable(StringTools::MAP_PATH));
    key.hash = StringTools::calcHash(key.name.c_str());
    return key;
}

namespace {

// A name looked up as makeKey(name, true) keys it, without building a key:
// normalised up to its first 0 (the rest stays as it is), hashed over that part.
struct LookupKey
{
    explicit LookupKey(const String& name) : length(name.size())
    {
        if (length >= sizeof inlineText) {
            longText.resize(length);
            text = longText.data();
        }
        static const StringTools::MapTable table = StringTools::getMapTable(StringTools::MAP_PATH);
        size_t hashed = 0;
        for (; hashed < length; ++hashed)
            if ((text[hashed] = char(table[uint8_t(name[hashed])])) == 0)
                break;
        for (size_t i = hashed + 1; i < length; ++i)
            text[i] = name[i];
        text[length] = 0;
        hash = cCRC32::update(0xFFFFFFFFu, text, hashed);
    }

    char inlineText[256];
    String longText;
    char* text = inlineText;
    size_t length;
    uint32_t hash = 0;
};

} // namespace

unsigned cResourceManager::findName(const char* text, size_t length, uint32_t hash) const
{
    return mNameIndex.find(hash, [&](const auto& slot) {
        return slot.payload.length == length &&
               (length == 0 || std::memcmp(mKeyText.data() + slot.payload.offset, text, length) == 0);
    });
}

unsigned cResourceManager::idOf(const cResource& resource) const
{
    return mIdsByResource.find(reinterpret_cast<uintptr_t>(&resource),
                               [&](const auto& slot) { return mResources[slot.id] == &resource; });
}

// The ids of the name entries in the order of their keys: hash, then text.
std::vector<unsigned> cResourceManager::idsInNameOrder() const
{
    std::vector<unsigned> ids;
    for (unsigned id = 1; id < mHoldings.size(); ++id)
        if (mHoldings[id].indexed)
            ids.push_back(id);
    const auto text = [this](const Holding& holding) {
        return std::string_view(mKeyText.data() + holding.key.offset, holding.key.length);
    };
    std::sort(ids.begin(), ids.end(), [&](unsigned a, unsigned b) {
        const Holding& x = mHoldings[a];
        const Holding& y = mHoldings[b];
        return x.keyHash != y.keyHash ? x.keyHash < y.keyHash : text(x) < text(y);
    });
    return ids;
}

// Drops the texts of released entries once they are the larger part.
void cResourceManager::packKeyText()
{
    if (mDeadKeyText < 4096 || mDeadKeyText * 2 < mKeyText.size())
        return;
    std::vector<char> packed;
    packed.reserve(mKeyText.size() - mDeadKeyText);
    for (Holding& holding : mHoldings)
        if (holding.indexed) {
            const auto from = mKeyText.begin() + ptrdiff_t(holding.key.offset);
            holding.key.offset = uint32_t(packed.size());
            packed.insert(packed.end(), from, from + ptrdiff_t(holding.key.length));
        }
    mKeyText.swap(packed);
    mDeadKeyText = 0;
    mNameIndex.forEach([this](auto& slot) { slot.payload = mHoldings[slot.id].key; });
}

// --- registry -----------------------------------------------------------------

unsigned cResourceManager::Register(cResource* resource, ePriority priority)
{
    ++mStats[0];
    if (!resource)
        return 0;
    if (const unsigned held = idOf(*resource))
        return held;   // registered already: a second id would destroy it twice

    unsigned id;
    if (!mFreeIds.empty()) {
        id = mFreeIds.back();
        mFreeIds.pop_back();
        mResources[id] = resource;
    } else {
        id = unsigned(mResources.size());
        mResources.push_back(resource);
        mHoldings.resize(mResources.size());
    }
    mIdsByResource.insert(reinterpret_cast<uintptr_t>(resource), id);
    const String& name = resource->getName();
    const uint32_t hash = StringTools::calcHash(name.c_str());
    Holding& holding = mHoldings[id];
    holding = Holding{};
    if (!findName(name.data(), name.size(), hash)) {
        holding.key = KeyText{uint32_t(mKeyText.size()), uint32_t(name.size())};
        holding.keyHash = hash;
        holding.indexed = true;
        mKeyText.insert(mKeyText.end(), name.begin(), name.end());
        mNameIndex.insert(hash, id, holding.key);
    }

    if (priority == PRIORITY_IMMEDIATE)
        streamResource(*resource, priority);
    return id;
}

unsigned cResourceManager::Register(const String& name, ePriority priority, bool logFailure, void* parameter)
{
    const LookupKey key(name);
    if (const unsigned found = findName(key.text, key.length, key.hash); found && mResources[found]) {
        mResources[found]->incRefCount();
        return found;
    }

    unsigned id = 0;
    FileInfo info;
    if (_findResource(HashConstCharPtr{key.text, key.hash}, &info) && info.owner) {
        if (cResource* resource = create(String(info.name), parameter)) {
            resource->incRefCount();
            id = Register(resource, priority);
        }
    }
    if (id == 0 && logFailure && LogManager::checkDefLogLevel(3))
        LogManager::defLevelMessage("cResourceManager::Register() Failed! File: %s\n", name.c_str());
    return id;
}

unsigned cResourceManager::nameToID(const String& name)
{
    const LookupKey key(name);
    return findName(key.text, key.length, key.hash);
}

cResource* cResourceManager::getByName(const String& name, bool load)
{
    return getByID(nameToID(name), load);
}

void cResourceManager::Unregister(unsigned id, bool force)
{
    cResource* resource = getByID(id, false);
    if (!resource)
        return;
    resource->decRefCount();
    if (!force && (mFlags & CACHE_UNREFERENCED_RESOURCES))
        return;
    ++mStats[1];
    if (resource->isLoaded())
        unloadAndDestroyResource(resource);
}

void cResourceManager::unloadResource(unsigned id)
{
    if (id != 0 && id < mResources.size() && mResources[id])
        unloadResource(*mResources[id]);
}

void cResourceManager::unloadResource(cResource& resource)
{
    if (!resource.isLoaded())
        return;
    if (const unsigned id = idOf(resource)) {
        mMemoryUsage -= std::min(mMemoryUsage, mHoldings[id].charged);
        mHoldings[id].charged = 0;
    }
    resource.unload();
    resource.mSize = 0;
    resource.mLoaded = false;
    resource.mStreaming = false;
}

// Takes the resource out of every table and hands it to destroy.
void cResourceManager::release(cResource& resource)
{
    abort_streaming(resource);
    if (const unsigned id = idOf(resource)) {
        Holding& holding = mHoldings[id];
        mIdsByResource.erase(reinterpret_cast<uintptr_t>(&resource), id);
        // Its own entry only, found even when the resource was renamed since:
        // a second resource registered under the same name keeps the name.
        if (holding.indexed) {
            mNameIndex.erase(holding.keyHash, id);
            mDeadKeyText += holding.key.length;
        }
        holding = Holding{};
        mResources[id] = nullptr;
        mFreeIds.push_back(id);
        packKeyText();
    }
    destroy(&resource);
}

void cResourceManager::unloadAndDestroyResource(cResource* resource)
{
    if (!resource)
        throw Exception(9, "Invalid Resource", "cResourceManager::unloadAndDestroyResource", "resourceMgr", 562);
    if (resource->getRefCount() != 0)
        return;
    unloadResource(*resource);
    release(*resource);
}

void cResourceManager::unloadAllResources()
{
    for (const unsigned id : idsInNameOrder())
        if (mResources[id])
            unloadResource(*mResources[id]);
    // Resources whose name another one holds in the index.
    for (cResource* resource : mResources)
        if (resource)
            unloadResource(*resource);
}

bool cResourceManager::unloadAndDestroyAll()
{
    unsigned stillUsed = 0;
    auto take = [&](cResource* resource, unsigned charged) {
        if (resource->getRefCount() != 0) {
            ++stillUsed;
            if (LogManager::checkDefLogLevel(3))
                LogManager::defLevelMessage("cResourceManager::unloadAndDestroyAll - Resource is still in use. Name: %s\n",
                                            resource->getName().c_str());
        }
        if (resource->isLoaded())
            mMemoryUsage -= std::min(mMemoryUsage, charged);
        unloadResource(*resource);
        abort_streaming(*resource);
        destroy(resource);
    };

    std::vector<std::pair<cResource*, unsigned>> order;
    order.reserve(mResources.size());
    for (const unsigned id : idsInNameOrder()) {
        order.emplace_back(mResources[id], mHoldings[id].charged);
        mResources[id] = nullptr;
    }
    // Then every resource the name index does not reach, in id order.
    for (unsigned id = 1; id < mResources.size(); ++id)
        if (mResources[id]) {
            order.emplace_back(mResources[id], mHoldings[id].charged);
            mResources[id] = nullptr;
        }
    mNameIndex.clear();
    mKeyText.clear();
    mDeadKeyText = 0;
    mIdsByResource.clear();
    mResources.assign(1, nullptr);
    mHoldings.assign(1, Holding{});
    mFreeIds.clear();
    for (const auto& [resource, charged] : order)
        take(resource, charged);
    mMemoryUsage = 0;
    return stillUsed != 0;
}

unsigned cResourceManager::getRegisteredResources(StringVector& out)
{
    for (cResource* resource : mResources)
        if (resource && resource->getRefCount() != 0)
            out.push_back(resource->getName() + " [" + String(resource->getRefCount()) + "]");
    return unsigned(out.size());
}

unsigned cResourceManager::getAllResources(StringVector& out)
{
    for (cResource* resource : mResources)
        if (resource)
            out.push_back(resource->getName() + " [" + String(resource->getRefCount()) + "]");
    return unsigned(out.size());
}

bool cResourceManager::isResourceLoaded(String name)
{
    const cResource* resource = getByName(name, false);
    return resource && resource->isLoaded();
}

bool cResourceManager::isResourceStreamed(const String&)
{
    return false;
}

void cResourceManager::refreshResource(unsigned id)
{
    if (id == 0 || id >= mResources.size() || !mResources[id] || !mResources[id]->isLoaded())
        return;
    cResource& resource = *mResources[id];
    unloadResource(resource);
    streamResource(resource, PRIORITY_IMMEDIATE);
}

cResource* cResourceManager::create(const String&, void*)
{
    return nullptr;
}

void cResourceManager::resetStats()
{
    std::fill(std::begin(mStats), std::end(mStats), 0u);
}

void cResourceManager::resetGlobalStats()
{
    msGlobalStats = sGlobalStats{{0, 0}};
}

// --- loading ------------------------------------------------------------------

void cResourceManager::charge(cResource& resource)
{
    const unsigned size = resource.getSize();
    if (const unsigned id = idOf(resource))
        mHoldings[id].charged += size;
    mMemoryUsage += size;
}

void cResourceManager::requestFile(cResource& resource, ePriority priority)
{
    FileInfo info;
    const HashConstCharPtr key{resource.getName().c_str(), StringTools::calcHash(resource.getName().c_str())};
    if (!_findResource(key, &info) || !info.owner) {
        resource.mStreaming = false;
        return;
    }
    if (LogManager::checkDefLogLevel(1))
        LogManager::defLevelMessage("cResourceManager::streamResource (Request)  File: %s\n", resource.getName().c_str());
    streamer->request(&info, static_stream_callback, this, mMemoryContext, priority);
}

bool cResourceManager::readDirectly(cResource& resource)
{
    FileInfo info;
    const HashConstCharPtr key{resource.getName().c_str(), StringTools::calcHash(resource.getName().c_str())};
    if (!_findResource(key, &info) || !info.owner)
        return false;
    MemMgr::MemBlk block;
    if (!block.alloc(info.dataSize, mMemoryContext))
        return false;
    if (info.owner->readFile(&info, block.data, unsigned(block.size), info.readWord) == 0)
        return false;
    stream_callback(resource, block, STREAM_FORCED);
    return true;
}

bool cResourceManager::streamResource(cResource& resource, ePriority priority)
{
    if (resource.isLoaded())
        return true;
    resource.touch();

    if (priority != PRIORITY_IMMEDIATE) {
        if (!streamer || resource.isStreaming())
            return true;
        resource.mStreaming = true;
        requestFile(resource, priority);
    } else {
        if (resource.isStreaming())
            abort_streaming(resource);
        resource.mStreaming = true;
        if (resource.load()) {
            resource.mLoaded = true;
            charge(resource);
            checkUsage();
        } else if (streamer) {
            requestFile(resource, priority);
        } else if (!readDirectly(resource)) {
            resource.mStreaming = false;
        }
    }
    if (resource.isLoaded())
        resource.mStreaming = false;
    return resource.isLoaded() || resource.isStreaming();
}

bool cResourceManager::streamResourceById(unsigned id, ePriority priority)
{
    if (id == 0 || id >= mResources.size() || !mResources[id])
        return false;
    return streamResource(*mResources[id], priority);
}

bool cResourceManager::streamResourceByName(const String& name, ePriority priority, void* parameter)
{
    if (!(mFlags & CACHE_UNREFERENCED_RESOURCES)) {
        if (LogManager::checkDefLogLevel(3))
            LogManager::defLevelMessage("cResourceManager::streamResourceByName WARNING - Unable to stream resource. "
                                        "CACHE_UNREFERENCED_RESOURCES not set.\n");
        return false;
    }
    const unsigned id = Register(name, PRIORITY_NORMAL, false, parameter);
    if (id == 0 || !mResources[id])
        return false;
    cResource& resource = *mResources[id];
    const bool result = streamResource(resource, priority);
    resource.decRefCount();
    return result;
}

void cResourceManager::stream_callback(cResource& resource, MemMgr::MemBlk& block, eStreamCallback kind)
{
    if ((kind == STREAM_CACHED || kind == STREAM_FORCED) && !resource.isLoaded()) {
        resource.touch();
        resource.incRefCount();   // keeps checkUsage from evicting it
        resource.stream_callback(block, kind);
        // Only data the resource took counts against the budget.
        if (resource.isLoaded())
            charge(resource);
        checkUsage();
        resource.decRefCount();
    }
    resource.mStreaming = false;
}

void cResourceManager::static_stream_callback(const char* name, MemMgr::MemBlk& block, void* user,
                                              eStreamCallback kind)
{
    if (!user || !name)
        return;
    auto* manager = static_cast<cResourceManager*>(user);
    if (cResource* resource = manager->getByName(name, false))
        manager->stream_callback(*resource, block, kind);
}

void cResourceManager::abort_streaming(cResource& resource)
{
    if (streamer && resource.isStreaming()) {
        resource.mStreaming = false;
        streamer->abort(resource.getName().c_str());
    }
}

void cResourceManager::_streamingCancelled()
{
    for (cResourceManager* manager = msManagers; manager; manager = manager->mNextManager)
        for (cResource* resource : manager->mResources)
            if (resource)
                resource->mStreaming = false;
}

bool cResourceManager::isResourceInUse(const String& name)
{
    const cResource* resource = getByName(name, false);
    if (!resource || (!resource->isLoaded() && !resource->isStreaming()))
        return false;
    return uint64_t(resource->getLastAccess()) + 2 >= msAccessClock;
}

bool cResourceManager::_findResourceData(const char* name, MemMgr::MemBlk& block, FileInfo* info)
{
    return cArchiveContainer::_findResourceData(name, block, mMemoryContext, info);
}

// --- the memory budget ----------------------------------------------------------

void cResourceManager::setMemoryBudget(unsigned bytes)
{
    mMemoryBudget = bytes;
    checkUsage();
}

void cResourceManager::flush(sCheckUsage& batch)
{
    if (batch.count == 0)
        return;
    std::stable_sort(batch.candidates, batch.candidates + batch.count,
                     [](const cResource* a, const cResource* b) { return a->getLastAccess() < b->getLastAccess(); });
    const unsigned count = batch.count;
    batch.count = 0;
    for (unsigned i = 0; i < count && mMemoryUsage >= batch.target; ++i) {
        if (mFlags & UNLOAD_ONLY_ON_EVICTION)
            unloadResource(*batch.candidates[i]);
        else
            unloadAndDestroyResource(batch.candidates[i]);
    }
}

void cResourceManager::checkUsage()
{
    if (mMemoryBudget == 0 || mMemoryUsage <= mMemoryBudget)
        return;
    sCheckUsage batch;
    batch.target = unsigned(uint64_t(mMemoryBudget) * 3 / 4);

    const size_t n = mResources.size();
    const size_t start = size_t(std::rand()) % n;
    for (size_t step = 0; step < n && mMemoryUsage >= batch.target; ++step) {
        const size_t id = (start + step) % n;
        cResource* resource = mResources[id];
        if (!resource || !resource->isLoaded())
            continue;
        if (uint64_t(resource->getLastAccess()) + 2 >= msAccessClock)
            continue;
        if (resource->getRefCount() != 0 && !(mFlags & UNLOAD_ONLY_ON_EVICTION))
            continue;
        batch.candidates[batch.count++] = resource;
        if (batch.count == sCheckUsage::kCapacity)
            flush(batch);
    }
    if (mMemoryUsage >= batch.target)
        flush(batch);
}

} // namespace Kel
