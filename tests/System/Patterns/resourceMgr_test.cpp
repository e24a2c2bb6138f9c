/*
 * Tests the resource manager through registration, reference counts, direct and streamed loading,
 * and eviction against a memory budget. Resources take their bytes from an in-memory archive or
 * charge a given size without a file. A manual streamer keeps requests until a test pumps it, so
 * the state between request and completion can be examined. The streaming manager and the access
 * clock are static, so the fixture clears the first and the eviction tests count ticks from a
 * base. The last tests compare ids, lookups and destruction order with a simple ordered-map model.
 */
#include "testArchives.h"

#include "kelException.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace {

using kelTest::BytesManager;
using kelTest::BytesResource;
using kelTest::ManualStreamer;
using kelTest::MemoryArchive;
using Kel::cResourceManager;

class ResourceManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        archive.add("data/a.wav", "AAAA");
        archive.add("data/b.wav", "BBBBBBBB");
        manager.addArchive(archive);
    }
    // The streamers are locals of the test bodies and are gone by now. This runs before the
    // fixture's members are destroyed, so the manager's destructor finds no stale pointer.
    void TearDown() override { cResourceManager::setStreamingMgr(nullptr); }

    BytesResource* resource(unsigned id) { return static_cast<BytesResource*>(manager.getByID(id)); }

    MemoryArchive archive;
    BytesManager manager;
};

TEST_F(ResourceManagerTest, NamesResolveThroughThePathTable)
{
    const unsigned first = manager.Register("Data\\A.WAV");
    const unsigned second = manager.Register("data/a.wav");
    ASSERT_EQ(first, 1u);
    // Both spellings lead to one key, so the second call adds a reference instead of a resource:
    // one create, a count of 2, and the 4 bytes charged once.
    EXPECT_EQ(second, first);
    EXPECT_EQ(manager.creates, 1);
    EXPECT_EQ(resource(first)->getRefCount(), 2u);
    EXPECT_EQ(manager.nameToID("DATA/a.wav"), first);
    EXPECT_TRUE(resource(first)->isLoaded());
    EXPECT_EQ(resource(first)->bytes, "AAAA");
    EXPECT_EQ(manager.getMemoryUsage(), 4u);
    EXPECT_EQ(archive.lastReadWord, 77u);   // the archive's own word comes back to it
}

TEST_F(ResourceManagerTest, IdsAreReusedLastInFirstOut)
{
    auto* a = new BytesResource("x1");
    auto* b = new BytesResource("x2");
    auto* c = new BytesResource("x3");
    EXPECT_EQ(manager.Register(a, Kel::PRIORITY_NORMAL), 1u);
    EXPECT_EQ(manager.Register(b, Kel::PRIORITY_NORMAL), 2u);
    EXPECT_EQ(manager.Register(c, Kel::PRIORITY_NORMAL), 3u);
    manager.unloadAndDestroyResource(a);
    manager.unloadAndDestroyResource(b);
    // Destroying a and then b freed id 1 and then id 2, so the most recently freed, 2, is handed
    // out first.
    EXPECT_EQ(manager.Register(new BytesResource("x4"), Kel::PRIORITY_NORMAL), 2u);
    EXPECT_EQ(manager.Register(new BytesResource("x5"), Kel::PRIORITY_NORMAL), 1u);
    EXPECT_EQ(manager.getByID(0), nullptr);
    EXPECT_EQ(manager.getByID(99), nullptr);
    EXPECT_EQ(manager.getStats()[3], 2u);
    EXPECT_THROW(manager.unloadAndDestroyResource(nullptr), Kel::Exception);
}

