// cFileBitBase: what the two bit streams share: a growable byte array whose
// position, size and seeks count bits, and the single-bit operations on it.
// Owns its bytes. One thread at a time. Never fails: bits read beyond the end
// are 0 (the position stays), and a bit written beyond the end grows the bytes
// with zeros.
#pragma once

#include "file.h"

#include <cstdint>
#include <vector>

namespace Kel {

class KEL_API cFileBitBase : public cFile
{
public:
    // Out of line, so the bytes are always allocated and freed by the library.
    cFileBitBase();
    explicit cFileBitBase(const std::vector<uint8_t>& bytes);
    cFileBitBase(const cFileBitBase& other);
    cFileBitBase& operator=(const cFileBitBase& other);
    ~cFileBitBase() override;

    unsigned int seek(unsigned int bitPosition) override;
    unsigned int size() const override;
    unsigned int tell() const override { return mPosition; }

    // Sets (never clears) the bit at the position and advances by one.
    virtual void write_bit(bool bit);
    virtual bool read_bit();
    virtual void write_bits(unsigned int value, unsigned int count) = 0;
    virtual unsigned int read_bits(unsigned int count) = 0;
    virtual uint8_t* getData() { return mData.data(); }
    virtual unsigned int getNumBytes() { return static_cast<unsigned int>(mData.size()); }

protected:
    void putBit(bool bit)
    {
        const size_t byte = mPosition >> 3;
        if (byte >= mData.size())
            grow(byte + 1);
        if (bit)
            mData[byte] |= static_cast<uint8_t>(1u << (mPosition & 7));
        ++mPosition;
    }
    bool takeBit()
    {
        const size_t byte = mPosition >> 3;
        if (byte >= mData.size())
            return false;
        const bool bit = (mData[byte] >> (mPosition & 7)) & 1u;
        ++mPosition;
        return bit;
    }
    void grow(size_t bytes);

    unsigned int mPosition = 0;
    std::vector<uint8_t> mData;
};

} // namespace Kel
