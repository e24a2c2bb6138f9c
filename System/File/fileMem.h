// cFileMem: a growable stream in memory, or a read-only view of memory that
// belongs to the caller (shared mode: never written, grown or freed).
// Owns its heap block (memmgr_malloc) in owned mode. One thread at a time.
// Nothing throws or logs: a shared stream refuses to grow (reserve false) and to
// be written (write 0); a write whose end would pass 4 GiB writes nothing.
#pragma once

#include "file.h"

#include <cstdint>

namespace Kel {

class KEL_API cFileMem : public cFile
{
public:
    enum eMode { MODE_SHARED = 0, MODE_INLINE = 1, MODE_OWNED = 2 };

    cFileMem() = default;
    cFileMem(unsigned int size, const void* bytes);
    cFileMem(const cFileMem& other);
    cFileMem& operator=(const cFileMem& other);

    ~cFileMem() override;
    unsigned int read(void* buffer, unsigned int count) override;
    unsigned int write(const void* buffer, unsigned int count) override;
    unsigned int seek(unsigned int position) override
    {
        mPosition = position < mSize ? position : mSize;
        return mPosition;
    }
    unsigned int size() const override { return mSize; }
    unsigned int tell() const override { return mPosition; }
    bool reserve(unsigned int bytes) override;
    eFileClass getType() override { return FILE_CLASS_MEMORY; }

    virtual bool close();
    // Appends up to count bytes from this stream's position to the end of
    // destination; 0 for a shared destination, which is never written.
    virtual unsigned int read(cFileMem& destination, unsigned int count);
    // Writes the other stream's whole content, whatever its position.
    virtual unsigned int write(const cFileMem& other);
    virtual const uint8_t* getData() const { return mData; }
    virtual uint8_t* getData() { return mData; }

    cFileMem& swap(cFileMem& other);
    // Loads a whole file; false when it cannot be opened or delivers less than its length.
    bool open(const char* path);
    bool open(unsigned int size, const void* bytes) { return set(size, bytes); }
    bool set(unsigned int size, const void* bytes);
    bool openShared(unsigned int size, const void* bytes);
    // False only when the buffer cannot hold the size (a shared stream, no memory).
    bool resize(unsigned int size);
    bool writeZeros(unsigned int count);
    void clear() { mSize = mPosition = 0; }

    int getMode() const { return mMode; }
    unsigned int getCapacity() const { return mCapacity; }

protected:
    // Bytes that a read at the position may deliver; 0 at or beyond the size.
    unsigned int readable(unsigned int count) const;

    uint8_t* mData = nullptr;
    int32_t mMode = MODE_OWNED;
    unsigned int mSize = 0;
    unsigned int mPosition = 0;
    unsigned int mCapacity = 0;
};

} // namespace Kel