TEST_F(ResourceManagerTest, DestroyingOneOfTwoSameNamedResourcesKeepsTheOther)
{
    auto* first = new BytesResource("same");
    auto* second = new BytesResource("same");
    const unsigned id1 = manager.Register(first, Kel::PRIORITY_NORMAL);
    const unsigned id2 = manager.Register(second, Kel::PRIORITY_NORMAL);
    const int destroyedBefore = BytesResource::destroyed;
    manager.unloadAndDestroyResource(second);
    EXPECT_EQ(BytesResource::destroyed, destroyedBefore + 1);
    EXPECT_EQ(manager.getByID(id1), first);
    EXPECT_EQ(manager.getByID(id2), nullptr);
    // The name entry belongs to the first resource registered under it. Removing by name alone
    // while destroying the second would have left the survivor unreachable.
    EXPECT_EQ(manager.nameToID("same"), id1);
    // The id table is swept too: both go, neither leaks.
    manager.Register(new BytesResource("same"), Kel::PRIORITY_NORMAL);
    manager.unloadAndDestroyAll();
    // One from the single destroy, then the first resource and the newly registered one: 1 + 2 =
    // 3.
    EXPECT_EQ(BytesResource::destroyed, destroyedBefore + 3);
}

TEST_F(ResourceManagerTest, UnregisterHonoursCachingAndNeverGoesBelowZero)
{
    BytesManager caching(cResourceManager::CACHE_UNREFERENCED_RESOURCES);
    caching.addArchive(archive);
    const unsigned id = caching.Register("data/a.wav");
    // With this flag the last release leaves the resource registered and loaded at a count of 0.
    caching.Unregister(id);
    ASSERT_NE(caching.getByID(id), nullptr);
    EXPECT_EQ(caching.getByID(id)->getRefCount(), 0u);
    EXPECT_TRUE(caching.getByID(id)->isLoaded());
    // The count is unsigned, so a release at 0 must be ignored rather than wrap round.
    caching.Unregister(id);
    EXPECT_EQ(caching.getByID(id)->getRefCount(), 0u);
    // Passing true overrides the caching flag: the resource is destroyed and its name no longer
    // resolves.
    caching.Unregister(id, true);
    EXPECT_EQ(caching.getByID(id), nullptr);
    EXPECT_EQ(caching.nameToID("data/a.wav"), 0u);

    // Registered but never loaded: the count drops, the resource stays.
    const unsigned idle = manager.Register(new BytesResource("idle"), Kel::PRIORITY_NORMAL);
    manager.getByID(idle)->incRefCount();
    manager.Unregister(idle);
    EXPECT_NE(manager.getByID(idle), nullptr);
}

TEST_F(ResourceManagerTest, ListsAndFailures)
{
    const unsigned id = manager.Register("data/a.wav");
    manager.getByID(id)->incRefCount();
    manager.getByID(id)->incRefCount();
    // Registering by pointer takes no reference, so this one is missing from the registered list
    // but present among all resources.
    manager.Register(new BytesResource("unheld"), Kel::PRIORITY_NORMAL);
    Kel::StringVector out;
    EXPECT_EQ(manager.getRegisteredResources(out), 1u);
    // One reference from Register by name and two from incRefCount make 3.
    EXPECT_EQ(out[0], "data/a.wav [3]");
    // The result is the size of the vector, which is appended to and not cleared: 1 entry from the
    // call before plus 2 resources.
    EXPECT_EQ(manager.getAllResources(out), 3u);
    // With false as the last argument, a name that no archive holds comes back as id 0, the id
    // that stands for no resource.
    EXPECT_EQ(manager.Register("missing.wav", Kel::PRIORITY_IMMEDIATE, false), 0u);
    // The result is true even though data/a.wav still has three references.
    EXPECT_TRUE(manager.unloadAndDestroyAll());
}

