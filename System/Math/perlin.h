// Improved gradient noise in two and three dimensions, and byte fields of it
// with one channel or four channels at doubling frequencies.
// Owns the permutation table Perlin::p, filled at load and read-only after,
// so any thread may sample. Fields come from the memory manager
// (MemMgr::std_alloc, context 0; release with MemMgr::std_free): null when
// their size overflows or the allocation fails.
#pragma once

#include "kelExport.h"

#include <bit>
#include <cstdint>

namespace Kel {

class KEL_API Perlin
{
public:
    // The reference permutation stored twice, so an index up to 511 needs no wrap.
    struct KEL_API Perm
    {
        int32_t v[512];

        Perm();
        int32_t operator[](unsigned i) const { return v[i]; }
    };
    static Perm p;

    static float noise(float x, float y);
    static float noise(float x, float y, float z);

    // Byte i * h + j of the field is noise(i s, j s) mapped from [-1, 1] to bytes.
    static unsigned char* createField(unsigned w, unsigned h, unsigned freq);
    static unsigned char (*createFieldWithOctave123(unsigned w, unsigned h, unsigned freq))[4];
    static unsigned char (*createFieldWithOctave123(unsigned w, unsigned h, unsigned d, unsigned freq))[4];

protected:
    static float curve(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
    static float lerp(float t, float a, float b) { return a + (b - a) * t; }
    // t in units of 1/4096.
    static int lerp(int t, int a, int b) { return a + int((int64_t(b) - a) * t >> 12); }
    // u = x if h < 8, else y; v = y if h < 4, x if h is 12 or 14, else z; the
    // signs from bits 0 and 1. Selected by index and sign bit, not by branches:
    // the hashes are random, so branches would mostly be mispredicted.
    static float grad(int hash, float x, float y, float z)
    {
        static constexpr unsigned char kAxisV[16] = {1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 2, 0, 2};
        const unsigned h = unsigned(hash) & 15;
        const float axes[3] = {x, y, z};
        const uint32_t u = std::bit_cast<uint32_t>(axes[h >> 3]) ^ ((h & 1) << 31);
        const uint32_t v = std::bit_cast<uint32_t>(axes[kAxisV[h]]) ^ ((h & 2) << 30);
        return std::bit_cast<float>(u) + std::bit_cast<float>(v);
    }
    static float grad(int hash, float x, float y) { return grad(hash, x, y, 0.0f); }
};

} // namespace Kel
