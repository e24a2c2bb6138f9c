#include "MemMgr.h"

#include <malloc.h>
#if defined(_WIN32)
// The C runtime's name for the usable size of a heap block.
#define malloc_usable_size _msize
#endif

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace MemMgr {

Config the_config = {nullptr, nullptr};

namespace {

// The manager's own blocks (fast, data and raw blocks), which only it frees.
// The 32-bit Windows heap aligns to 8 bytes only, so there they are cut
// aligned from a larger heap block. Context-0 std blocks stay plain heap blocks
// everywhere: hosts free the library's objects with their own delete.
#if defined(_WIN32) && !defined(_WIN64)
// The heap block and the size asked for sit just below the aligned block.
struct OwnHeader
{
    void* heapBlock;
    size_t bytes;
};

void* ownAlloc(size_t bytes)
{
    constexpr size_t extra = sizeof(OwnHeader) + 15;
    if (bytes > SIZE_MAX - extra)
        return nullptr;
    void* heapBlock = std::malloc(bytes + extra);
    if (!heapBlock)
        return nullptr;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(heapBlock) + extra) & ~uintptr_t(15);
    auto* header = reinterpret_cast<OwnHeader*>(aligned) - 1;
    *header = {heapBlock, bytes};
    return reinterpret_cast<void*>(aligned);
}
void ownFree(void* block)
{
    std::free((static_cast<OwnHeader*>(block) - 1)->heapBlock);
}
size_t ownSize(void* block)
{
    return (static_cast<OwnHeader*>(block) - 1)->bytes;
}
#else
void* ownAlloc(size_t bytes)
{
    return std::malloc(bytes);
}
void ownFree(void* block)
{
    std::free(block);
}
size_t ownSize(void* block)
{
    return malloc_usable_size(block);
}
#endif

constexpr size_t kMaxContexts = 64;

struct ContextSlot
{
    std::atomic<bool> used{false};
    std::atomic<uint32_t> id{0};
    std::atomic<const char*> name{nullptr};
    std::atomic<uint64_t> liveBytes{0};
    std::atomic<uint64_t> liveBlocks{0};
    std::atomic<uint64_t> peakBytes{0};
    std::atomic<uint64_t> totalBlocks{0};
};

// Constant-initialised, so static constructors of other modules may allocate
// before init() and before this unit's own dynamic initialisation.
ContextSlot gSlots[kMaxContexts];
std::atomic<size_t> gSlotCount{0};
std::mutex gSlotMutex;
std::atomic<bool> gInitialised{false};
std::atomic<bool> gEverInitialised{false};
std::atomic<uint64_t> gCallsBeforeInit{0};
std::atomic<uint32_t> gFailNext{0};

// Contexts nobody registered and that do not fit the table share the last slot.
ContextSlot& slotFor(uint32_t context)
{
    const size_t count = gSlotCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i)
        if (gSlots[i].id.load(std::memory_order_relaxed) == context)
            return gSlots[i];

    std::lock_guard<std::mutex> lock(gSlotMutex);
    const size_t now = gSlotCount.load(std::memory_order_relaxed);
    for (size_t i = 0; i < now; ++i)
        if (gSlots[i].id.load(std::memory_order_relaxed) == context)
            return gSlots[i];
    if (now == kMaxContexts)
        return gSlots[kMaxContexts - 1];
    gSlots[now].id.store(context, std::memory_order_relaxed);
    gSlots[now].used.store(true, std::memory_order_relaxed);
    gSlotCount.store(now + 1, std::memory_order_release);
    return gSlots[now];
}

void noteCall()
{
    if (!gEverInitialised.load(std::memory_order_relaxed))
        gCallsBeforeInit.fetch_add(1, std::memory_order_relaxed);
}

bool shouldFail()
{
    uint32_t n = gFailNext.load(std::memory_order_relaxed);
    while (n != 0)
        if (gFailNext.compare_exchange_weak(n, n - 1, std::memory_order_relaxed))
            return true;
    return false;
}