TEST_F(ResourceManagerTest, PriorityZeroLoadsWithoutAndWithAStreamingManager)
{
    // Its own load first.
    const unsigned own = manager.Register(new BytesResource("own", 40));
    EXPECT_TRUE(resource(own)->isLoaded());
    EXPECT_EQ(manager.getMemoryUsage(), 40u);

    // No file and no own load: neither loaded nor streaming.
    auto* lost = new BytesResource("nowhere");
    manager.Register(lost, Kel::PRIORITY_NORMAL);
    EXPECT_FALSE(manager.streamResource(*lost, Kel::PRIORITY_IMMEDIATE));
    EXPECT_FALSE(lost->isLoaded());
    EXPECT_FALSE(lost->isStreaming());

    ManualStreamer streamer;
    cResourceManager::setStreamingMgr(&streamer);
    auto* b = new BytesResource("data/b.wav");
    // Once a streaming manager is set, even an immediate request goes through it, so the resource
    // stays unloaded until the pump.
    manager.Register(b, Kel::PRIORITY_IMMEDIATE);
    EXPECT_TRUE(b->isStreaming());
    ASSERT_EQ(streamer.pending.size(), 1u);
    EXPECT_EQ(streamer.pending[0].context, Kel::kResourceDataContext);
    EXPECT_EQ(streamer.pending[0].priority, Kel::PRIORITY_IMMEDIATE);
    EXPECT_TRUE(streamer.pump());
    EXPECT_TRUE(b->isLoaded());
    EXPECT_FALSE(b->isStreaming());
    EXPECT_EQ(b->bytes, "BBBBBBBB");
    // 40 bytes from the first resource plus the 8 of data/b.wav.
    EXPECT_EQ(manager.getMemoryUsage(), 48u);
}

TEST_F(ResourceManagerTest, OtherPrioritiesGoOnlyToTheStreamingManager)
{
    auto* a = new BytesResource("data/a.wav");
    manager.Register(a, Kel::PRIORITY_NORMAL);
    EXPECT_TRUE(manager.streamResource(*a, Kel::PRIORITY_HIGH));   // nothing to ask: still true
    // The true result above does not mean loaded: without a streaming manager, any priority but
    // immediate leaves the resource untouched and the archive unread.
    EXPECT_FALSE(a->isLoaded());
    EXPECT_FALSE(a->isStreaming());
    EXPECT_EQ(archive.reads, 0);

    ManualStreamer streamer;
    cResourceManager::setStreamingMgr(&streamer);
    EXPECT_TRUE(manager.streamResource(*a, Kel::PRIORITY_HIGH));
    EXPECT_TRUE(a->isStreaming());
    EXPECT_TRUE(manager.streamResource(*a, Kel::PRIORITY_HIGH));   // already pending: no second request
    EXPECT_EQ(streamer.pending.size(), 1u);
    EXPECT_EQ(streamer.pending[0].priority, Kel::PRIORITY_HIGH);

    // A priority-0 load aborts the pending request and asks again.
    EXPECT_TRUE(manager.streamResource(*a, Kel::PRIORITY_IMMEDIATE));
    ASSERT_EQ(streamer.aborted.size(), 1u);
    EXPECT_EQ(streamer.aborted[0], "data/a.wav");
    // Still one request, because the aborted one was taken out before the new one was queued.
    EXPECT_EQ(streamer.pending.size(), 1u);
}

