// RingBufferByte: a fixed-size circular byte queue whose size is a power of
// two; it owns its buffer (context 0 of the memory manager).
// One writer thread and one reader thread may use it at once without a lock;
// more writers or readers need outside locking.
// Fails soft: init reports false, write and read move only what fits.
#pragma once

#include "kelExport.h"

#include <atomic>
#include <cstdint>

namespace Kel {

class KEL_API RingBufferByte
{
public:
    RingBufferByte() = default;
    ~RingBufferByte();
    // A copy would share the buffer and free it twice.
    RingBufferByte(const RingBufferByte&) = delete;
    RingBufferByte& operator=(const RingBufferByte&) = delete;

    // Size must be a power of two from 1 to 2^30, so that twice the size still
    // fits the indices; a ring that already has a buffer drops it first.
    bool init(int32_t size);
    void destroy();

    int32_t getReadAvailable() const;
    int32_t getWriteAvailable() const;
    int32_t size() const { return mSize; }

    // Copy min(count, available) bytes and return that number; a negative
    // count moves nothing.
    int32_t write(const void* data, int32_t count);
    int32_t read(void* data, int32_t count);

    // Drops everything unread; neither side may be busy meanwhile.
    void flush();

protected:
    int32_t getWriteRegions(int32_t count, void** region1, int32_t* length1, void** region2, int32_t* length2);
    int32_t getReadRegions(int32_t count, void** region1, int32_t* length1, void** region2, int32_t* length2);
    int32_t advanceWriteIndex(int32_t count);
    int32_t advanceReadIndex(int32_t count);

private:
    int32_t regions(int32_t index, int32_t count, int32_t available, void** region1, int32_t* length1,
                    void** region2, int32_t* length2) const;

    // Each index is stored by its own side only, after the bytes are copied
    // (release), and read by the other side with acquire.
    std::atomic<int32_t> mWriteIndex{0};
    std::atomic<int32_t> mReadIndex{0};
    int32_t mSize = 0;
    int32_t mBigMask = 0;
    int32_t mSmallMask = 0;
    uint8_t* mBuffer = nullptr;
};

} // namespace Kel