void charge(uint32_t context, size_t bytes)
{
    ContextSlot& slot = slotFor(context);
    const uint64_t live = slot.liveBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    slot.liveBlocks.fetch_add(1, std::memory_order_relaxed);
    slot.totalBlocks.fetch_add(1, std::memory_order_relaxed);
    uint64_t peak = slot.peakBytes.load(std::memory_order_relaxed);
    while (live > peak && !slot.peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

// Object blocks of context 0 cross modules: a plug-in's object may be
// deleted by the library and the library's by a host, so their counters are
// kept loosely. Everything else must come back to where it was charged.
enum class Refund { Strict, Loose };

void refund(uint32_t context, size_t bytes, Refund mode = Refund::Strict)
{
    ContextSlot& slot = slotFor(context);
    if (slot.liveBlocks.load(std::memory_order_relaxed) == 0 ||
        slot.liveBytes.load(std::memory_order_relaxed) < bytes) {
        // A block handed back to the wrong context or family: the caller's
        // fault, worth stopping at.
        if (mode == Refund::Strict && the_config.breakpoint)
            the_config.breakpoint();
        return;
    }
    slot.liveBytes.fetch_sub(bytes, std::memory_order_relaxed);
    slot.liveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

ContextStats statsOf(const ContextSlot& slot)
{
    return ContextStats{slot.id.load(std::memory_order_relaxed),
                        slot.name.load(std::memory_order_relaxed),
                        slot.liveBytes.load(std::memory_order_relaxed),
                        slot.liveBlocks.load(std::memory_order_relaxed),
                        slot.peakBytes.load(std::memory_order_relaxed),
                        slot.totalBlocks.load(std::memory_order_relaxed)};
}

} // namespace

void init()
{
    gInitialised.store(true);
    gEverInitialised.store(true);
}

void shutdown()
{
    if (the_config.debugOutput) {
        const size_t count = gSlotCount.load(std::memory_order_acquire);
        for (size_t i = 0; i < count; ++i) {
            const ContextStats s = statsOf(gSlots[i]);
            // Context 0 is counted loosely (its objects cross modules), so
            // what it seems to hold says nothing.
            if (s.liveBlocks == 0 || s.id == 0)
                continue;
            char line[256];
            std::snprintf(line, sizeof line, "MemMgr - context '%s' (0x%08X) still holds %llu blocks, %llu bytes\n",
                          s.name ? s.name : "unnamed", s.id, static_cast<unsigned long long>(s.liveBlocks),
                          static_cast<unsigned long long>(s.liveBytes));
            the_config.debugOutput(line);
        }
    }
    // The callbacks belong to the module that is shutting us down and may be
    // unmapped next; nothing may call them afterwards.
    the_config = Config{nullptr, nullptr};
    gInitialised.store(false);
}

void context_init(ContextBase context)
{
    noteCall();
    slotFor(context.id).name.store(context.name, std::memory_order_relaxed);
}

void* std_alloc(size_t size, uint32_t context)
{
    noteCall();
    if (shouldFail())
        return nullptr;
    void* block = ::operator new(size ? size : 1, std::nothrow);
    if (block)
        charge(context, malloc_usable_size(block));
    return block;
}

void std_free(void* block, uint32_t context)
{
    if (!block)
        return;
    refund(context, malloc_usable_size(block), context == 0 ? Refund::Loose : Refund::Strict);
    ::operator delete(block);
}

void* fast_alloc(size_t bytes, uint32_t context)
{
    noteCall();
    void* block = ownAlloc(bytes ? bytes : 1);
    if (!block)
        throw std::bad_alloc();
    charge(context, bytes);
    return block;
}

void fast_free(void* block, size_t bytes, uint32_t context)
{
    if (!block)
        return;
    refund(context, bytes);
    ownFree(block);
}

ContextStats context_stats(uint32_t context)
{
    return statsOf(slotFor(context));
}

size_t all_context_stats(ContextStats* out, size_t capacity)
{
    const size_t count = gSlotCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < count && i < capacity; ++i)
        out[i] = statsOf(gSlots[i]);
    return count;
}

bool is_initialised()
{
    return gInitialised.load();
}

uint64_t calls_before_init()
{
    return gCallsBeforeInit.load();
}

void fail_next_allocations(uint32_t count)
{
    gFailNext.store(count);
}

// --- StaticStringPool ---------------------------------------------------------

struct StaticStringPool::Block
{
    Block* next;
    size_t capacity;
    size_t used;
    size_t bytes;   // the whole allocation, header included
    char* text() { return reinterpret_cast<char*>(this + 1); }
};

StaticStringPool::StaticStringPool(uint32_t, uint32_t blockSize, uint32_t context)
    : mBlockSize(blockSize ? blockSize : 4096), mContext(context)
{
    noteCall();
}

StaticStringPool::~StaticStringPool()
{
    clear();
}

const char* StaticStringPool::str_add(const char* text)
{
    if (!text)
        text = "";
    const size_t length = std::strlen(text) + 1;
    Block* target = mBlocks;
    if (!target || target->capacity - target->used < length) {
        const size_t capacity = length > mBlockSize ? length : mBlockSize;
        const size_t bytes = sizeof(Block) + capacity;
        auto* block = static_cast<Block*>(fast_alloc(bytes, mContext));
        *block = Block{nullptr, capacity, 0, bytes};
        if (length > mBlockSize && mBlocks) {
            // An oversized text gets a block of its own behind the one being filled.
            block->next = mBlocks->next;
            mBlocks->next = block;
        } else {
            block->next = mBlocks;
            mBlocks = block;
        }
        target = block;
    }
    char* copy = target->text() + target->used;
    std::memcpy(copy, text, length);
    target->used += length;
    return copy;
}

void StaticStringPool::clear()
{
    while (mBlocks) {
        Block* next = mBlocks->next;
        fast_free(mBlocks, mBlocks->bytes, mContext);
        mBlocks = next;
    }
}

// --- MemBlk -------------------------------------------------------------------

MemBlk::MemBlk(size_t bytes, uint32_t context)
{
    alloc(bytes, context);
}

MemBlk::~MemBlk()
{
    release();
}

bool MemBlk::alloc(size_t bytes, uint32_t context)
{
    release();
    noteCall();
    if (shouldFail())
        return false;
    data = ownAlloc(bytes ? bytes : 1);
    if (!data)
        return false;
    size = bytes;
    mContext = context;
    charge(context, bytes);
    return true;
}

void MemBlk::release()
{
    if (!data)
        return;
    refund(mContext, size);
    ownFree(data);
    data = nullptr;
    size = 0;
}

} // namespace MemMgr

void* memmgr_malloc(size_t size)
{
    MemMgr::noteCall();
    if (MemMgr::shouldFail())
        return nullptr;
    void* block = MemMgr::ownAlloc(size ? size : 1);
    if (block)
        MemMgr::charge(0, MemMgr::ownSize(block));
    return block;
}

void memmgr_free(void* block)
{
    if (!block)
        return;
    MemMgr::refund(0, MemMgr::ownSize(block), MemMgr::Refund::Loose);
    MemMgr::ownFree(block);
}