TEST_F(ResourceManagerTest, CompletionsOfEveryKindEndTheStreamingMark)
{
    ManualStreamer streamer;
    cResourceManager::setStreamingMgr(&streamer);
    // The first two kinds deliver data and load the resource. The other two must still clear the
    // streaming mark, or the resource would look pending for good and later requests would be
    // skipped.
    const struct { Kel::eStreamCallback kind; bool loads; } cases[] = {
        {Kel::STREAM_CACHED, true}, {Kel::STREAM_FORCED, true}, {Kel::eStreamCallback(2), false},
        {Kel::eStreamCallback(0), false}};
    for (const auto& c : cases) {
        auto* r = new BytesResource("data/a.wav");
        manager.Register(r, Kel::PRIORITY_NORMAL);
        manager.streamResource(*r, Kel::PRIORITY_NORMAL);
        ASSERT_TRUE(r->isStreaming());
        const unsigned usage = manager.getMemoryUsage();
        streamer.pump(c.kind);
        EXPECT_FALSE(r->isStreaming()) << c.kind;
        EXPECT_EQ(r->isLoaded(), c.loads) << c.kind;
        EXPECT_EQ(manager.getMemoryUsage(), usage + (c.loads ? 4u : 0u)) << c.kind;
        manager.unloadAndDestroyResource(r);
        // Destroying the resource gives its bytes back, so each row starts from the same usage.
        EXPECT_EQ(manager.getMemoryUsage(), usage) << c.kind;
    }

    // Data the resource rejects is not charged.
    auto* picky = new BytesResource("data/b.wav");
    picky->rejectData = true;
    manager.Register(picky, Kel::PRIORITY_NORMAL);
    manager.streamResource(*picky, Kel::PRIORITY_NORMAL);
    const unsigned usage = manager.getMemoryUsage();
    streamer.pump();
    EXPECT_FALSE(picky->isLoaded());
    EXPECT_FALSE(picky->isStreaming());
    EXPECT_EQ(manager.getMemoryUsage(), usage);
}

TEST_F(ResourceManagerTest, CancelAndDestroyLeaveNoPendingCompletion)
{
    ManualStreamer streamer;
    cResourceManager::setStreamingMgr(&streamer);
    auto* a = new BytesResource("data/a.wav");
    manager.Register(a, Kel::PRIORITY_NORMAL);
    manager.streamResource(*a, Kel::PRIORITY_NORMAL);
    MemoryArchive other("other");
    BytesManager second;
    second.addArchive(other);
    second.cleanupArchives();   // the streaming manager drops every request
    // The request was made by the fixture's manager, yet clearing the archives of another one
    // cancels it, since both share the streamer. The mark must go too, or the request below would
    // be taken for a repeat.
    EXPECT_EQ(streamer.cancels, 1);
    EXPECT_FALSE(a->isStreaming());

    manager.streamResource(*a, Kel::PRIORITY_NORMAL);
    ASSERT_EQ(streamer.pending.size(), 1u);
    manager.unloadAndDestroyResource(a);   // under ASan a late completion would read freed memory
    EXPECT_TRUE(streamer.pending.empty());
    EXPECT_FALSE(streamer.pump());

    {
        // This manager goes out of scope with a request pending. It must withdraw it, because the
        // streamer lives on and would otherwise complete into a destroyed manager.
        BytesManager doomed;
        doomed.addArchive(archive);
        auto* b = new BytesResource("data/b.wav");
        doomed.Register(b, Kel::PRIORITY_NORMAL);
        doomed.streamResource(*b, Kel::PRIORITY_NORMAL);
        ASSERT_EQ(streamer.pending.size(), 1u);
    }
    EXPECT_TRUE(streamer.pending.empty());
}

TEST_F(ResourceManagerTest, WhatAnArchiveHandsBackIsChecked)
{
    archive.nullOwner = true;
    // A lookup result without an owner counts as a missing file, so registration itself fails with
    // 0.
    EXPECT_EQ(manager.Register("data/a.wav", Kel::PRIORITY_IMMEDIATE, false), 0u);
    archive.nullOwner = false;

    // A failed read is milder than a failed lookup: the resource keeps its id, neither loaded nor
    // streaming, and can be tried again.
    archive.failReads = true;
    const unsigned id = manager.Register("data/a.wav");
    ASSERT_NE(id, 0u);
    EXPECT_FALSE(resource(id)->isLoaded());
    EXPECT_FALSE(resource(id)->isStreaming());
    archive.failReads = false;

    MemMgr::fail_next_allocations(1);   // the data block
    // The first call uses up the one failing allocation. The second succeeds with the same id, so
    // the failure left nothing behind that blocks a retry.
    EXPECT_FALSE(manager.streamResourceById(id, Kel::PRIORITY_IMMEDIATE));
    EXPECT_TRUE(manager.streamResourceById(id, Kel::PRIORITY_IMMEDIATE));
}

