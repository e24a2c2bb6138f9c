// The resource registry beside std::unordered_map doing the same work: lookups
// of 100k names (getByName also stamps the resource it finds, so it stands
// beside a find that stamps its record too), registering 100k resources, and a
// frame's end (1000 lookups by id, each stamping the resource's last access,
// and the access clock) beside stamping the same records through a plain table.
#include "resourceMgr.h"

#include "ratioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// All benchmarks share one list of names, built on first use and kept until exit, and the lookups
// follow a fixed shuffled order so that neither side profits from walking memory in creation
// order. The library side registers one lasting set of resources with a manager local to each
// benchmark, while the peers fill their own map or table from the same names. Ids count from 1 on
// both sides, so name i has id i + 1.
constexpr unsigned kNames = 100000;
constexpr unsigned kFrameLookups = 1000;

class NamedResource : public Kel::cResource
{
public:
    explicit NamedResource(const Kel::String& name) { setName(name); }
};

// Owns nothing: the benchmark keeps the resources across managers.
class BenchManager final : public Kel::cResourceManager
{
public:
    // Called in this destructor because a virtual call to destroy still reaches the empty override
    // here; from the base class destructor it no longer would.
    ~BenchManager() override { unloadAndDestroyAll(); }
    // Has to stay empty: the unique_ptrs in registry() free these objects, and later managers
    // register them again.
    void destroy(Kel::cResource*) override {}
};

// Normalised names, as an archive reports them and as the index holds them.
const std::vector<std::string>& names()
{
    // The lambda runs once, on the first call. Index 40 gives textures/level3/surface_40.tga,
    // since 40 modulo 37 is 3.
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        for (unsigned i = 0; i < kNames; ++i)
            out.push_back("textures/level" + std::to_string(i % 37) + "/surface_" + std::to_string(i) + ".tga");
        return out;
    }();
    return all;
}

// Returns the first count entries of a shuffled 0 to limit - 1, so they are distinct as long as
// count does not exceed limit. The fixed seed gives the same order on every call.
std::vector<unsigned> shuffled(unsigned count, unsigned limit)
{
    std::vector<unsigned> order(limit);
    for (unsigned i = 0; i < limit; ++i)
        order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    order.resize(count);
    return order;
}

struct Registry
{
    Registry()
    {
        for (const std::string& name : names())
            resources.push_back(std::make_unique<NamedResource>(Kel::String(name.c_str())));
    }
    std::vector<std::unique_ptr<NamedResource>> resources;
};

Registry& registry()
{
    // Built on the first call and destroyed at exit, after the managers, which are locals of the
    // benchmarks.
    static Registry all;
    return all;
}

// Registers in the order of names(); kelFrameEnd relies on this when it takes i + 1 as the id of
// resource i.
void registerAll(BenchManager& manager)
{
    for (const auto& resource : registry().resources)
        manager.Register(resource.get(), Kel::PRIORITY_NORMAL);
}

std::vector<Kel::String> queries()
{
    // The strings are converted ahead of the timed loop, so only the lookup is measured.
    std::vector<Kel::String> out;
    for (unsigned i : shuffled(kNames, kNames))
        out.emplace_back(names()[i].c_str());
    return out;
}

// Taking the lookup as a template parameter lets the compiler inline the lambda, so no indirect
// call is added to each measured lookup. One iteration looks up all the names.
template <typename Lookup>
void lookUpEveryName(benchmark::State& state, Lookup lookup)
{
    BenchManager manager;
    registerAll(manager);
    const auto lookups = queries();
    for (auto _ : state)
        for (const Kel::String& name : lookups)
            benchmark::DoNotOptimize(lookup(manager, name));
    state.SetItemsProcessed(int64_t(state.iterations()) * kNames);
}

void kelNameToID(benchmark::State& state)
{
    lookUpEveryName(state, [](BenchManager& manager, const Kel::String& name) { return manager.nameToID(name); });
}

void kelGetByName(benchmark::State& state)
{
    lookUpEveryName(state, [](BenchManager& manager, const Kel::String& name) { return manager.getByName(name); });
}

// The fields of a resource, each record on the heap of its own as resources are.
struct Record
{
    std::string name, factoryName;
    unsigned lastAccess = 0, size = 0, refCount = 0;
    bool loaded = false, streaming = false;
};

void stdUnorderedMapFind(benchmark::State& state)
{
    std::unordered_map<std::string, unsigned> map;
    // Values start at 1 so that 0 can mean not found in the loop below.
    for (unsigned i = 0; i < kNames; ++i)
        map.emplace(names()[i], i + 1);
    std::vector<std::string> lookups;
    for (unsigned i : shuffled(kNames, kNames))
        lookups.push_back(names()[i]);
    for (auto _ : state)
        for (const std::string& name : lookups) {
            const auto found = map.find(name);
            benchmark::DoNotOptimize(found != map.end() ? found->second : 0u);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNames);
}

