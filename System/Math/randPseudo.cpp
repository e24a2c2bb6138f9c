#include "randPseudo.h"

#include <bit>

namespace Kel {

namespace {

// The float nearest 1/32767, so the top value 32767 reaches 1.0.
const float kScale = std::bit_cast<float>(0x38000100u);

inline uint32_t fold(uint32_t v)
{
    return v > 0x7FFFFFFFu ? (v & 0x7FFFFFFFu) + 1u : v;
}

} // namespace

// Schrage-free form: the product split at bit 16, folded twice.
int32_t RandPseudo::next()
{
    const uint32_t x = uint32_t(mSeed);
    uint32_t lo = 16807u * (x & 0xFFFFu);
    const uint32_t hi = 16807u * (x >> 16);
    lo = fold(lo + ((hi & 0x7FFFu) << 16));
    lo = fold(lo + (hi >> 15));
    mSeed = int32_t(lo);
    return mSeed;
}

long RandPseudo::rand(long n)
{
    const uint32_t value = uint32_t(next());
    const uint32_t modulus = uint32_t(n) + 1u;
    return long(int32_t(modulus ? value % modulus : value));
}

float RandPseudo::random01()
{
    return float(next() % 32768) * kScale;
}

float RandPseudo::random(float a, float b)
{
    return a + (b - a) * float(next() % 32768) * kScale;
}

} // namespace Kel
