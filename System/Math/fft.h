// Complex radix-2 fast Fourier transform over split real and imaginary
// arrays, forward (e^-i) or inverse (e^+i, scaled by 1/n), in double or float.
// Each stage's factors are made on first use and kept for the process, no
// more than twice the largest size asked for; making them is locked, so any
// thread may call it. A size below 2 or not a power of two leaves the
// outputs untouched; nothing else fails.
#pragma once

#include "kelExport.h"

#include <cstdint>

namespace Kel {

class KEL_API cFFT
{
public:
    // imagIn may be null (all zero). Outputs must not overlap the inputs.
    static void fft_double(unsigned n, int inverse, const double* realIn, const double* imagIn, double* realOut,
                           double* imagOut);
    // Float arrays, double arithmetic; each butterfly's result is stored as float.
    static void fft_float(unsigned n, int inverse, const float* realIn, const float* imagIn, float* realOut,
                          float* imagOut);

private:
    static unsigned ReverseBits(unsigned index, unsigned bits)
    {
        uint32_t x = index;
        x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
        x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
        x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
        x = __builtin_bswap32(x);
        return bits ? x >> (32 - bits) : 0;
    }

    template <typename T>
    static void transform(unsigned n, int inverse, const T* realIn, const T* imagIn, T* realOut, T* imagOut);
};

} // namespace Kel
