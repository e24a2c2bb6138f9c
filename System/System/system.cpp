/*
 * Offers modules a reassignable memory copy pointer and a check for one repeated byte, ending at
 * the first mismatch.
 */
#include "system.h"

#include <cstring>

namespace Kel {

cSystem::MemoryCopy cSystem::memcpy = std::memcpy;

void cSystem::init(bool, bool, bool, bool, bool)
{
}

bool cSystem::memcmp(const uint8_t* data, uint8_t value, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        if (data[i] != value)
            return false;
    return true;
}

} // namespace Kel
