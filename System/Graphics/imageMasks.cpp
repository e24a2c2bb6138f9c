/*
 * Checks a file's four channel masks one after another and builds a pixel format from them,
 * preferring a fixed layout when one matches.
 */
#include "imageMasks.h"

#include <initializer_list>

namespace Kel::imageBytes {

bool formatFromMasks(int bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, cPixelFormat& format)
{
    if (bits <= 0 || bits > 32 || !(red | green | blue))
        return false;
    // The shift is done in 64 bits because bits may be 32, which would overflow a 32-bit shift.
    const uint64_t inside = (uint64_t(1) << bits) - 1;
    uint64_t taken = 0;
    for (const uint64_t mask : {red, green, blue, alpha}) {
        // A single run of ones carries into one bit above itself.
        const uint64_t carried = mask + (mask & (~mask + 1));
        // Adding the lowest set bit clears a solid run: 0x7C00 + 0x400 = 0x8000 shares no bit with
        // the mask, while 5 + 1 = 6 still shares bit 2 and is refused. An absent channel, mask 0,
        // passes.
        if ((mask & ~inside) || (mask & taken) || (carried & mask))
            return false;
        taken |= mask;
    }
    format = cPixelFormat(bits, red, green, blue, alpha);
    for (int id = PF_X1R5G5B5; id <= PF_A1B4G4R4; ++id)
        if (cPixelFormat(ePixelFormat(id)) == format) {
            format = cPixelFormat(ePixelFormat(id));
            break;
        }
    return true;
}

} // namespace Kel::imageBytes
