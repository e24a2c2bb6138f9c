/*
 * Registers resources under reusable ids, finds them by name or address through flat hash tables,
 * and loads and evicts them against a memory budget. Registering takes a free or new slot and may
 * load at once. streamResource loads directly or asks the shared streamer, whose completion comes
 * back by name through static_stream_callback. Sizes are charged per id when data is taken and
 * given back on unload; after a charge checkUsage removes old resources if the total has passed
 * the budget. Names lie in one word array that an index points into, so release keeps array, index
 * and holdings in step.
 */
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

// Slot 0 of mResources and mHoldings is a dummy, so that id 0 can mean no resource.
cResourceManager::cResourceManager(unsigned memoryContext, unsigned flags)
    : mResources(1, nullptr), mHoldings(1), mMemoryContext(memoryContext), mFlags(flags)
{
    mNextManager = msManagers;
    msManagers = this;
}

// Aborts requests and unlinks the manager but destroys no resource. A derived class calls
// unloadAndDestroyAll in its own destructor, as ArchiveManager does, while its destroy can still
// be reached.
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

constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = kOnes * 0x80;

// The high bit of each byte of the word the path table may change: 0x80 and
// above, 0, capitals and the backslash. With every high bit clear no byte
// carries into the next, and a byte with its high bit set is marked anyway.
uint64_t bytesToMap(uint64_t word)
{
    // Each sum sets a byte's high bit once the byte reaches a limit. 'A' (0x41) gives 0x80 with
    // 0x3F added but 0x66 with 0x25, so it is marked; '[' (0x5B) reaches 0x80 in the second sum
    // too, so it is not. A 0 byte gives only 0x7F, and the negation marks it.
    return (word | ~(word + kOnes * 0x7F) | ~((word ^ (kOnes * '\\')) + kOnes * 0x7F) |
            ((word + kOnes * (0x80 - 'A')) & ~(word + kOnes * (0x80 - 'Z' - 1)))) &
           kHighs;
}

// The name index's own hash of a key text, by words of eight bytes, and
// whether the path table would change any of its bytes. (The name hash is
// only needed where the index is walked in key order.)
uint32_t indexHash(const char* text, size_t length, bool& plain)
{
    constexpr uint64_t k1 = 0x9E3779B97F4A7C15ull, k2 = 0xC2B2AE3D27D4EB4Full;
    uint64_t hash = length * k2, toMap = 0;
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        uint64_t word;
        std::memcpy(&word, text + at, 8);
        toMap |= bytesToMap(word);
        hash = (hash ^ word) * k1;
    }
    if (const size_t tail = length - at) {
        const uint64_t word = textTailWord(text, length);
        // For 11 bytes the loop takes 8 and the tail word holds the last 3 with zeros above. Those
        // zeros would count as bytes to map, so the mask, here 0xFFFFFF, keeps only the real ones.
        toMap |= bytesToMap(word) & ((uint64_t(1) << 8 * tail) - 1);
        hash = (hash ^ word) * k1;
    }
    plain = toMap == 0;
    hash ^= hash >> 29;
    hash *= k2;
    return uint32_t(hash ^ hash >> 32);
}

uint32_t indexHash(const char* text, size_t length)
{
    bool plain;
    return indexHash(text, length, plain);
}

// Whether the path table keeps every byte bytesToMap lets through, as the
// one it is built as does (any other table takes the byte by byte way).
bool pathTableKeepsPlainBytes(StringTools::MapTable table)
{
    for (unsigned byte = 1; byte < 0x80; ++byte)
        if (byte != '\\' && !(byte >= 'A' && byte <= 'Z') && table[byte] != byte)
            return false;
    return true;
}

// A name looked up as makeKey(name, true) keys it, without building a key:
// normalised up to its first 0 (the rest stays as it is). Names the path table
// keeps, the most, are looked up where they lie.
struct LookupKey
{
    explicit LookupKey(const String& name) : text(name.data()), length(name.size())
    {
        static const StringTools::MapTable table = StringTools::getMapTable(StringTools::MAP_PATH);
        static const bool plainBytesKept = pathTableKeepsPlainBytes(table);
        bool plain;
        hash = indexHash(text, length, plain);
        if (!plain || !plainBytesKept)
            map(name, table);
    }

    void map(const String& name, StringTools::MapTable table)
    {
        char* mapped = inlineText;
        if (length >= sizeof inlineText) {
            longText.resize(length);
            mapped = longText.data();
        }
        size_t i = 0;
        for (; i < length; ++i)
            if ((mapped[i] = char(table[uint8_t(name[i])])) == 0)
                break;
        // After a break i stands on the 0 already stored, and ++i steps over it. Without a 0 the
        // first loop reached the end and this one does nothing.
        for (++i; i < length; ++i)
            mapped[i] = name[i];
        mapped[length] = 0;
        text = mapped;
        hash = indexHash(text, length);
    }

    // The name hash: of the text up to its first 0.
    uint32_t nameHash() const { return StringTools::calcHash(text); }

