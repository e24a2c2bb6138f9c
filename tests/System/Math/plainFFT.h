// The transform as it was before its factors were cached and its stages
// vectorised: factors remade on every call, one scalar radix-2 stage at a
// time. The oracle the library's transform is held to on random inputs.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace plainFFT {

inline unsigned reverseBits(unsigned index, unsigned bits)
{
    uint32_t x = index;
    x = ((x >> 1) & 0x55555555u) | ((x & 0x55555555u) << 1);
    x = ((x >> 2) & 0x33333333u) | ((x & 0x33333333u) << 2);
    x = ((x >> 4) & 0x0F0F0F0Fu) | ((x & 0x0F0F0F0Fu) << 4);
    x = __builtin_bswap32(x);
    return bits ? x >> (32 - bits) : 0;
}

// 2 pi at single precision, held as a double: the transform's own constant.
constexpr double kTwoPi = 6.2831854820251465;

// Twiddle factors are made a chunk at a time on the stack: exact at the start
// of each chunk and by complex rotation inside it, so the error stays near
// the rounding of a few dozen products even for the largest blocks.
constexpr unsigned kChunk = 64;

struct Factors
{
    double re[kChunk], im[kChunk];

    // Factors first .. first+count-1 of the blocks whose angle step is delta:
    // factor k is (cos(-k delta), sin(-k delta)).
    void make(double delta, unsigned first, unsigned count)
    {
        const double stepReal = std::cos(-delta), stepImag = std::sin(-delta);
        re[0] = std::cos(-double(first) * delta);
        im[0] = std::sin(-double(first) * delta);
        for (unsigned k = 1; k < count; ++k) {
            re[k] = re[k - 1] * stepReal - im[k - 1] * stepImag;
            im[k] = re[k - 1] * stepImag + im[k - 1] * stepReal;
        }
    }
};

// One butterfly: (a, b) becomes (a + w b, a - w b).
inline void butterfly(double& ar, double& ai, double& br, double& bi, double wr, double wi)
{
    const double tr = wr * br - wi * bi;
    const double ti = wr * bi + wi * br;
    br = ar - tr;
    bi = ai - ti;
    ar = ar + tr;
    ai = ai + ti;
}

// One run of butterflies between the lower and upper half of a block; the
// halves never overlap, which lets the compiler use vector registers.
template <typename T>
inline void butterflies(T* __restrict lowRe, T* __restrict lowIm, T* __restrict highRe, T* __restrict highIm,
                        const Factors& w, unsigned count)
{
    for (unsigned k = 0; k < count; ++k) {
        double ar = lowRe[k], ai = lowIm[k], br = highRe[k], bi = highIm[k];
        butterfly(ar, ai, br, bi, w.re[k], w.im[k]);
        lowRe[k] = T(ar), lowIm[k] = T(ai), highRe[k] = T(br), highIm[k] = T(bi);
    }
}

// One stage of blocks of 2 half. Small halves get a count fixed at compile
// time, so their short runs unroll instead of looping.
template <typename T, unsigned kHalf = 0>
inline void stage(T* re, T* im, unsigned n, unsigned half, double angle)
{
    const double delta = angle / double(2 * half);
    Factors w;
    for (unsigned k0 = 0; k0 < half; k0 += kChunk) {
        const unsigned count = kHalf ? kHalf : std::min(half - k0, kChunk);
        w.make(delta, k0, count);
        for (unsigned start = k0; start < n; start += 2 * half)
            butterflies(re + start, im + start, re + start + half, im + start + half, w, count);
    }
}

template <typename T>
inline void anyStage(T* re, T* im, unsigned n, unsigned half, double angle)
{
    switch (half) {
    case 4: return stage<T, 4>(re, im, n, half, angle);
    case 8: return stage<T, 8>(re, im, n, half, angle);
    case 16: return stage<T, 16>(re, im, n, half, angle);
    case 32: return stage<T, 32>(re, im, n, half, angle);
    default: return stage<T>(re, im, n, half, angle);
    }
}


template <typename T>
inline void transform(unsigned n, int inverse, const T* realIn, const T* imagIn, T* realOut, T* imagOut)
{
    if (n < 2 || !std::has_single_bit(n))
        return;
    const unsigned bits = unsigned(std::countr_zero(n));
    const double angle = inverse ? -kTwoPi : kTwoPi;

    if (n == 2) {
        double ar = realIn[0], ai = imagIn ? imagIn[0] : 0.0, br = realIn[1], bi = imagIn ? imagIn[1] : 0.0;
        butterfly(ar, ai, br, bi, 1.0, 0.0);
        realOut[0] = T(ar), imagOut[0] = T(ai), realOut[1] = T(br), imagOut[1] = T(bi);
    } else {
        // The bit-reversed copy fused with the blocks of 2 and 4: gathers four
        // inputs, writes four outputs in order. The factor of the first
        // butterflies is exactly 1.
        const double w4Real = std::cos(-angle / 4), w4Imag = std::sin(-angle / 4);
        for (unsigned p = 0; p < n; p += 4) {
            double r[4], i[4];
            for (unsigned q = 0; q < 4; ++q) {
                const unsigned from = reverseBits(p + q, bits);
                r[q] = realIn[from];
                i[q] = imagIn ? imagIn[from] : 0.0;
            }
            butterfly(r[0], i[0], r[1], i[1], 1.0, 0.0);
            butterfly(r[2], i[2], r[3], i[3], 1.0, 0.0);
            for (unsigned q = 0; q < 4; ++q)
                r[q] = T(r[q]), i[q] = T(i[q]);
            butterfly(r[0], i[0], r[2], i[2], 1.0, 0.0);
            butterfly(r[1], i[1], r[3], i[3], w4Real, w4Imag);
            for (unsigned q = 0; q < 4; ++q) {
                realOut[p + q] = T(r[q]);
                imagOut[p + q] = T(i[q]);
            }
        }
        for (unsigned half = 4; half < n; half *= 2)
            anyStage(realOut, imagOut, n, half, angle);
    }

    if (inverse) {
        const double scale = 1.0 / double(n);
        for (unsigned i = 0; i < n; ++i) {
            realOut[i] = T(realOut[i] * scale);
            imagOut[i] = T(imagOut[i] * scale);
        }
    }
}

} // namespace plainFFT
