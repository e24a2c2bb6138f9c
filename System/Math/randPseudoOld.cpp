#include "randPseudoOld.h"

#include <bit>

namespace Kel {

namespace {

const float kScale = std::bit_cast<float>(0x38000100u);

// |value rem divisor| with the truncating remainder, taken on magnitudes in
// unsigned 32 bits so that INT_MIN and a negative divisor cannot overflow.
uint32_t magnitudeRemainder(int32_t value, int32_t divisor)
{
    const uint32_t a = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
    const uint32_t d = divisor < 0 ? 0u - uint32_t(divisor) : uint32_t(divisor);
    return d ? a % d : 0u;
}

} // namespace

void RandPseudoOld::step()
{
    mValue = int32_t(uint32_t(mMultiplier) * uint32_t(mValue) + uint32_t(mIncrement));
}

long RandPseudoOld::rand(long n)
{
    step();
    return long(magnitudeRemainder(mValue, int32_t(n)));
}

float RandPseudoOld::random01()
{
    step();
    return float(magnitudeRemainder(mValue, 32767)) * kScale;
}

float RandPseudoOld::random(float a, float b)
{
    step();
    return a + (b - a) * float(magnitudeRemainder(mValue, 32767)) * kScale;
}

} // namespace Kel
