/*
 * Produces pseudo-random 32-bit words from a 624-word state. Init fills the state but leaves
 * nothing to draw, so the first draw goes through Reload, which renews the words in place, returns
 * the first and leaves 623 to be tempered one by one. The full image keeps the position within the
 * block; the plain word copy does not.
 */
#include "mersenneTwister.h"

#include <cstring>

namespace Kel {

namespace {

constexpr int kN = 624;
constexpr int kM = 397;
constexpr uint32_t kDefaultSeed = 4357u;

inline uint32_t mix(uint32_t a, uint32_t b)
{
    return (((a & 0x80000000u) | (b & 0x7FFFFFFFu)) >> 1) ^ ((b & 1u) ? 0x9908B0DFu : 0u);
}

void putWord(char* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = char(uint8_t(v >> (8 * i)));
}

uint32_t getWord(const char* at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(at[i])) << (8 * i);
    return v;
}

} // namespace

// Word 624 and the index are set too, so a saved image never holds garbage.
cMersenneTwister::cMersenneTwister() : state{}, next(0), left(0)
{
    Init(kDefaultSeed);
}

cMersenneTwister::cMersenneTwister(unsigned seed) : state{}, next(0), left(0)
{
    Init(seed);
}

cMersenneTwister::cMersenneTwister(unsigned*) : cMersenneTwister() {}

void cMersenneTwister::Init(unsigned seed)
{
    // Forcing the seed odd keeps every word odd, hence nonzero, as the multiplier is odd too;
    // seeds 4356 and 4357 give the same sequence.
    uint32_t x = seed | 1u;
    state[0] = x;
    for (int i = 1; i < kN; ++i) {
        x *= 69069u;
        state[i] = x;
    }
    left = 0;
}

unsigned cMersenneTwister::Reload()
{
    if (left < -1)
        Init(kDefaultSeed);
    left = kN - 1;
    next = 1;

    uint32_t* s = state;
    int k = 0;
    for (; k < kN - kM; ++k)
        s[k] = s[k + kM] ^ mix(s[k], s[k + 1]);
    // From k = 227 on, the partner word is s[k - 227], already renewed in this pass, so the loops
    // must run in this order.
    for (; k < kN - 1; ++k)
        s[k] = s[k + kM - kN] ^ mix(s[k], s[k + 1]);
    s[kN - 1] = s[kM - 1] ^ mix(s[kN - 1], s[0]);
    return temper(s[0]);
}

void cMersenneTwister::MemorySave(char* buffer) const
{
    putWord(buffer, uint32_t(left));
    putWord(buffer + 4, next);
    for (int i = 0; i < kStateWords; ++i)
        putWord(buffer + 8 + 4 * i, state[i]);
}

// A draw reads `left` words from `index` on before it reloads, so both must
// stay inside the 624 words; a negative count only forces the next reload.
bool cMersenneTwister::MemoryLoad(const char* buffer)
{
    const int32_t count = int32_t(getWord(buffer));
    const uint32_t index = getWord(buffer + 4);
    // The index bound is tested first, so the subtraction can't wrap. Index 1 with count 623
    // passes; index 2 with count 623 does not.
    if (index > uint32_t(kN) || count < -1 || (count > 0 && uint32_t(count) > uint32_t(kN) - index))
        return false;
    left = count;
    next = index;
    for (int i = 0; i < kStateWords; ++i)
        state[i] = getWord(buffer + 8 + 4 * i);
    return true;
}

void cMersenneTwister::Save(unsigned* words) const
{
    std::memcpy(words, state, kN * sizeof(uint32_t));
}

void cMersenneTwister::Load(const unsigned* words)
{
    std::memcpy(state, words, kN * sizeof(uint32_t));
    left = 0;
}

} // namespace Kel
