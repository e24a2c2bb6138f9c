/*
 * Holds the out-of-line part of the bit array, with positions and sizes in bits and storage in
 * bytes.
 */
#include "fileBitBase.h"

namespace Kel {

cFileBitBase::cFileBitBase() = default;
// The position starts at 0, so the given bytes are read from their first bit.
cFileBitBase::cFileBitBase(const std::vector<uint8_t>& bytes) : mData(bytes) {}
cFileBitBase::cFileBitBase(const cFileBitBase& other) = default;
cFileBitBase& cFileBitBase::operator=(const cFileBitBase& other) = default;
cFileBitBase::~cFileBitBase() = default;

unsigned int cFileBitBase::seek(unsigned int bitPosition)
{
    // Not clamped: a bit written past the end makes putBit grow the array up to there.
    mPosition = bitPosition;
    return bitPosition;
}

unsigned int cFileBitBase::size() const
{
    return static_cast<unsigned int>(mData.size() * 8);
}

void cFileBitBase::write_bit(bool bit)
{
    putBit(bit);
}

bool cFileBitBase::read_bit()
{
    return takeBit();
}

void cFileBitBase::grow(size_t bytes)
{
    mData.resize(bytes, 0);
}

} // namespace Kel