// Ten unreferenced 100-byte resources last used at clock values 1 to 10.
struct EvictionFixture
{
    explicit EvictionFixture(unsigned flags = 0) : manager(flags)
    {
        // The clock is static and other tests have moved it, so times are counted from here.
        base = cResourceManager::getResourceMgrTick();
        for (int i = 1; i <= 10; ++i) {
            // Ticking before registering puts r1 at base + 1 and r10 at base + 10, the order in
            // which eviction takes them.
            cResourceManager::resourceMgrTick();
            auto* r = new BytesResource("r" + std::to_string(i), 100);
            ids.push_back(manager.Register(r, Kel::PRIORITY_IMMEDIATE));
            resources.push_back(r);
        }
    }
    // Moves the clock forward only; a value already passed does nothing.
    void advanceTo(unsigned relative)
    {
        while (cResourceManager::getResourceMgrTick() < base + relative)
            cResourceManager::resourceMgrTick();
    }
    unsigned base;
    BytesManager manager;
    std::vector<unsigned> ids;
    std::vector<BytesResource*> resources;
};

TEST(ResourceEviction, OldestGoFirstUntilBelowThreeQuarters)
{
    EvictionFixture f;
    f.manager.Register(new BytesResource("big", 200), Kel::PRIORITY_IMMEDIATE);
    ASSERT_EQ(f.manager.getMemoryUsage(), 1200u);
    f.advanceTo(20);
    // Setting the budget evicts at once. The target is 750: after four removals usage is 800,
    // after the fifth 700, so r1 to r5 go. The big resource was used at the same tick as r10 and
    // stays.
    f.manager.setMemoryBudget(1000);
    EXPECT_EQ(f.manager.getMemoryUsage(), 700u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(f.manager.getByID(f.ids[size_t(i)]) != nullptr, i >= 5) << "r" << i + 1;
}

TEST(ResourceEviction, TheLastTwoFramesAreExempt)
{
    EvictionFixture f;
    f.advanceTo(11);
    f.manager.setMemoryBudget(100);
    // At clock 11, r10 and r9 are 1 and 2 ticks old and exempt, while r8 at 3 is not. Usage
    // therefore stops at 200 although the target is 75.
    EXPECT_EQ(f.manager.getMemoryUsage(), 200u);   // r9 and r10 stay
}

TEST(ResourceEviction, ReferencedResourcesStayUnlessOnlyUnloading)
{
    EvictionFixture plain;
    for (auto* r : plain.resources)
        r->incRefCount();
    plain.advanceTo(30);
    plain.manager.setMemoryBudget(100);
    // Every resource is referenced, so nothing can go and usage stays above the budget.
    EXPECT_EQ(plain.manager.getMemoryUsage(), 1000u);

    EvictionFixture unloading(cResourceManager::UNLOAD_ONLY_ON_EVICTION);
    for (auto* r : unloading.resources)
        r->incRefCount();
    unloading.advanceTo(30);
    unloading.manager.setMemoryBudget(400);
    // The target is 300 and usage must fall below it, not just reach it: seven unloads give
    // exactly 300, so an eighth follows. References do not protect the data here, but the
    // resources keep their ids.
    EXPECT_EQ(unloading.manager.getMemoryUsage(), 200u);
    for (unsigned id : unloading.ids)
        EXPECT_NE(unloading.manager.getByID(id), nullptr);
    EXPECT_FALSE(unloading.resources[0]->isLoaded());
    EXPECT_TRUE(unloading.resources[9]->isLoaded());
}

TEST(ResourceEviction, BudgetEdges)
{
    EvictionFixture f;
    f.advanceTo(30);
    f.manager.setMemoryBudget(0);   // disabled
    EXPECT_EQ(f.manager.getMemoryUsage(), 1000u);
    f.manager.setMemoryBudget(0xFFFFFFF0u);   // three quarters without overflow: nothing to do
    EXPECT_EQ(f.manager.getMemoryUsage(), 1000u);
    // Only the data is dropped; the resources stay registered, so the pointers used below remain
    // valid.
    f.manager.unloadAllResources();
    EXPECT_EQ(f.manager.getMemoryUsage(), 0u);
    for (auto* r : f.resources)
        EXPECT_FALSE(r->isLoaded());
    f.manager.refreshResource(f.ids[0]);   // only loaded resources are refreshed
    EXPECT_FALSE(f.resources[0]->isLoaded());
}

TEST(ResourceEviction, LargeBudgetTarget)
{
    // Budget 0x58000000: its three quarters, 0x42000000, overflow 32 bits when
    // multiplied first. With the right target only the older half goes.
    BytesManager manager;
    const unsigned base = cResourceManager::getResourceMgrTick();
    auto* older = new BytesResource("older", 0x30000000u);
    manager.Register(older, Kel::PRIORITY_IMMEDIATE);
    cResourceManager::resourceMgrTick();
    auto* newer = new BytesResource("newer", 0x30000000u);
    const unsigned newerId = manager.Register(newer, Kel::PRIORITY_IMMEDIATE);
    // Five ticks put both resources beyond the two exempt frames, leaving the target alone to
    // decide.
    while (cResourceManager::getResourceMgrTick() < base + 5)
        cResourceManager::resourceMgrTick();
    // Usage is 0x60000000, and dropping the older half gives 0x30000000, below the target. A
    // 32-bit product would wrap to 0x08000000, giving a target of 0x02000000, and both would go.
    manager.setMemoryBudget(0x58000000u);
    EXPECT_EQ(manager.getMemoryUsage(), 0x30000000u);
    EXPECT_EQ(manager.getByID(newerId), newer);
}

TEST(ResourceAccessClock, InUseMeansTouchedRecently)
{
    BytesManager manager(cResourceManager::CACHE_UNREFERENCED_RESOURCES);
    manager.Register(new BytesResource("thing", 10), Kel::PRIORITY_IMMEDIATE);
    // Nothing references this resource, so the answer comes from the access clock, not from the
    // reference count.
    EXPECT_TRUE(manager.isResourceInUse("thing"));
    EXPECT_FALSE(manager.isResourceInUse("unknown"));
    EXPECT_TRUE(manager.isResourceLoaded("THING"));
    EXPECT_FALSE(manager.isResourceStreamed("thing"));
    EXPECT_FALSE(BytesManager().streamResourceByName("thing", Kel::PRIORITY_IMMEDIATE));
}

} // namespace

