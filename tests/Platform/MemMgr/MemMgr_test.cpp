/*
 * Drives the allocator through its public calls and checks the results against the statistics it
 * keeps per context. Those statistics and the_config belong to the whole process, so the tests on
 * live bytes and blocks take a reading first and compare differences, which lets them run in any
 * order. What a test allocates it also frees, directly or through MemBlk and StaticStringPool
 * destructors. The shutdown test replaces the callbacks and relies on shutdown to remove them
 * again.
 */
#include "MemMgr.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kContext = 0x1234ABCDu;

TEST(MemMgr, CountsLiveBlocksAndPeakPerContext)
{
    const MemMgr::ContextStats before = MemMgr::context_stats(kContext);
    void* a = MemMgr::fast_alloc(100, kContext);
    void* b = MemMgr::fast_alloc(50, kContext);
    MemMgr::ContextStats during = MemMgr::context_stats(kContext);
    EXPECT_EQ(during.liveBytes, before.liveBytes + 150);
    EXPECT_EQ(during.liveBlocks, before.liveBlocks + 2);
    // Only a lower bound: the peak is never less than what is live now, but earlier work in the
    // same context may have pushed it higher.
    EXPECT_GE(during.peakBytes, before.liveBytes + 150);
    // The caller states the size and context again, and both must match the allocation for the
    // counts to return to where they began.
    MemMgr::fast_free(a, 100, kContext);
    MemMgr::fast_free(b, 50, kContext);
    const MemMgr::ContextStats after = MemMgr::context_stats(kContext);
    EXPECT_EQ(after.liveBytes, before.liveBytes);
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    // totalBlocks counts allocations made, so the two frees do not lower it.
    EXPECT_EQ(after.totalBlocks, before.totalBlocks + 2);
}

TEST(MemMgr, BlocksAreSixteenByteAligned)
{
    // Context-0 std blocks are the C heap's, which a host's delete frees; the
    // 32-bit Windows heap aligns to 8 bytes only.
#if defined(_WIN32) && !defined(_WIN64)
    constexpr uintptr_t kStdAlignment = 8;
#else
    constexpr uintptr_t kStdAlignment = 16;
#endif
    for (size_t size : {1u, 3u, 17u, 4096u}) {
        void* s = MemMgr::std_alloc(size, 0);
        void* f = MemMgr::fast_alloc(size, 0);
        void* r = memmgr_malloc(size);
        // The destructor frees this block at the end of each pass, so it has no free call below.
        MemMgr::MemBlk block(size, 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(s) % kStdAlignment, 0u) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data) % 16, 0u) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(f) % 16, 0u) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 16, 0u) << size;
        MemMgr::std_free(s, 0);
        MemMgr::fast_free(f, size, 0);
        memmgr_free(r);
    }
}

// The engine's 40-byte record on 32-bit targets: the name pointer, then
// 32-bit and 16-bit words. Wider pointers move what follows by their extra bytes.
TEST(MemMgr, ContextRecordKeepsItsLayout)
{
    // 0 with 4-byte pointers, 4 with 8-byte ones. There id moves from 36 to 40 and ends at 44, and
    // the record is padded to 48 so that the pointer stays aligned in an array.
    constexpr size_t shift = sizeof(void*) - 4;
    const struct
    {
        const char* field;
        size_t offset, expected;
    } rows[] = {
        {"reserved0", offsetof(MemMgr::ContextBase, reserved0), 4 + shift},
        {"versionMajor", offsetof(MemMgr::ContextBase, versionMajor), 8 + shift},
        {"versionMinor", offsetof(MemMgr::ContextBase, versionMinor), 10 + shift},
        {"reserved", offsetof(MemMgr::ContextBase, reserved), 12 + shift},
        {"id", offsetof(MemMgr::ContextBase, id), 36 + shift},
        {"size", sizeof(MemMgr::ContextBase), sizeof(void*) == 4 ? 40 : 48},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.offset, row.expected) << row.field;
}

TEST(MemMgr, NullFreesAreAccepted)
{
    MemMgr::std_free(nullptr, 0);
    memmgr_free(nullptr);
    MemMgr::fast_free(nullptr, 0, 0);
}

TEST(MemMgr, NullableFamiliesReportExhaustionAndFastAllocThrows)
{
    // The three armed failures are used up by the next three requests, one from each family that
    // reports failure by null or false. The throwing case below needs none of them: it asks for
    // half the address space.
    MemMgr::fail_next_allocations(3);
    EXPECT_EQ(MemMgr::std_alloc(16, 0), nullptr);
    EXPECT_EQ(memmgr_malloc(16), nullptr);
    MemMgr::MemBlk block;
    EXPECT_FALSE(block.alloc(16, kContext));
    EXPECT_EQ(block.data, nullptr);
    EXPECT_EQ(block.size, 0u);

    EXPECT_THROW(MemMgr::fast_alloc(~size_t(0) >> 1, 0), std::bad_alloc);
}

