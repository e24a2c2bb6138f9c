/*
 * Moves bytes and values one bit at a time through putBit and takeBit of the base.
 */
#include "fileBit.h"

#include <algorithm>

namespace Kel {

unsigned int cFileBit::read(void* buffer, unsigned int count)
{
    if (!buffer)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (unsigned int i = 0; i < count; ++i)
        out[i] = static_cast<uint8_t>(read_bits(8));
    return count;
}

unsigned int cFileBit::write(const void* buffer, unsigned int count)
{
    if (!buffer)
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    for (unsigned int i = 0; i < count; ++i)
        write_bits(in[i], 8);
    return count;
}

void cFileBit::write_bits(unsigned int value, unsigned int count)
{
    // The highest of the count bits goes first, into the lowest free bit of the byte: on an empty
    // stream, 6 in 3 bits gives 1, 1, 0 and the byte 3.
    for (unsigned int bit = std::min(count, 32u); bit-- > 0;)
        putBit((value >> bit) & 1u);
}

unsigned int cFileBit::read_bits(unsigned int count)
{
    unsigned int value = 0;
    for (unsigned int bit = std::min(count, 32u); bit-- > 0;)
        value |= static_cast<unsigned int>(takeBit()) << bit;
    return value;
}

} // namespace Kel