namespace {

// The registry as it was kept before its flat index: an ordered map of (hash,
// name) keys to ids, each resource remembering its own entry. Ids, what names
// resolve to and the order unloadAndDestroyAll destroys in must all agree.
struct ReferenceRegistry
{
    using Key = cResourceManager::sResourceKey;

    // Registration passes false and lookup true: a resource is keyed by its name as written, while
    // a query is mapped first. One registered with capitals is therefore not found by its own
    // name. The hash is taken after mapping so that it matches the text compared.
    static Key key(const Kel::String& name, bool normalise)
    {
        Key key;
        key.name = name;
        if (normalise)
            Kel::StringTools::remap(key.name.data(), key.name.data(),
                                    Kel::StringTools::getMapTable(Kel::StringTools::MAP_PATH));
        key.hash = Kel::StringTools::calcHash(key.name.c_str());
        return key;
    }

    unsigned idOf(const Kel::cResource* resource) const
    {
        // Slot 0 is a null placeholder, so the scan starts at 1 and 0 can mean not registered.
        for (unsigned id = 1; id < resources.size(); ++id)
            if (resources[id] == resource)
                return id;
        return 0;
    }

    unsigned add(const Kel::cResource* resource)
    {
        // Registering the same object again returns the id it holds and changes nothing.
        if (const unsigned held = idOf(resource))
            return held;
        unsigned id;
        if (!freeIds.empty()) {
            // Taken from the back, where remove puts them, so ids are reused last in, first out.
            id = freeIds.back();
            freeIds.pop_back();
            resources[id] = resource;
        } else {
            id = unsigned(resources.size());
            resources.push_back(resource);
            ownKeys.emplace_back();
        }
        const Key own = key(resource->getName(), false);
        // emplace never overwrites, so the first resource of a name keeps the entry and a later
        // one remembers no key. If the first is removed, the later one is not moved up, and the
        // name resolves to 0.
        ownKeys[id] = index.emplace(own, id).second ? std::optional<Key>(own) : std::nullopt;
        return id;
    }

