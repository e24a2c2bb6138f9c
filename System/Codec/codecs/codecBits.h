// Byte and bit plumbing shared by the codecs: reading what remains of a stream,
// buffered output, and bit packing in the library's bit order (bit i is the bit
// of value 2^(i mod 8) in byte i div 8; multi-bit values most significant first).
// Owns only its own buffers. One thread at a time. Never fails: bits read past
// the end are 0, and a reader tells whether a read needed bits that are not there.
#pragma once

#include "file.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Kel::codecBits {

// The rest of the stream from its position, followed by zeroPadding zero bytes;
// a stream that delivers less ends early.
inline std::vector<uint8_t> readRemaining(cFile& in, size_t zeroPadding = 0)
{
    std::vector<uint8_t> bytes;
    const unsigned int position = in.tell();
    const unsigned int length = in.size() > position ? in.size() - position : 0;
    bytes.resize(length);
    size_t got = 0;
    while (got < bytes.size()) {
        const unsigned int k = in.read(bytes.data() + got, static_cast<unsigned int>(bytes.size() - got));
        if (k == 0)
            break;
        got += k;
    }
    bytes.resize(got + zeroPadding);
    return bytes;
}

// 64 bits from a bit position on, lowest first: at least 57 of them are the
// stream's. The data must hold 8 bytes from the position's byte on.
inline uint64_t bitWindow(const uint8_t* data, size_t bitPosition)
{
    uint64_t window;
    std::memcpy(&window, data + (bitPosition >> 3), 8);
    return window >> (bitPosition & 7);
}

// Input read in blocks, so byte-wise codecs do not pay a virtual call per byte.
class ByteSource
{
public:
    explicit ByteSource(cFile& in) : mIn(in) {}
    bool next(uint8_t& byte)
    {
        if (mAt == mEnd && !refill())
            return false;
        byte = mBuffer[mAt++];
        return true;
    }

private:
    bool refill()
    {
        mAt = 0;
        mEnd = mIn.read(mBuffer, sizeof mBuffer);
        return mEnd != 0;
    }

    cFile& mIn;
    unsigned int mAt = 0;
    unsigned int mEnd = 0;
    uint8_t mBuffer[16384];
};

// Output gathered in blocks and written at the stream's position as it fills.
class ByteSink
{
public:
    explicit ByteSink(cFile& out) : mOut(out) {}
    ~ByteSink() { flush(); }
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;

    void put(uint8_t byte)
    {
        if (mAt == sizeof mBuffer)
            flush();
        mBuffer[mAt++] = byte;
    }
    void flush()
    {
        if (mAt)
            mOut.write(mBuffer, mAt);
        mAt = 0;
    }

private:
    cFile& mOut;
    unsigned int mAt = 0;
    uint8_t mBuffer[16384];
};

inline constexpr std::array<uint8_t, 256> kReversedBytes = [] {
    std::array<uint8_t, 256> reversed{};
    for (unsigned int value = 0; value < 256; ++value)
        for (unsigned int i = 0; i < 8; ++i)
            reversed[value] |= static_cast<uint8_t>(((value >> i) & 1u) << (7 - i));
    return reversed;
}();

// The low count bits of value (up to 32) in the opposite order.
inline uint32_t reverseBits(uint32_t value, unsigned int count)
{
    // The codes and fields of the formats are 16 bits or less: two lookups.
    if (count <= 16)
        return (uint32_t{kReversedBytes[value & 0xFF]} << 8 | kReversedBytes[(value >> 8) & 0xFF]) >> (16 - count);
    const uint32_t reversed = uint32_t{kReversedBytes[value & 0xFF]} << 24 | uint32_t{kReversedBytes[(value >> 8) & 0xFF]} << 16 |
                              uint32_t{kReversedBytes[(value >> 16) & 0xFF]} << 8 | kReversedBytes[value >> 24];
    return reversed >> (32 - count);
}

class BitWriter
{
public:
    // count bits of value, lowest first: the order in which a code's bits follow each other.
    void putLowFirst(uint32_t value, unsigned int count)
    {
        mPending |= static_cast<uint64_t>(value) << mPendingBits;
        mPendingBits += count;
        while (mPendingBits >= 8) {
            mBytes.push_back(static_cast<uint8_t>(mPending));
            mPending >>= 8;
            mPendingBits -= 8;
        }
    }
    void putBit(bool bit) { putLowFirst(bit ? 1u : 0u, 1); }
    // A multi-bit value of the token formats: most significant bit first.
    void putValue(uint32_t value, unsigned int count) { putLowFirst(reverseBits(value, count), count); }
    void alignToByte()
    {
        if (mPendingBits)
            putLowFirst(0, 8 - mPendingBits);
    }
    // The bytes so far, the last one filled up with zero bits.
    const std::vector<uint8_t>& finish()
    {
        alignToByte();
        return mBytes;
    }
    void reserve(size_t bytes) { mBytes.reserve(bytes); }

private:
    std::vector<uint8_t> mBytes;
    uint64_t mPending = 0;
    unsigned int mPendingBits = 0;
};

class BitReader
{
public:
    BitReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    // count (at most 32) bits, lowest first; bits past the end are 0.
    uint32_t getLowFirst(unsigned int count)
    {
        const size_t byte = mPosition >> 3;
        const unsigned int shift = static_cast<unsigned int>(mPosition & 7);
        uint64_t window = 0;
        if (byte + 8 <= mSize)
            std::memcpy(&window, mData + byte, 8);
        else
            for (size_t i = 0; i < 5 && byte + i < mSize; ++i)
                window |= static_cast<uint64_t>(mData[byte + i]) << (8 * i);
        mPosition += count;
        return static_cast<uint32_t>((window >> shift) & ((uint64_t{1} << count) - 1));
    }
    bool getBit()
    {
        const size_t byte = mPosition >> 3;
        const bool bit = byte < mSize && ((mData[byte] >> (mPosition & 7)) & 1u);
        ++mPosition;
        return bit;
    }
    uint32_t getValue(unsigned int count) { return reverseBits(getLowFirst(count), count); }
    void alignToByte() { mPosition = (mPosition + 7) & ~size_t{7}; }
    // False once a read has needed bits beyond the data.
    bool inside() const { return mPosition <= mSize * 8; }
    size_t position() const { return mPosition; }
    void seek(size_t bitPosition) { mPosition = bitPosition; }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPosition = 0;
};

} // namespace Kel::codecBits