    // Points into the caller's name, inlineText or longText. The key must therefore not outlive
    // that name, and a copy of a key mapped into inlineText would still point into the first key.
    const char* text;
    size_t length;
    uint32_t hash;   // the index's
    char inlineText[256];
    String longText;
};

// Words of a name entry of that text length: the header and the text.
constexpr size_t kHeaderWords = 2;
// A text of 9 bytes needs 2 words after the 2 of the header, 4 in all; an empty text takes the
// header alone.
constexpr size_t entryWords(size_t length)
{
    return kHeaderWords + (length + 7) / 8;
}

} // namespace

// Appends the header and text to mNames and indexes them under their offset plus 1, since the
// table reads id 0 as a free slot. The hash is kept in the holding because release needs it to
// find the slot, even after a rename.
void cResourceManager::addEntry(unsigned id, cResource& resource, uint32_t hash)
{
    static_assert(sizeof(NameEntry) == kHeaderWords * sizeof(uint64_t));
    const String& name = resource.getName();
    Holding& holding = mHoldings[id];
    holding.entry = uint32_t(mNames.size());
    holding.hash = hash;
    holding.indexed = true;
    const NameEntry entry{&resource, id, uint32_t(name.size())};
    mNames.resize(mNames.size() + entryWords(name.size()));
    std::memcpy(mNames.data() + holding.entry, &entry, sizeof entry);
    std::memcpy(mNames.data() + holding.entry + kHeaderWords, name.data(), name.size());
    mNameIndex.insert(hash, holding.entry + 1);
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
    // By the name hash, then the text.
    struct Key
    {
        uint32_t hash;
        std::string_view text;
        unsigned id;
    };
    std::vector<Key> keys;
    keys.reserve(ids.size());
    for (const unsigned id : ids) {
        const std::string_view text(textAt(mHoldings[id].entry), entryAt(mHoldings[id].entry).length);
        // The hash stops at the first 0, as the name hash does. Without one find gives npos, which
        // min turns into the whole length.
        const size_t hashed = std::min(text.find('\0'), text.size());
        keys.push_back(Key{cCRC32::update(0xFFFFFFFFu, text.data(), hashed), text, id});
    }
    std::sort(keys.begin(), keys.end(),
              [](const Key& x, const Key& y) { return x.hash != y.hash ? x.hash < y.hash : x.text < y.text; });
    for (size_t i = 0; i < keys.size(); ++i)
        ids[i] = keys[i].id;
    return ids;
}

// Drops the released entries once they are the larger part.
void cResourceManager::packNames()
{
    // With 600 dead words out of 1000 the array is packed, as 1200 is not below 1000; with 600 out
    // of 1500 it waits. The floor of 512 spares small arrays the copying.
    if (mDeadNameWords < 512 || mDeadNameWords * 2 < mNames.size())
        return;
    std::vector<uint64_t> packed;
    packed.reserve(mNames.size() - mDeadNameWords);
    for (Holding& holding : mHoldings)
        if (holding.indexed) {
            const auto from = mNames.begin() + ptrdiff_t(holding.entry);
            const size_t words = entryWords(entryAt(holding.entry).length);
            holding.entry = uint32_t(packed.size());
            packed.insert(packed.end(), from, from + ptrdiff_t(words));
        }
    // The slots still point into the old block, whose headers name their ids.
    mNameIndex.forEach([this](auto& slot) { slot.id = mHoldings[entryAt(slot.id - 1).id].entry + 1; });
    // The swap has to come last, because the pass above still reads the old headers.
    mNames.swap(packed);
    mDeadNameWords = 0;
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
    // Released ids are used again, the latest first, so an id must not be kept past the life of
    // its resource.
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
    const uint32_t hash = indexHash(name.data(), name.size());
    mHoldings[id] = Holding{};
    // The first resource to take a name keeps it. A later one is reached by id or address only,
    // and stays so when the first is released, since nothing indexes it afterwards.
    if (!findEntry(name.data(), name.size(), hash))
        addEntry(id, *resource, hash);

    // Comes last, when the tables already know the resource: a load charges by id, and a streamed
    // completion looks it up by name. The id is returned whether or not the load succeeds.
    if (priority == PRIORITY_IMMEDIATE)
        streamResource(*resource, priority);
    return id;
}

