/*
 * Copies bytes through a ring whose read and write indices run over twice its size, so that full
 * and empty differ without a separate count. Writing moves only the write index and reading only
 * the read index, which suits one writer thread and one reader thread; init, destroy and flush
 * reset both.
 */
#include "ringBuffer.h"

#include "MemMgr.h"

#include <algorithm>
#include <cstring>

namespace Kel {

RingBufferByte::~RingBufferByte()
{
    destroy();
}

bool RingBufferByte::init(int32_t size)
{
    // Only powers of two work as masks: 8 & 7 is 0, but 6 & 5 is 4 and is refused. The limit of
    // 2^30 keeps mBigMask within int32_t.
    if (size <= 0 || size > (1 << 30) || (size & (size - 1)) != 0)
        return false;
    auto* buffer = static_cast<uint8_t*>(MemMgr::std_alloc(static_cast<size_t>(size), 0));
    if (!buffer)
        return false;
    // The old buffer goes only once the new one exists, so a failed init leaves it usable.
    destroy();
    mBuffer = buffer;
    mSize = size;
    mBigMask = size + (size - 1);
    mSmallMask = size - 1;
    mWriteIndex.store(0, std::memory_order_relaxed);
    mReadIndex.store(0, std::memory_order_relaxed);
    return true;
}

void RingBufferByte::destroy()
{
    if (mBuffer)
        MemMgr::std_free(mBuffer, 0);
    mBuffer = nullptr;
    mWriteIndex.store(0, std::memory_order_relaxed);
    mReadIndex.store(0, std::memory_order_relaxed);
}

int32_t RingBufferByte::getReadAvailable() const
{
    // With size 8 and mBigMask 15, write index 2 and read index 14 give -12 & 15 = 4 bytes. Equal
    // indices mean empty, a distance of 8 full.
    return (mWriteIndex.load(std::memory_order_acquire) - mReadIndex.load(std::memory_order_acquire)) & mBigMask;
}

int32_t RingBufferByte::getWriteAvailable() const
{
    return mSize - getReadAvailable();
}

// The two stores are not one step, so neither side may be reading or writing meanwhile.
void RingBufferByte::flush()
{
    mWriteIndex.store(0, std::memory_order_release);
    mReadIndex.store(0, std::memory_order_release);
}

int32_t RingBufferByte::regions(int32_t index, int32_t count, int32_t available, void** region1,
                                int32_t* length1, void** region2, int32_t* length2) const
{
    const int32_t n = std::clamp(count, 0, available);
    const int32_t position = index & mSmallMask;
    // With size 8, index 14 and n 4, position is 6: two bytes fit before the end and two continue
    // at the start.
    const int32_t first = std::min(n, mSize - position);
    *region1 = mBuffer + position;
    *length1 = first;
    *region2 = first < n ? mBuffer : nullptr;
    *length2 = n - first;
    return n;
}

// Moves nothing: the caller fills the regions, then passes the bytes written, at most the returned
// count, to advanceWriteIndex.
int32_t RingBufferByte::getWriteRegions(int32_t count, void** region1, int32_t* length1, void** region2,
                                        int32_t* length2)
{
    return regions(mWriteIndex.load(std::memory_order_relaxed), count, getWriteAvailable(), region1, length1,
                   region2, length2);
}

int32_t RingBufferByte::getReadRegions(int32_t count, void** region1, int32_t* length1, void** region2,
                                       int32_t* length2)
{
    return regions(mReadIndex.load(std::memory_order_relaxed), count, getReadAvailable(), region1, length1,
                   region2, length2);
}

int32_t RingBufferByte::advanceWriteIndex(int32_t count)
{
    const int32_t index = static_cast<int32_t>(
        (static_cast<uint32_t>(mWriteIndex.load(std::memory_order_relaxed)) + static_cast<uint32_t>(count)) &
        static_cast<uint32_t>(mBigMask));
    // The release store makes the bytes visible to the reader before the new index.
    mWriteIndex.store(index, std::memory_order_release);
    return index;
}

int32_t RingBufferByte::advanceReadIndex(int32_t count)
{
    const int32_t index = static_cast<int32_t>(
        (static_cast<uint32_t>(mReadIndex.load(std::memory_order_relaxed)) + static_cast<uint32_t>(count)) &
        static_cast<uint32_t>(mBigMask));
    // Stored after the copy, so the writer cannot reuse the space too early.
    mReadIndex.store(index, std::memory_order_release);
    return index;
}

// Stores what fits: with 5 of 8 bytes used, a write of 6 stores 3 and returns 3.
int32_t RingBufferByte::write(const void* data, int32_t count)
{
    void* region1;
    void* region2;
    int32_t length1, length2;
    const int32_t n = getWriteRegions(count, &region1, &length1, &region2, &length2);
    if (n == 0)
        return 0;
    std::memcpy(region1, data, static_cast<size_t>(length1));
    if (length2 > 0)
        std::memcpy(region2, static_cast<const uint8_t*>(data) + length1, static_cast<size_t>(length2));
    advanceWriteIndex(n);
    return n;
}

int32_t RingBufferByte::read(void* data, int32_t count)
{
    void* region1;
    void* region2;
    int32_t length1, length2;
    const int32_t n = getReadRegions(count, &region1, &length1, &region2, &length2);
    if (n == 0)
        return 0;
    std::memcpy(data, region1, static_cast<size_t>(length1));
    if (length2 > 0)
        std::memcpy(static_cast<uint8_t*>(data) + length1, region2, static_cast<size_t>(length2));
    advanceReadIndex(n);
    return n;
}

} // namespace Kel
