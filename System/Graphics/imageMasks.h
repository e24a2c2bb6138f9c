// The pixel layout a file describes with channel bit masks (BMP bit fields,
// uncompressed DDS surfaces). Stateless; any thread.
// Nothing throws: masks no layout can hold give false.
#pragma once

#include "pixelFormat.h"

#include <cstdint>

namespace Kel::imageBytes {

// False for a channel with a gap in its mask, two channels sharing a bit, a
// bit outside the pixel, or no colour channel at all: such masks cannot be
// read channel by channel. Masks that match a fixed layout take its id.
bool formatFromMasks(int bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, cPixelFormat& format);

} // namespace Kel::imageBytes
