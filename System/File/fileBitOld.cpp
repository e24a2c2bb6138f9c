/*
 * Copies byte runs with memcpy instead of bit by bit, which needs the position on a byte boundary;
 * alignForBytes settles that and the range before either transfer touches data.
 */
#include "fileBitOld.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Kel {

bool cFileBitOld::alignForBytes(unsigned int count)
{
    // Position 13 becomes 16. Computed in 64 bits, so the limit test sees the true end, and a
    // refusal leaves the position as it was.
    const uint64_t aligned = (static_cast<uint64_t>(mPosition) + 7) & ~uint64_t(7);
    if (aligned + 8 * static_cast<uint64_t>(count) > UINT_MAX)
        return false;
    mPosition = static_cast<unsigned int>(aligned);
    return true;
}

unsigned int cFileBitOld::read(void* buffer, unsigned int count)
{
    if (!buffer || !alignForBytes(count))
        return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const size_t first = mPosition >> 3;
    const size_t available = first < mData.size() ? std::min<size_t>(count, mData.size() - first) : 0;
    if (available)
        std::memcpy(out, mData.data() + first, available);
    std::memset(out + available, 0, count - available);
    // Counts the zero-filled bytes too, so unlike takeBit this moves past the end.
    mPosition += 8 * count;
    return count;
}

unsigned int cFileBitOld::write(const void* buffer, unsigned int count)
{
    if (!buffer || !alignForBytes(count))
        return 0;
    const size_t first = mPosition >> 3;
    if (first + count > mData.size())
        grow(first + count);
    if (count)
        std::memcpy(mData.data() + first, buffer, count);
    mPosition += 8 * count;
    return count;
}

void cFileBitOld::write_bits(unsigned int, unsigned int) {}

unsigned int cFileBitOld::read_bits(unsigned int)
{
    return 0;
}

} // namespace Kel
