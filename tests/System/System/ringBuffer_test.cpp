/*
 * Puts a byte ring buffer through its paces on a single thread and, in the last test, between one
 * writer and one reader thread. A test makes a ring, gives it a size with init, and compares the
 * counts returned by write and read with the space and data the ring reports. Where the position
 * in the buffer matters, it also looks at the raw indices and at the two regions into which a
 * transfer splits at the buffer's end. The expected positions follow from the earlier transfers of
 * the same test, so its steps cannot be reordered or dropped one by one.
 */
#include "ringBuffer.h"

#include "MemMgr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// Opens the protected region and index calls to the tests.
struct Ring : Kel::RingBufferByte
{
    // Advancing by 0 serves as a plain read of the index: it returns the position and leaves it
    // where it was.
    int32_t writeIndex() { return advanceWriteIndex(0); }
    int32_t readIndex() { return advanceReadIndex(0); }
    using RingBufferByte::getReadRegions;
    using RingBufferByte::getWriteRegions;
};

std::vector<uint8_t> counting(size_t count, uint8_t from = 0)
{
    // The values go up by one per byte, so a start of 100 with a count of 5 gives 100 to 104; past
    // 255 they start again at 0.
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), from);
    return bytes;
}

TEST(RingBufferByte, InitTakesPowersOfTwoOnly)
{
    // A 32-bit process may find no free gigabyte in its address space: then
    // the ring must stay empty.
    constexpr bool kGigabyteMayLack = sizeof(void*) == 4;
    // Only the 1 << 30 case may fail for want of room, and only where pointers take 4 bytes.
    // INT32_MIN has a single bit set like a power of two, but as a negative size it must be
    // refused.
    const struct { int32_t size; bool ok, roomMayLack; } cases[] = {
        {6, false, false},       {8, true, false},    {1, true, false},
        {0, false, false},       {-8, false, false},  {INT32_MIN, false, false},
        {1 << 30, true, kGigabyteMayLack}, {3, false, false},
    };
    for (const auto& c : cases) {
        Ring ring;
        const bool made = ring.init(c.size);
        // The checks after this branch would demand success, so a gigabyte that could not be had
        // is tested for an empty ring here and skips them.
        if (c.roomMayLack && !made) {
            EXPECT_EQ(ring.size(), 0) << "size " << c.size;
            EXPECT_EQ(ring.getWriteAvailable(), 0) << "size " << c.size;
            continue;
        }
        EXPECT_EQ(made, c.ok) << "size " << c.size;
        EXPECT_EQ(ring.size(), c.ok ? c.size : 0) << "size " << c.size;
        EXPECT_EQ(ring.getWriteAvailable(), c.ok ? c.size : 0) << "size " << c.size;
    }
}

TEST(RingBufferByte, FailedInitKeepsTheRing)
{
    Ring ring;
    ASSERT_TRUE(ring.init(8));
    const auto bytes = counting(3);
    ring.write(bytes.data(), 3);
    EXPECT_FALSE(ring.init(6));
    // 16 is a valid size, so this init gets past the size check and fails at the allocation
    // instead. After either kind of failure the 8-byte ring and its 3 unread bytes must still be
    // there.
    MemMgr::fail_next_allocations(1);
    EXPECT_FALSE(ring.init(16));
    EXPECT_EQ(ring.size(), 8);
    EXPECT_EQ(ring.getReadAvailable(), 3);
}

TEST(RingBufferByte, SecondInitReplacesTheBuffer)
{
    // Context 0 may hold blocks from elsewhere, so the counts are compared with this baseline. One
    // block more after two inits shows that the first buffer was given back; the inner scope lets
    // the destructor release the second.
    const auto before = MemMgr::context_stats(0).liveBlocks;
    {
        Ring ring;
        ASSERT_TRUE(ring.init(8));
        ASSERT_TRUE(ring.init(32));
        EXPECT_EQ(MemMgr::context_stats(0).liveBlocks, before + 1);
        EXPECT_EQ(ring.size(), 32);
        EXPECT_EQ(ring.getReadAvailable(), 0);
    }
    EXPECT_EQ(MemMgr::context_stats(0).liveBlocks, before);
}

TEST(RingBufferByte, WriteStopsWhenFull)
{
    Ring ring;
    ASSERT_TRUE(ring.init(8));
    const auto bytes = counting(10);
    EXPECT_EQ(ring.write(bytes.data(), 10), 8);
    EXPECT_EQ(ring.getReadAvailable(), 8);
    EXPECT_EQ(ring.getWriteAvailable(), 0);
    EXPECT_EQ(ring.write(bytes.data(), 1), 0);

    // Two bytes longer than the ring's content and filled with 0xEE, so that a read running past
    // the 8 available bytes would show in out[8].
    std::vector<uint8_t> out(10, 0xEE);
    EXPECT_EQ(ring.read(out.data(), 10), 8);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), counting(8));
    EXPECT_EQ(out[8], 0xEE);
    EXPECT_EQ(ring.read(out.data(), 1), 0);
}

