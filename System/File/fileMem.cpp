/*
 * Keeps a stream's bytes in one block with a size, a position and a capacity, while mMode tells
 * whether the block may be written and must be freed. Growth goes through the virtual reserve,
 * which write, resize and assignment call before they touch the block, so a derived stream can
 * supply its own storage. set, open and openShared close the stream first, so the old content is
 * gone even when they fail.
 */
#include "fileMem.h"

#include "MemMgr.h"
#include "fileHelpers.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Kel {

cFileMem::cFileMem(unsigned int size, const void* bytes)
{
    set(size, bytes);
}

cFileMem::cFileMem(const cFileMem& other) : cFile(other)
{
    cFileMem::set(other.mSize, other.getData());
}

cFileMem& cFileMem::operator=(const cFileMem& other)
{
    if (this != &other) {
        close();
        // Through the virtual reserve, so a temporary stream keeps a small copy inline.
        if (reserve(other.mSize)) {
            if (other.mSize)
                std::memcpy(mData, other.getData(), other.mSize);
            mSize = other.mSize;
        }
    }
    return *this;
}

cFileMem::~cFileMem()
{
    if (mMode == MODE_OWNED)
        memmgr_free(mData);
}

unsigned int cFileMem::readable(unsigned int count) const
{
    if (mPosition >= mSize)
        return 0;
    const unsigned int k = std::min(count, mSize - mPosition);
    // With size 10 and position 7, a count of 5 gives 3. A result of 2 GiB or more is negative as
    // an int and counts as 0.
    return static_cast<int>(k) < 1 ? 0 : k;
}

unsigned int cFileMem::read(void* buffer, unsigned int count)
{
    const unsigned int k = buffer ? readable(count) : 0;
    const uint8_t* from = mData + mPosition;
    // The typed reads move 1 to 8 bytes: one load and store instead of a block copy.
    switch (k) {
    case 0: return 0;
    case 1: *static_cast<uint8_t*>(buffer) = *from; break;
    case 2: std::memcpy(buffer, from, 2); break;
    case 4: std::memcpy(buffer, from, 4); break;
    case 8: std::memcpy(buffer, from, 8); break;
    default: std::memcpy(buffer, from, k); break;
    }
    mPosition += k;
    return k;
}

unsigned int cFileMem::read(cFileMem& destination, unsigned int count)
{
    const unsigned int k = readable(count);
    // A viewing destination is never written, whatever room its view seems to
    // leave after a clear or a shrink: the memory is the caller's, maybe read-only.
    if (k == 0 || destination.mMode == MODE_SHARED)
        return 0;
    // Destination may be this very stream: its reserve may move the buffer and
    // its position moves, so the source position is taken first.
    const unsigned int from = mPosition;
    destination.mPosition = destination.mSize;
    if (destination.mSize > UINT_MAX - k || !destination.reserve(destination.mSize + k))
        return 0;
    // The source range ends at or before the old size, where the copy begins, so the two do not
    // overlap even when a stream is appended to itself.
    std::memcpy(destination.mData + destination.mSize, mData + from, k);
    destination.mSize += k;
    destination.mPosition = destination.mSize;
    // Set last: when both are the same stream, this replaces the move to the end and leaves the
    // position just after the bytes read.
    mPosition = from + k;
    return k;
}

unsigned int cFileMem::write(const void* buffer, unsigned int count)
{
    if (mMode == MODE_SHARED || !buffer || count == 0)
        return 0;
    // The sum is tested before it is formed; wrapped round to a small number it would pass
    // reserve.
    if (mPosition > UINT_MAX - count || !reserve(mPosition + count))
        return 0;
    std::memcpy(mData + mPosition, buffer, count);
    mPosition += count;
    // Overwriting inside the content keeps the size: 3 bytes at position 4 of 10 leave position 7
    // and size 10.
    if (mPosition > mSize)
        mSize = mPosition;
    return count;
}

unsigned int cFileMem::write(const cFileMem& other)
{
    return write(other.getData(), other.mSize);
}

bool cFileMem::reserve(unsigned int bytes)
{
    if (bytes <= mCapacity)
        return true;
    if (mMode == MODE_SHARED)
        return false;
    // Doubling spares a run of small writes a copy each time: a capacity of 100 becomes 200 for
    // 101 bytes and 500 for 500. Above half the range doubling would wrap, so the capacity goes
    // straight to UINT_MAX.
    const unsigned int capacity = std::max(mCapacity > UINT_MAX / 2 ? UINT_MAX : mCapacity * 2, bytes);
    uint8_t* block = static_cast<uint8_t*>(memmgr_malloc(capacity));
    // Nothing has changed yet, so a failed allocation leaves the stream usable with its old block.
    if (!block)
        return false;
    if (mSize)
        std::memcpy(block, mData, mSize);
    if (mMode == MODE_OWNED)
        memmgr_free(mData);
    mData = block;
    mMode = MODE_OWNED;
    mCapacity = capacity;
    return true;
}

bool cFileMem::close()
{
    if (mMode == MODE_OWNED)
        memmgr_free(mData);
    mData = nullptr;
    mMode = MODE_OWNED;
    mSize = mPosition = mCapacity = 0;
    return true;
}

cFileMem& cFileMem::swap(cFileMem& other)
{
    mPosition = other.mPosition = 0;
    if (this == &other)
        return *this;
    // Only heap blocks can change hands by pointer. An inline buffer is part of its object and a
    // view belongs to the caller, so those are exchanged through copies, after which neither
    // stream is a view.
    if (mMode == MODE_OWNED && other.mMode == MODE_OWNED) {
        std::swap(mData, other.mData);
        std::swap(mSize, other.mSize);
        std::swap(mCapacity, other.mCapacity);
        return *this;
    }
    cFileMem temporary(*this);
    *this = other;
    other = temporary;
    return *this;
}

bool cFileMem::open(const char* path)
{
    close();
    std::FILE* file = os::openFile(path, "rb");
    if (!file)
        return false;
    bool ok = false;
    const int64_t length = os::fileLength(file);
    if (length == 0)
        ok = true;
    else if (length > 0 && length <= UINT_MAX && resize(static_cast<unsigned int>(length)))
        ok = std::fread(mData, 1, mSize, file) == mSize;
    std::fclose(file);
    return ok;
}

bool cFileMem::set(unsigned int size, const void* bytes)
{
    close();
    if (!resize(size))
        return false;
    if (bytes && size)
        std::memcpy(mData, bytes, size);
    return true;
}

bool cFileMem::openShared(unsigned int size, const void* bytes)
{
    close();
    if (!bytes)
        return false;
    // Shared mode never writes through this pointer.
    mData = static_cast<uint8_t*>(const_cast<void*>(bytes));
    mMode = MODE_SHARED;
    // With the capacity equal to the size, reserve accepts sizes within the view and refuses
    // larger ones.
    mSize = mCapacity = size;
    return true;
}

bool cFileMem::resize(unsigned int size)
{
    if (!reserve(size))
        return false;
    // The position stays where it is and added bytes are not filled; after a shrink the position
    // may lie past the size, where reads give 0.
    mSize = size;
    return true;
}

bool cFileMem::writeZeros(unsigned int count)
{
    const uint8_t zero = 0;
    for (unsigned int i = 0; i < count; ++i)
        if (write(&zero, 1) == 0)
            return false;
    return true;
}

} // namespace Kel