// What getByName does besides the lookup: stamping the record found.
void stdUnorderedMapFindAndStamp(benchmark::State& state)
{
    // owned keeps the records alive while the map holds plain pointers. Each record has its own
    // allocation, so the pointers stay valid as the vector grows.
    std::vector<std::unique_ptr<Record>> owned;
    std::unordered_map<std::string, Record*> map;
    for (unsigned i = 0; i < kNames; ++i) {
        owned.push_back(std::make_unique<Record>());
        owned.back()->name = names()[i];
        map.emplace(names()[i], owned.back().get());
    }
    std::vector<std::string> lookups;
    for (unsigned i : shuffled(kNames, kNames))
        lookups.push_back(names()[i]);
    unsigned clock = 0;
    for (auto _ : state) {
        for (const std::string& name : lookups) {
            const auto found = map.find(name);
            Record* record = found != map.end() ? found->second : nullptr;
            if (record)
                record->lastAccess = clock;
            benchmark::DoNotOptimize(record);
        }
        // The clock moves once per pass over all names, so every record found in one pass gets the
        // same stamp.
        benchmark::DoNotOptimize(++clock);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNames);
}

void kelRegister(benchmark::State& state)
{
    // Builds the names and resources now; otherwise the first timed registration would pay for
    // them.
    registry();
    for (auto _ : state) {
        // Only registerAll is timed. The inner braces end the manager's life while the timer is
        // paused, so neither its construction nor its clean-up is counted.
        state.PauseTiming();
        {
            BenchManager manager;
            state.ResumeTiming();
            registerAll(manager);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNames);
}

void stdUnorderedMapEmplace(benchmark::State& state)
{
    for (auto _ : state) {
        // Paused in the same places as kelRegister, so growing the map is timed but destroying it
        // is not.
        state.PauseTiming();
        {
            std::unordered_map<std::string, unsigned> map;
            state.ResumeTiming();
            for (unsigned i = 0; i < kNames; ++i)
                map.emplace(names()[i], i + 1);
            benchmark::DoNotOptimize(map.size());
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNames);
}

void kelFrameEnd(benchmark::State& state)
{
    BenchManager manager;
    registerAll(manager);
    std::vector<unsigned> ids;
    // Picks 1000 distinct ids from the whole range, so the lookups touch resources scattered
    // across the registry.
    for (unsigned i : shuffled(kFrameLookups, kNames))
        ids.push_back(i + 1);
    for (auto _ : state) {
        unsigned found = 0;
        // Counting the hits gives each lookup a result that is used.
        for (unsigned id : ids)
            found += manager.getByID(id) != nullptr;
        // Advances the access clock once after the frame's lookups, as ++clock does in
        // plainFrameStamp.
        Kel::cResourceManager::resourceMgrTick();
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrameLookups);
}

void plainFrameStamp(benchmark::State& state)
{
    std::vector<std::unique_ptr<Record>> owned;
    // Slot 0 holds null, so an id indexes the table directly and id 0 finds nothing.
    std::vector<Record*> table(1, nullptr);
    for (unsigned i = 0; i < kNames; ++i) {
        owned.push_back(std::make_unique<Record>());
        owned.back()->name = names()[i];
        table.push_back(owned.back().get());
    }
    std::vector<unsigned> ids;
    for (unsigned i : shuffled(kFrameLookups, kNames))
        ids.push_back(i + 1);
    unsigned clock = 0;
    for (auto _ : state) {
        unsigned found = 0;
        for (unsigned id : ids) {
            // The range and null checks stay in, so an unknown id would be handled rather than
            // assumed away.
            Record* record = id < table.size() ? table[id] : nullptr;
            if (record)
                record->lastAccess = clock;
            found += record != nullptr;
        }
        benchmark::DoNotOptimize(++clock);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrameLookups);
}

// An iteration of these six covers 100000 names, hence milliseconds; the two frame benchmarks keep
// the default unit.
BENCHMARK(kelNameToID)->Unit(benchmark::kMillisecond);
BENCHMARK(kelGetByName)->Unit(benchmark::kMillisecond);
BENCHMARK(stdUnorderedMapFind)->Unit(benchmark::kMillisecond);
BENCHMARK(stdUnorderedMapFindAndStamp)->Unit(benchmark::kMillisecond);
BENCHMARK(kelRegister)->Unit(benchmark::kMillisecond);
BENCHMARK(stdUnorderedMapEmplace)->Unit(benchmark::kMillisecond);
BENCHMARK(kelFrameEnd);
BENCHMARK(plainFrameStamp);

} // namespace

// kelGetByName is paired twice, with a bare find and with one that also stamps, which separates
// the cost of the lookup from that of the stamp.
int main(int argc, char** argv)
{
    return kelBench::runWithRatios(argc, argv,
                                   {{"kelNameToID", "stdUnorderedMapFind"},
                                    {"kelGetByName", "stdUnorderedMapFind"},
                                    {"kelGetByName", "stdUnorderedMapFindAndStamp"},
                                    {"kelRegister", "stdUnorderedMapEmplace"},
                                    {"kelFrameEnd", "plainFrameStamp"}});
}