TEST(RingBufferByte, WrapsAcrossTheEndOfTheBuffer)
{
    Ring ring;
    ASSERT_TRUE(ring.init(8));
    std::vector<uint8_t> out(8);
    // Writing and reading 6 bytes leaves the ring empty at index 6. The next 5 bytes then find 2
    // places before the end and must put the other 3 at the start.
    const auto first = counting(6);
    ring.write(first.data(), 6);
    ring.read(out.data(), 6);
    EXPECT_EQ(ring.writeIndex(), 6);
    EXPECT_EQ(ring.readIndex(), 6);

    void* region1;
    void* region2;
    int32_t length1, length2;
    EXPECT_EQ(ring.getWriteRegions(5, &region1, &length1, &region2, &length2), 5);
    EXPECT_EQ(length1, 2);
    EXPECT_EQ(length2, 3);
    // The first region starts at offset 6 and the second at offset 0, hence the distance of 6.
    // Asking for regions moves no index, so the write below fills these same places.
    EXPECT_EQ(static_cast<uint8_t*>(region1) - static_cast<uint8_t*>(region2), 6);

    const auto second = counting(5, 100);
    EXPECT_EQ(ring.write(second.data(), 5), 5);
    EXPECT_EQ(ring.getReadRegions(5, &region1, &length1, &region2, &length2), 5);
    EXPECT_EQ(length1, 2);
    EXPECT_EQ(length2, 3);
    EXPECT_EQ(ring.read(out.data(), 5), 5);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 5), second);

    // A region that fits before the end has no second part.
    EXPECT_EQ(ring.getReadRegions(4, &region1, &length1, &region2, &length2), 0);
    EXPECT_EQ(region2, nullptr);
    // After 6 + 5 bytes the next write starts at offset 3, where 5 bytes are left before the end,
    // so 4 fit in one piece.
    EXPECT_EQ(ring.getWriteRegions(4, &region1, &length1, &region2, &length2), 4);
    EXPECT_EQ(length1, 4);
    EXPECT_EQ(region2, nullptr);
    EXPECT_EQ(length2, 0);
}

TEST(RingBufferByte, IndicesCountOverTwiceTheSize)
{
    Ring ring;
    ASSERT_TRUE(ring.init(8));
    const auto bytes = counting(20);
    std::vector<uint8_t> out;
    // The steps add up to 20 bytes, more than two rounds of the buffer, and leave both indices at
    // 20 - 16 = 4. The last step starts at offset 7, so 1 of its bytes goes before the end and 4
    // after it.
    const int32_t steps[] = {3, 5, 7, 5};
    size_t at = 0;
    for (int32_t step : steps) {
        EXPECT_EQ(ring.write(bytes.data() + at, step), step);
        std::vector<uint8_t> part(static_cast<size_t>(step));
        EXPECT_EQ(ring.read(part.data(), step), step);
        out.insert(out.end(), part.begin(), part.end());
        at += static_cast<size_t>(step);
    }
    EXPECT_EQ(out, bytes);
    EXPECT_EQ(ring.writeIndex(), 4);
    EXPECT_EQ(ring.readIndex(), 4);
    EXPECT_EQ(ring.getReadAvailable(), 0);
    EXPECT_EQ(ring.getWriteAvailable(), 8);
}

TEST(RingBufferByte, FlushAndDestroyEmptyTheRing)
{
    Ring ring;
    ASSERT_TRUE(ring.init(8));
    const auto bytes = counting(8);
    ring.write(bytes.data(), 8);
    ring.flush();
    EXPECT_EQ(ring.getReadAvailable(), 0);
    EXPECT_EQ(ring.getWriteAvailable(), 8);
    EXPECT_EQ(ring.writeIndex(), 0);

    ring.write(bytes.data(), 4);
    // The 4 unread bytes go with the buffer, and a read on the destroyed ring has to return 0.
    ring.destroy();
    EXPECT_EQ(ring.getReadAvailable(), 0);
    uint8_t byte = 0;
    EXPECT_EQ(ring.read(&byte, 1), 0);
}

TEST(RingBufferByte, NegativeCountsMoveNothing)
{
    Ring ring;
    ASSERT_TRUE(ring.init(8));
    uint8_t byte = 7;
    // The pointer is valid, so only the count can be the reason for the 0. A negative count must
    // not move an index backwards.
    EXPECT_EQ(ring.write(&byte, -1), 0);
    EXPECT_EQ(ring.read(&byte, -1), 0);
    EXPECT_EQ(ring.writeIndex(), 0);
}

TEST(RingBufferByte, OneWriterAndOneReaderAgreeOnEveryByte)
{
    Ring ring;
    ASSERT_TRUE(ring.init(64));
    constexpr size_t kTotal = 1 << 20;
    // Chunks of 37 and 29 bytes do not divide 64, so the transfers split at changing places.
    // Multiplying by the odd number 7 gives 256 different values in a row, so a loss of fewer than
    // 256 bytes shifts the pattern and is noticed.
    std::thread writer([&] {
        uint8_t chunk[37];
        size_t sent = 0;
        while (sent < kTotal) {
            const size_t count = std::min(sizeof chunk, kTotal - sent);
            for (size_t i = 0; i < count; ++i)
                chunk[i] = static_cast<uint8_t>((sent + i) * 7);
            size_t done = 0;
            while (done < count) {
                // The ring may take only part of the chunk when little room is left; done
                // remembers how far it got, and the yield gives the reader time to make room.
                done += static_cast<size_t>(ring.write(chunk + done, static_cast<int32_t>(count - done)));
                if (done < count)
                    std::this_thread::yield();
            }
            sent += count;
        }
    });
    // Mismatches are counted and checked after the join: leaving the test early would destroy a
    // thread that can still be joined, which ends the process.
    size_t received = 0, wrong = 0;
    uint8_t chunk[29];
    while (received < kTotal) {
        const int32_t n = ring.read(chunk, sizeof chunk);
        for (int32_t i = 0; i < n; ++i)
            wrong += chunk[i] != static_cast<uint8_t>((received + static_cast<size_t>(i)) * 7);
        received += static_cast<size_t>(n);
        if (n == 0)
            std::this_thread::yield();
    }
    writer.join();
    EXPECT_EQ(wrong, 0u);
}

} // namespace
