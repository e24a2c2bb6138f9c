/*
 * Keeps one window of the inner stream's bytes, from mStart up to mEnd, and serves reads and
 * writes at mPosition out of it. Changes stay in the window until it moves, fills or the stream is
 * destroyed; writeBack then puts them into the inner stream, so it has to run before the window is
 * emptied or refilled. Asynchronous reads copy what the window holds and pass the rest to the
 * inner stream, tracked in a slot table shared by the cached streams.
 */
#include "fileCached.h"

#include "MemMgr.h"

#include <algorithm>
#include <cstring>

namespace Kel {

namespace {

struct RequestSlot
{
    bool busy;
    unsigned int served;  // bytes the window held, already copied
    void* user;
    FileCallback callback;
    cFileCached* stream;
};

// Constant-initialised: the slots exist before any constructor runs.
constinit RequestSlot gRequestSlots[cFileCached::kRequestSlots] = {};
constinit unsigned int gOutstanding = 0;

} // namespace

cFileCached::cFileCached(cFile* inner, unsigned int cacheSize, unsigned int startPosition)
    : mInner(inner), mCacheSize(cacheSize), mStart(startPosition), mEnd(startPosition), mPosition(startPosition)
{
    // Without a window, as for a null inner stream or a size of 0, read and write move nothing.
    if (mInner && mCacheSize)
        mWindow = static_cast<uint8_t*>(MemMgr::std_alloc(mCacheSize, 0));
}

cFileCached::~cFileCached()
{
    writeBack();
    delete mInner;
    if (mWindow)
        MemMgr::std_free(mWindow, 0);
}

unsigned int cFileCached::outstandingRequests()
{
    return gOutstanding;
}

void cFileCached::writeBack()
{
    if (!mModified || mEnd == mStart || !mWindow)
        return;
    // A window that starts beyond the inner stream's end needs the gap filled
    // first: a memory stream would clamp the seek and take the bytes too early.
    static const uint8_t zeros[256] = {};
    unsigned int innerSize = mInner->size();
    if (innerSize < mStart) {
        mInner->seek(innerSize);
        // From an inner size of 100 to an mStart of 700, this writes 256, 256 and 88 zeros. A
        // write that accepts nothing ends the loop, which would otherwise not finish.
        while (innerSize < mStart) {
            const unsigned int chunk = std::min<unsigned int>(sizeof zeros, mStart - innerSize);
            const unsigned int written = mInner->write(zeros, chunk);
            if (written == 0)
                break;
            innerSize += written;
        }
    }
    mInner->seek(mStart);
    mInner->write(mWindow, mEnd - mStart);
    mModified = false;
}

void cFileCached::emptyWindowAt(unsigned int position)
{
    mStart = mEnd = position;
}

unsigned int cFileCached::read(void* buffer, unsigned int count)
{
    if (!mWindow || !buffer)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    unsigned int copied = 0;
    // With a window of 0 to 100, a read of 50 at 80 copies 20 bytes, refills the window from 100
    // and copies 30 more if the inner stream has them. A position elsewhere first becomes an empty
    // window there, which the next turn refills.
    while (copied < count) {
        if (inWindow(mPosition)) {
            const unsigned int n = std::min(mEnd - mPosition, count - copied);
            std::memcpy(out + copied, mWindow + (mPosition - mStart), n);
            copied += n;
            mPosition += n;
        } else if (mPosition == mEnd) {
            writeBack();
            mStart = mPosition;
            // The inner stream may stand elsewhere (after a write-back, or moved by
            // its owner's other users): refill from the window's own start.
            mInner->seek(mStart);
            const unsigned int got = mInner->read(mWindow, mCacheSize);
            mEnd = mStart + got;
            if (got == 0)
                break;
        } else {
            writeBack();
            mInner->seek(mPosition);
            emptyWindowAt(mPosition);
        }
    }
    return copied;
}

unsigned int cFileCached::write(const void* buffer, unsigned int count)
{
    if (!mWindow || !buffer || count == 0)
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    unsigned int left = count;
    while (left) {
        // Writing at mEnd extends the window; further on would leave a gap of undefined bytes in
        // it.
        if (mPosition < mStart || mPosition > mEnd) {
            writeBack();
            mInner->seek(mPosition);
            emptyWindowAt(mPosition);
        } else if (mEnd - mStart == mCacheSize && mPosition == mEnd) {
            writeBack();
            emptyWindowAt(mPosition);
        } else {
            const unsigned int offset = mPosition - mStart;
            // Not 0: the branch above has taken the case of a position at the end of a full
            // window.
            const unsigned int n = std::min(left, mCacheSize - offset);
            std::memcpy(mWindow + offset, in, n);
            mModified = true;
            in += n;
            left -= n;
            mPosition += n;
            if (mPosition > mEnd)
                mEnd = mPosition;
            // Written back as soon as it is full. With a cache of 4096 and an empty window at 0, a
            // write of 5000 sends out 4096 bytes and leaves 904 in a window starting at 4096.
            if (mEnd - mStart == mCacheSize) {
                writeBack();
                emptyWindowAt(mEnd);
            }
        }
    }
    return count;
}

unsigned int cFileCached::seek(unsigned int position)
{
    mPosition = position;
    return position;
}

unsigned int cFileCached::size() const
{
    if (!mInner)
        return 0;
    // A window can only pass the inner stream's end by bytes written to it,
    // which reads deliver before they are written back: they count.
    const unsigned int inner = mInner->size();
    // An inner size of 100 and a window of 90 to 130 give 130.
    return mEnd > mStart && mEnd > inner ? mEnd : inner;
}

bool cFileCached::async_read(void* buffer, unsigned int position, unsigned int count, FileCallback callback,
                             void* user)
{
    mPosition = position;
    if (!inWindow(position) && mWindow) {
        writeBack();
        mInner->seek(position);
        emptyWindowAt(0);
    }
    const unsigned int held = inWindow(position) ? mEnd - position : 0;
    RequestSlot* slot = nullptr;
    if (gOutstanding < kRequestSlots && held < count && mWindow)
        for (RequestSlot& candidate : gRequestSlots)
            if (!candidate.busy) {
                slot = &candidate;
                break;
            }
    if (!slot) {
        // Four requests in flight, or the window holds it all: served at once.
        const unsigned int moved = read(buffer, count);
        if (callback)
            callback(moved, user);
        return true;
    }
    // Claimed before the inner call, which may complete within it and free the slot again. For 300
    // bytes with 100 held, 100 are served here, 200 are asked of the inner stream, and a full
    // transfer reports 300.
    slot->busy = true;
    ++gOutstanding;
    slot->served = held ? read(buffer, held) : 0;
    // Comes before the inner read, which would otherwise miss bytes written to the window.
    writeBack();
    slot->user = user;
    slot->callback = callback;
    slot->stream = this;
    mInner->seek(mPosition);
    return mInner->async_read(static_cast<uint8_t*>(buffer) + slot->served, count - slot->served, completeRequest,
                              slot);
}

void cFileCached::completeRequest(unsigned int bytes, void* slotPointer)
{
    RequestSlot* slot = static_cast<RequestSlot*>(slotPointer);
    // The slot holds a bare pointer, so the stream has to outlive its request.
    slot->stream->mPosition += bytes;
    --gOutstanding;
    // Freed before the callback, so the callback can start a request that takes this slot.
    slot->busy = false;
    if (slot->callback)
        slot->callback(slot->served + bytes, slot->user);
}

} // namespace Kel