TEST(MemMgr, ContextInitNamesAContext)
{
    MemMgr::context_init(MemMgr::ContextBase{"Test context", 0, 1, 1, {}, 0x0BADF00Du});
    EXPECT_STREQ(MemMgr::context_stats(0x0BADF00Du).name, "Test context");
}

TEST(MemMgr, StringPoolKeepsTextsUntilCleared)
{
    const uint64_t live = MemMgr::context_stats(kContext).liveBytes;
    {
        // With 64-byte blocks, the 200-character text cannot fit in one and needs storage of its
        // own.
        MemMgr::StaticStringPool pool(0, 64, kContext);
        const char* a = pool.str_add("alpha");
        const std::string big(200, 'x');
        const char* b = pool.str_add(big.c_str());   // longer than a block
        const char* c = pool.str_add("gamma");
        EXPECT_STREQ(a, "alpha");
        EXPECT_EQ(std::string(b), big);
        EXPECT_STREQ(c, "gamma");
        // The oversized text did not end the block being filled.
        EXPECT_EQ(c, a + 6);
        EXPECT_GT(MemMgr::context_stats(kContext).liveBytes, live);
        // Clearing gives all the pool's memory back to the context, so a, b and c must not be read
        // after this. The pool itself stays usable, as the next text shows.
        pool.clear();
        EXPECT_EQ(MemMgr::context_stats(kContext).liveBytes, live);
        EXPECT_STREQ(pool.str_add("again"), "again");
    }
    EXPECT_EQ(MemMgr::context_stats(kContext).liveBytes, live);
}

TEST(MemMgr, MemBlkFreesItsEarlierBlock)
{
    const uint64_t live = MemMgr::context_stats(kContext).liveBytes;
    {
        MemMgr::MemBlk block(100, kContext);
        ASSERT_NE(block.data, nullptr);
        EXPECT_EQ(block.size, 100u);
        std::memset(block.data, 0xAB, block.size);
        // The 100 bytes are released as part of this call: live memory is up by 40 afterwards, not
        // by 140.
        ASSERT_TRUE(block.alloc(40, kContext));
        EXPECT_EQ(block.size, 40u);
        EXPECT_EQ(MemMgr::context_stats(kContext).liveBytes, live + 40);
    }
    EXPECT_EQ(MemMgr::context_stats(kContext).liveBytes, live);
}

// The callbacks set in the test capture nothing, so what they record has to live outside it.
int gDebugLines = 0;
std::string gDebugText;
int gBreakpoints = 0;

TEST(MemMgr, ShutdownReportsWhatIsLiveAndDropsTheCallbacks)
{
    // Counted afresh each time, so the test holds when repeated in one process.
    gDebugLines = 0;
    gDebugText.clear();
    gBreakpoints = 0;
    MemMgr::the_config.debugOutput = [](const char* text) { ++gDebugLines; gDebugText += text; };
    MemMgr::the_config.breakpoint = [] { ++gBreakpoints; };
    MemMgr::context_init(MemMgr::ContextBase{"Leaky", 0, 1, 1, {}, 0x7E57u});
    // Kept across shutdown on purpose: the report has to name this one block of 24 bytes.
    void* leak = MemMgr::fast_alloc(24, 0x7E57u);

    // Handing back more than a context holds is a caller's fault.
    MemMgr::fast_free(MemMgr::fast_alloc(1, 0x7E58u), 99, 0x7E58u);
    EXPECT_EQ(gBreakpoints, 1);
    // An object made elsewhere and deleted here is no fault.
    MemMgr::std_free(::operator new(64), 0);
    EXPECT_EQ(gBreakpoints, 1);

    MemMgr::init();
    MemMgr::shutdown();
    EXPECT_NE(gDebugText.find("'Leaky' (0x00007E57) still holds 1 blocks, 24 bytes"), std::string::npos) << gDebugText;
    EXPECT_EQ(MemMgr::the_config.debugOutput, nullptr);
    EXPECT_EQ(MemMgr::the_config.breakpoint, nullptr);
    // Freeing still works after shutdown, and it leaves no block behind for a repeat in the same
    // process to count.
    MemMgr::fast_free(leak, 24, 0x7E57u);
}

} // namespace