    unsigned find(const Kel::String& name) const
    {
        const auto found = index.find(key(name, true));
        return found != index.end() ? found->second : 0;
    }

    void remove(unsigned id)
    {
        // Only a resource that owns an entry erases one; a duplicate leaves the other's entry
        // alone.
        if (ownKeys[id])
            index.erase(*ownKeys[id]);
        ownKeys[id].reset();
        resources[id] = nullptr;
        freeIds.push_back(id);
    }

    std::vector<const Kel::cResource*> destroyOrder() const
    {
        std::vector<const Kel::cResource*> order;
        std::vector<bool> taken(resources.size());
        // Resources with an index entry come first, in key order; the duplicates without one
        // follow by ascending id.
        for (const auto& [key, id] : index) {
            order.push_back(resources[id]);
            taken[id] = true;
        }
        for (unsigned id = 1; id < resources.size(); ++id)
            if (resources[id] && !taken[id])
                order.push_back(resources[id]);
        return order;
    }

    std::map<Key, unsigned> index;
    std::vector<const Kel::cResource*> resources{nullptr};
    std::vector<std::optional<Key>> ownKeys{std::nullopt};
    std::vector<unsigned> freeIds;
};

class RecordingManager : public kelTest::BytesManager
{
public:
    void destroy(Kel::cResource* resource) override
    {
        // The pointers recorded here are only compared later, never followed, so they may outlive
        // their objects.
        destroyed.push_back(resource);
        delete resource;
    }
    std::vector<const Kel::cResource*> destroyed;
};

// A name from a small pool, written as callers write it: capitals and
// backslashes now and then, and one name with a 0 inside.
Kel::String randomName(std::mt19937& random)
{
    const unsigned pick = random() % 300;
    // The length is passed because a plain literal would end at the 0: 4 + 1 + 6 = 11 characters.
    if (pick == 0)
        return Kel::String("zero\0Inside", 11);
    // The name depends on pick alone, so equal picks collide on purpose: 10 gives
    // Textures\Level3/Stone_10.TGA.
    Kel::String name = "Textures\\Level" + Kel::String(std::to_string(pick % 7).c_str()) + "/Stone_" +
                       Kel::String(std::to_string(pick).c_str()) + ".TGA";
    // About half the names are mapped already. Registered that way they can be found, while those
    // left with capitals cannot, so lookups produce both hits and misses.
    if (random() % 2)
        Kel::StringTools::remap(name.data(), name.data(), Kel::StringTools::getMapTable(Kel::StringTools::MAP_PATH));
    return name;
}

} // namespace

