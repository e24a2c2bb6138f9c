/*
 * Keeps small content in a buffer inside the object and takes a heap block only when more than
 * kInlineSize bytes are needed. In inline mode mData points into the object itself, so close
 * returns to that buffer instead of to null, and only owned mode frees anything.
 */
#include "fileTempMem.h"

#include "MemMgr.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Kel {

cFileTempMem::cFileTempMem()
{
    mData = mInline;
    mMode = MODE_INLINE;
    mCapacity = kInlineSize;
}

// The default constructor runs first, so mData already points at this object's own buffer when the
// assignment asks reserve for room.
cFileTempMem::cFileTempMem(const cFileTempMem& other) : cFileTempMem()
{
    *this = other;
}

cFileTempMem& cFileTempMem::operator=(const cFileTempMem& other)
{
    cFileMem::operator=(other);
    return *this;
}

bool cFileTempMem::reserve(unsigned int bytes)
{
    if (bytes <= mCapacity)
        return true;
    if (mMode == MODE_SHARED)
        return false;
    // A swap with a plain stream can leave an owned block smaller than kInlineSize; a request that
    // fits inline then moves the content back into the object.
    uint8_t* buffer = mInline;
    unsigned int capacity = kInlineSize;
    if (bytes > kInlineSize) {
        capacity = std::max(mCapacity > UINT_MAX / 2 ? UINT_MAX : mCapacity * 2, bytes);
        buffer = static_cast<uint8_t*>(memmgr_malloc(capacity));
        if (!buffer)
            return false;
    }
    if (buffer != mData) {
        if (mSize)
            std::memcpy(buffer, mData, mSize);
        if (mMode == MODE_OWNED)
            memmgr_free(mData);
    }
    mData = buffer;
    mCapacity = capacity;
    mMode = bytes > kInlineSize ? MODE_OWNED : MODE_INLINE;
    return true;
}

bool cFileTempMem::close()
{
    if (mMode == MODE_OWNED)
        memmgr_free(mData);
    mData = mInline;
    mMode = MODE_INLINE;
    mCapacity = kInlineSize;
    mSize = mPosition = 0;
    return true;
}

} // namespace Kel
