// Little-endian fields and exact reads and writes shared by the image file
// readers and writers. Stateless inline helpers; any thread.
// Nothing throws: the exact forms report false when fewer bytes moved.
#pragma once

#include "file.h"

#include <climits>
#include <cstddef>
#include <cstdint>

namespace Kel::imageBytes {

inline uint16_t le16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

inline uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void put16(unsigned char* p, unsigned value)
{
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
}

inline void put32(unsigned char* p, uint32_t value)
{
    put16(p, value & 0xFFFF);
    put16(p + 2, value >> 16);
}

// Bytes between the stream's position and its end.
inline size_t remaining(const cFile& file)
{
    const unsigned size = file.size(), position = file.tell();
    return size > position ? size - position : 0;
}

inline bool readExact(cFile& file, void* buffer, size_t count)
{
    return count == 0 || (count <= UINT_MAX && file.read(buffer, unsigned(count)) == count);
}

inline bool writeExact(cFile& file, const void* buffer, size_t count)
{
    return count <= UINT_MAX && (count == 0 || file.write(buffer, unsigned(count)) == count);
}

// Seeks the streams agree on: true when the position is now the one asked for.
inline bool seekTo(cFile& file, size_t position)
{
    if (position > UINT_MAX)
        return false;
    file.seek(unsigned(position));
    return file.tell() == position;
}

// Sides a picture may have: 1 to 65535.
inline bool fitsSide(int64_t side)
{
    return side > 0 && side <= 0xFFFF;
}

} // namespace Kel::imageBytes

namespace Kel::imageBytes {

// Buffered byte-at-a-time reading for the run-length decoders, never past a
// byte limit, so a decoder over hostile input stops at the end of its data.
class ByteReader
{
public:
    ByteReader(cFile& file, size_t limit) : mFile(file), mLimit(limit) {}

    bool next(unsigned char& value)
    {
        if (mPosition == mLength && !refill())
            return false;
        value = mBuffer[mPosition++];
        return true;
    }

    bool take(unsigned char* out, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            if (!next(out[i]))
                return false;
        return true;
    }

private:
    bool refill()
    {
        const size_t want = mLimit < sizeof mBuffer ? mLimit : sizeof mBuffer;
        if (!want)
            return false;
        mLength = mFile.read(mBuffer, unsigned(want));
        // A short read means the stream has ended.
        mLimit = mLength < want ? 0 : mLimit - mLength;
        mPosition = 0;
        return mLength != 0;
    }

    cFile& mFile;
    size_t mLimit;
    size_t mPosition = 0, mLength = 0;
    unsigned char mBuffer[4096];
};

} // namespace Kel::imageBytes