TEST(ResourceRegistry, AgreesWithAnOrderedMapOfKeys)
{
    for (unsigned seed = 1; seed <= 4; ++seed) {
        // Fixed seeds and plain use of the generator's output make a failing step repeatable.
        std::mt19937 random(seed);
        RecordingManager manager;
        ReferenceRegistry reference;
        std::vector<kelTest::BytesResource*> live;
        for (int step = 0; step < 4000; ++step) {
            const unsigned op = random() % 100;
            // Of each 100 steps about 40 register, 5 register a live object again, 30 look up and
            // 25 destroy. An empty list forces a registration, since the other branches may take a
            // remainder by its size.
            if (op < 40 || live.empty()) {
                auto* resource = new kelTest::BytesResource(randomName(random));
                live.push_back(resource);
                ASSERT_EQ(manager.Register(resource, Kel::PRIORITY_NORMAL), reference.add(resource))
                    << "seed " << seed << " step " << step << " registering " << resource->getName();
            } else if (op < 45) {
                kelTest::BytesResource* again = live[random() % live.size()];
                ASSERT_EQ(manager.Register(again, Kel::PRIORITY_NORMAL), reference.add(again)) << "seed " << seed;
            } else if (op < 75) {
                const Kel::String name = randomName(random);
                ASSERT_EQ(manager.nameToID(name), reference.find(name))
                    << "seed " << seed << " step " << step << " looking up " << name;
            } else {
                const size_t at = random() % live.size();
                const unsigned id = reference.idOf(live[at]);
                manager.unloadAndDestroyResource(live[at]);
                // The model must forget the pointer at once: a new resource could be allocated at
                // the same address and be mistaken for one already held.
                reference.remove(id);
                live.erase(live.begin() + ptrdiff_t(at));
            }
        }
        // Runs from id 0 to two beyond the table, which must give null like the freed ids.
        for (unsigned id = 0; id < reference.resources.size() + 2; ++id)
            ASSERT_EQ(manager.getByID(id), id < reference.resources.size() ? reference.resources[id] : nullptr)
                << "seed " << seed << " id " << id;
        const auto order = reference.destroyOrder();
        const auto before = ptrdiff_t(manager.destroyed.size());
        // Called while the manager is alive, because a call from the base destructor would bypass
        // the recording override. Entries before the saved position come from single destroys and
        // are left out of the comparison.
        manager.unloadAndDestroyAll();
        const std::vector<const Kel::cResource*> last(manager.destroyed.begin() + before, manager.destroyed.end());
        EXPECT_EQ(last, order) << "seed " << seed;
    }
}

// Lookups skip the path table for names it would leave as they are; every
// byte it changes, and its neighbours, at every place of a name's words and
// its tail, must still be mapped. Each name is also registered as written, so
// a lookup that failed to map would find that one instead.
TEST(ResourceRegistry, LookupsMapEveryByteThePathTableChanges)
{
    // 17 letters make two groups of eight and one left over, so changing each position in turn
    // covers both words and the tail.
    const Kel::String base = "abcdefghijklmnopq";
    const char bytes[] = {'A', 'M', 'Z', '@', '[', '\\', '/', '`', '{', '\x7F', '\x01', '\x80', '\xC4', '\xE4', '\xFF', 0};
    RecordingManager manager;
    ReferenceRegistry reference;
    std::vector<Kel::String> names{base};
    for (size_t at = 0; at < base.size(); ++at)
        for (const char byte : bytes) {
            Kel::String name = base;
            name[at] = byte;
            names.push_back(name);
        }
    // Past the lookup's own buffer, and words only.
    for (const Kel::String& name : {Kel::String(std::string(300, 'x')), Kel::String(std::string(300, 'X')), Kel::String("abcdefgh"),
                                    Kel::String("abcdefgH"), Kel::String("Abcdefgh"), Kel::String("")})
        names.push_back(name);
    for (const Kel::String& name : names) {
        auto* resource = new kelTest::BytesResource(name);
        ASSERT_EQ(manager.Register(resource, Kel::PRIORITY_NORMAL), reference.add(resource));
    }
    for (const Kel::String& name : names) {
        std::string shown;
        for (const char c : name)
            shown += c >= 0x20 && c < 0x7F ? std::string(1, c) : "\\x" + std::to_string(unsigned(uint8_t(c)));
        // The base name is registered first as id 1, and its variant with A in front as id 2.
        // Looking up that variant must map it back and give 1.
        EXPECT_EQ(manager.nameToID(name), reference.find(name)) << shown;
    }
    manager.unloadAndDestroyAll();
}
