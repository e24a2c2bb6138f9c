// Memory manager: the one allocator behind the library, its plug-ins and hosts.
// One instance per process (libMemMgr.so). Every entry point is thread-safe and
// is served from before init(): the state is constant-initialised.
// Families must not mix: std_alloc/std_free, fast_alloc/fast_free and
// memmgr_malloc/memmgr_free, and std and fast blocks go back to their context.
// Failure: std_alloc, memmgr_malloc and MemBlk::alloc give null; fast_alloc
// throws std::bad_alloc. Context-0 std blocks are C-heap blocks, so a host may
// free the library's objects with its own delete.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#if defined(MemMgr_EXPORTS)
#define MEMMGR_API __declspec(dllexport)
#else
#define MEMMGR_API __declspec(dllimport)
#endif
#else
#define MEMMGR_API __attribute__((visibility("default")))
#endif

namespace MemMgr {

// Handed to context_init by value. The fields mirror the engine's record; only
// name and id mean anything to this manager.
struct ContextBase
{
    const char* name;
    uint32_t reserved0;
    uint16_t versionMajor;
    uint16_t versionMinor;
    uint32_t reserved[6];
    uint32_t id;
};

// The library writes the first two members at attach; each is called only when set.
struct Config
{
    void (*debugOutput)(const char* text);
    void (*breakpoint)();
};

MEMMGR_API extern Config the_config;

MEMMGR_API void init();
MEMMGR_API void shutdown();
MEMMGR_API void context_init(ContextBase context);

MEMMGR_API void* std_alloc(size_t size, uint32_t context);
MEMMGR_API void std_free(void* block, uint32_t context);
MEMMGR_API void* fast_alloc(size_t bytes, uint32_t context);
MEMMGR_API void fast_free(void* block, size_t bytes, uint32_t context);

// Counters of one context. Bytes of std blocks are their usable sizes.
struct ContextStats
{
    uint32_t id;
    const char* name;      // null until context_init names it
    uint64_t liveBytes;
    uint64_t liveBlocks;
    uint64_t peakBytes;
    uint64_t totalBlocks;  // allocations ever made
};

MEMMGR_API ContextStats context_stats(uint32_t context);
// Every context seen so far, in the order they were first used; returns the count.
MEMMGR_API size_t all_context_stats(ContextStats* out, size_t capacity);
MEMMGR_API bool is_initialised();
// Calls that arrived before the first init(), the static constructors' share.
MEMMGR_API uint64_t calls_before_init();

// Test seam: the next `count` allocations of the nullable families fail.
MEMMGR_API void fail_next_allocations(uint32_t count);

// A pool of texts that live until clear() or destruction.
class MEMMGR_API StaticStringPool
{
public:
    StaticStringPool(uint32_t reserved, uint32_t blockSize, uint32_t context);
    ~StaticStringPool();
    StaticStringPool(const StaticStringPool&) = delete;
    StaticStringPool& operator=(const StaticStringPool&) = delete;

    const char* str_add(const char* text);
    void clear();

private:
    struct Block;
    Block* mBlocks = nullptr;     // newest first; the head is the one being filled
    uint32_t mBlockSize;
    uint32_t mContext;
};

// One data block; the destructor frees it. Callers read data and size.
class MEMMGR_API MemBlk
{
public:
    void* data = nullptr;
    size_t size = 0;

    MemBlk() = default;
    MemBlk(size_t bytes, uint32_t context);
    ~MemBlk();
    MemBlk(const MemBlk&) = delete;
    MemBlk& operator=(const MemBlk&) = delete;

    // Frees any earlier block first; false (and no block) when memory runs out.
    bool alloc(size_t bytes, uint32_t context);
    void release();

private:
    uint32_t mContext = 0;
};

} // namespace MemMgr

MEMMGR_API void* memmgr_malloc(size_t size);
MEMMGR_API void memmgr_free(void* block);
