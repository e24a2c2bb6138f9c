// The packed 32-bit colour value shared by the text conversions and the images.
// What its bytes mean belongs to its user: eight hexadecimal digits in text, a
// pixel in the image's own layout (low bytes first) in an image.
// A plain value: any thread, nothing fails.
#pragma once

#include <cstdint>

namespace Kel {

struct Color
{
    uint32_t value = 0;

    constexpr Color() = default;
    constexpr explicit Color(uint32_t packed) : value(packed) {}

    constexpr bool operator==(const Color&) const = default;
};

} // namespace Kel