// Finds or creates the resource and adds one reference either way, which the caller gives back
// through Unregister. For a resource already registered, priority and parameter play no part. A
// name that no archive holds is not passed to create and gives 0.
unsigned cResourceManager::Register(const String& name, ePriority priority, bool logFailure, void* parameter)
{
    const LookupKey key(name);
    if (const unsigned entry = findEntry(key.text, key.length, key.hash)) {
        const unsigned found = entryAt(entry - 1).id;
        mResources[found]->incRefCount();
        return found;
    }

    unsigned id = 0;
    FileInfo info;
    if (_findResource(HashConstCharPtr{key.text, key.nameHash()}, &info) && info.owner) {
        if (cResource* resource = create(String(info.name), parameter)) {
            // Referenced before Register, because an immediate load can run checkUsage, which does
            // not destroy referenced resources.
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
    const unsigned found = findEntry(key.text, key.length, key.hash);
    if (!found)
        return 0;
    const NameEntry entry = entryAt(found - 1);
    // getByName goes on to the resource: its loads start now, beside the
    // caller's own work.
    __builtin_prefetch(&mResources[entry.id]);
    __builtin_prefetch(entry.resource, 1);
    return entry.id;
}

cResource* cResourceManager::getByName(const String& name, bool load)
{
    return getByID(nameToID(name), load);
}

// Gives back one reference. Without force, a caching manager stops there and leaves the resource
// to checkUsage. Otherwise a loaded resource is destroyed, but only if no references remain: force
// overrides the caching, not the count.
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

// Drops the data but keeps the resource registered, so it can be loaded again under the same id.
// The early return makes a second call harmless to the memory total.
void cResourceManager::unloadResource(cResource& resource)
{
    if (!resource.isLoaded())
        return;
    if (const unsigned id = idOf(resource)) {
        // Takes off what was charged for this id rather than the present getSize, which may have
        // changed since. The min keeps the unsigned total from wrapping below 0.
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
            mNameIndex.erase(holding.hash, holding.entry + 1);
            mDeadNameWords += entryWords(entryAt(holding.entry).length);
        }
        holding = Holding{};
        mResources[id] = nullptr;
        mFreeIds.push_back(id);
        // Must follow the reset of the holding, as packNames copies every entry still marked as
        // indexed.
        packNames();
    }
    destroy(&resource);
}

// Throws on null and leaves a resource with references as it is. The unload goes before the
// release because it needs the id, still in the tables, to give back the charge.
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

// Destroys every resource, referenced or not; true means that some were still in use. The tables
// are emptied before the first destroy, so that nothing run from there can find a resource that is
// already gone. The charges travel along in the order list.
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
        // The id is no longer in the tables, so unloadResource cannot give back the charge and it
        // is done here, before that call clears the loaded flag.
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
    mNames.clear();
    mDeadNameWords = 0;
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
    // Read once, so that the id's charge and the total grow by the same figure and unloadResource
    // can later take off just that.
    const unsigned size = resource.getSize();
    if (const unsigned id = idOf(resource))
        mHoldings[id].charged += size;
    mMemoryUsage += size;
}

// The caller has checked that there is a streamer and has set mStreaming. If the file is not found
// the flag is cleared again, or later requests would take this one for still pending.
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

// Stands in for the streamer: reads the whole file into a block and delivers it as STREAM_FORCED.
// True means the data was delivered, not that the resource took it, which isLoaded tells.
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
        // Without a streamer nothing is started, yet the result is true. A request already under
        // way is not sent twice.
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
    // Normal priority keeps Register from loading, so the load below runs at the caller's
    // priority. The reference it adds holds the resource until decRefCount.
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
    // Data for a resource already loaded is ignored, so it is not charged twice. The streaming
    // flag is cleared in either case.
    if ((kind == STREAM_CACHED || kind == STREAM_FORCED) && !resource.isLoaded()) {
        // Under UNLOAD_ONLY_ON_EVICTION checkUsage disregards references, and then only the access
        // time holds eviction back.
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

// The resource is looked up again by name, so data for one released in the meantime is dropped.
// The user pointer must be a live manager, which is why the destructor aborts what is pending.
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

// Clears the flag in every live manager. One left set would make streamResource take a request for
// still under way and not send it again at normal priority.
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
    // In use means touched within the last two ticks: at clock 10 a last access of 8 counts and 7
    // does not. The 64-bit sum cannot wrap near the top of the unsigned range.
    return uint64_t(resource->getLastAccess()) + 2 >= msAccessClock;
}

bool cResourceManager::_findResourceData(const char* name, MemMgr::MemBlk& block, FileInfo* info)
{
    return cArchiveContainer::_findResourceData(name, block, mMemoryContext, info);
}

// --- the memory budget ----------------------------------------------------------

void cResourceManager::setMemoryBudget(unsigned bytes)
{
    // A budget of 0 means no limit, as checkUsage then returns at once; a lowered one evicts right
    // away.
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
        // Unloading leaves the resource registered, so it may be done while references exist.
        // Destroying may not, and checkUsage lets only unreferenced candidates through for it.
        if (mFlags & UNLOAD_ONLY_ON_EVICTION)
            unloadResource(*batch.candidates[i]);
        else
            unloadAndDestroyResource(batch.candidates[i]);
    }
}

// Frees memory until usage is below three quarters of the budget, so that the next small load does
// not start another scan. With a budget of 1000, a usage of 1001 starts eviction and it stops
// below 750, or when no candidates are left.
void cResourceManager::checkUsage()
{
    if (mMemoryBudget == 0 || mMemoryUsage <= mMemoryBudget)
        return;
    sCheckUsage batch;
    batch.target = unsigned(uint64_t(mMemoryBudget) * 3 / 4);

    const size_t n = mResources.size();
    // The dummy slot keeps n at 1 or more, so the modulo is defined. The random start avoids
    // always evicting the low ids first, since age is compared only within a batch.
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
    // Handles the last, partly filled batch. If usage is already below the target, the candidates
    // waiting in it are kept.
    if (mMemoryUsage >= batch.target)
        flush(batch);
}

} // namespace Kel
