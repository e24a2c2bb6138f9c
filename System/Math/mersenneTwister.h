// MT19937 with a saveable state: the library's 32-bit random source.
// A plain value (625 state words, the index of the next word, the count left),
// so copies and the 2508-byte little-endian state image are exact.
// Not locked: one generator per thread, or the caller serialises.
// MemoryLoad rejects an image whose index or count would read past the state
// (false, generator unchanged); nothing else can fail.
#pragma once

#include "kelExport.h"

#include <bit>
#include <cstdint>

namespace Kel {

class KEL_API cMersenneTwister
{
public:
    static constexpr int kStateWords = 625;   // word 624 is carried, never used
    static constexpr int kImageSize = 8 + 4 * kStateWords;

    // Other code reads these directly: the order and meaning are fixed.
    uint32_t state[kStateWords];
    uint32_t next;   // index of the next word to temper
    int32_t left;    // draws left before the next reload

    cMersenneTwister();
    explicit cMersenneTwister(unsigned seed);
    // The words are not read: the generator starts as the default one does.
    explicit cMersenneTwister(unsigned* seeds);

    void Init(unsigned seed);
    void seed(unsigned s) { Init(s); }

    // Refills the state and returns the first value of the new block.
    unsigned Reload();

    unsigned Random()
    {
        if (--left < 0)
            return Reload();
        return temper(state[next++]);
    }

    float Random01() { return float(Random() & 0x7FFFFFu) * std::bit_cast<float>(0x34000001u); }
    float random01() { return Random01(); }

    // The width is taken in unsigned 32 bits; the whole 32-bit range (width 0)
    // gives the value itself offset by min instead of dividing by zero.
    int random(int min, int max)
    {
        const uint32_t value = Random();
        const uint32_t width = uint32_t(max) - uint32_t(min) + 1u;
        return int((width ? value % width : value) + uint32_t(min));
    }

    static int randMax() { return 0x7FFFFFFF; }

    static int MemorySaveSize() { return kImageSize; }
    void MemorySave(char* buffer) const;
    bool MemoryLoad(const char* buffer);

    // The 624 words of the algorithm; a loaded state reloads on the next draw.
    void Save(unsigned* words) const;
    void Load(const unsigned* words);

    static uint32_t temper(uint32_t y)
    {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        return y;
    }
};

} // namespace Kel
