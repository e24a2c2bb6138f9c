#include "fft.h"

#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>

#include <emmintrin.h>

namespace Kel {

namespace {

// 2 pi at single precision, held as a double: the transform's own constant.
constexpr double kTwoPi = 6.2831854820251465;

// The factors of one stage of blocks of 2H: factor k is e^(-i k a / 2H), its
// cosines first, then its sines. A stage's factors do not depend on n, so
// each stage is made once, on first use, and kept: the cache never holds
// more than twice the largest transform asked for. The inverse transform
// runs on conjugates and needs no factors of its own.
class cStageFactors
{
public:
    static const double* get(unsigned halfBits)
    {
        static cStageFactors cache;
        const double* factors = cache.stage[halfBits].load(std::memory_order_acquire);
        return factors ? factors : cache.make(halfBits);
    }

private:
    const double* make(unsigned halfBits)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (const double* factors = stage[halfBits].load(std::memory_order_relaxed))
            return factors;
        const size_t half = size_t(1) << halfBits;
        storage[halfBits] = std::make_unique<double[]>(2 * half);
        double* factors = storage[halfBits].get();
        const double delta = kTwoPi / double(2 * half);
        for (size_t k = 0; k < half; ++k) {
            factors[k] = std::cos(-double(k) * delta);
            factors[half + k] = std::sin(-double(k) * delta);
        }
        stage[halfBits].store(factors, std::memory_order_release);
        return factors;
    }

    std::mutex mutex;
    std::array<std::atomic<const double*>, 32> stage{};
    std::array<std::unique_ptr<double[]>, 32> storage;
};

// Two values of an array in double lanes. Float arrays keep each
// butterfly's result as a float: `round` stores and reloads between stages.
template <typename T>
struct sLanes;

template <>
struct sLanes<double>
{
    static __m128d load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, __m128d v) { _mm_storeu_pd(p, v); }
    static __m128d round(__m128d v) { return v; }
    static __m128d gather(const double* p, unsigned a, unsigned b) { return _mm_loadh_pd(_mm_load_sd(p + a), p + b); }
};

template <>
struct sLanes<float>
{
    static __m128d load(const float* p)
    {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    static void store(float* p, __m128d v)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_cvtpd_ps(v)));
    }
    static __m128d round(__m128d v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
    static __m128d gather(const float* p, unsigned a, unsigned b) { return _mm_set_pd(p[b], p[a]); }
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

// The same, two at once, in the same order of operations.
inline void butterfly(__m128d& ar, __m128d& ai, __m128d& br, __m128d& bi, __m128d wr, __m128d wi)
{
    const __m128d tr = _mm_sub_pd(_mm_mul_pd(wr, br), _mm_mul_pd(wi, bi));
    const __m128d ti = _mm_add_pd(_mm_mul_pd(wr, bi), _mm_mul_pd(wi, br));
    br = _mm_sub_pd(ar, tr);
    bi = _mm_sub_pd(ai, ti);
    ar = _mm_add_pd(ar, tr);
    ai = _mm_add_pd(ai, ti);
}

// The bit-reversed copy fused with the blocks of 2 and 4, for the groups of
// four outputs at p and p + 4 side by side in the two lanes. Group p gathers
// from, from + 2 quarter, from + quarter and from + 3 quarter, group p + 4 the
// same an eighth further on; the factor of the first butterflies is exactly 1.
template <typename T>
inline void firstButterflies(const T* realIn, const T* imagIn, T* realOut, T* imagOut, unsigned from, unsigned quarter,
                             __m128d sign, __m128d w4Real, __m128d w4Imag)
{
    using L = sLanes<T>;
    const unsigned other = from + quarter / 2;
    __m128d r0 = L::gather(realIn, from, other), r1 = L::gather(realIn, from + 2 * quarter, other + 2 * quarter);
    __m128d r2 = L::gather(realIn, from + quarter, other + quarter);
    __m128d r3 = L::gather(realIn, from + 3 * quarter, other + 3 * quarter);
    __m128d i0 = _mm_setzero_pd(), i1 = i0, i2 = i0, i3 = i0;
    if (imagIn) {
        i0 = _mm_mul_pd(sign, L::gather(imagIn, from, other));
        i1 = _mm_mul_pd(sign, L::gather(imagIn, from + 2 * quarter, other + 2 * quarter));
        i2 = _mm_mul_pd(sign, L::gather(imagIn, from + quarter, other + quarter));
        i3 = _mm_mul_pd(sign, L::gather(imagIn, from + 3 * quarter, other + 3 * quarter));
    }
    // Factor 1: the product is b itself.
    __m128d t = r1;
    r1 = _mm_sub_pd(r0, t), r0 = _mm_add_pd(r0, t);
    t = i1, i1 = _mm_sub_pd(i0, t), i0 = _mm_add_pd(i0, t);
    t = r3, r3 = _mm_sub_pd(r2, t), r2 = _mm_add_pd(r2, t);
    t = i3, i3 = _mm_sub_pd(i2, t), i2 = _mm_add_pd(i2, t);
    r0 = L::round(r0), i0 = L::round(i0), r1 = L::round(r1), i1 = L::round(i1);
    r2 = L::round(r2), i2 = L::round(i2), r3 = L::round(r3), i3 = L::round(i3);
    t = r2, r2 = _mm_sub_pd(r0, t), r0 = _mm_add_pd(r0, t);
    t = i2, i2 = _mm_sub_pd(i0, t), i0 = _mm_add_pd(i0, t);
    butterfly(r1, i1, r3, i3, w4Real, w4Imag);
    L::store(realOut, _mm_unpacklo_pd(r0, r1)), L::store(realOut + 2, _mm_unpacklo_pd(r2, r3));
    L::store(realOut + 4, _mm_unpackhi_pd(r0, r1)), L::store(realOut + 6, _mm_unpackhi_pd(r2, r3));
    L::store(imagOut, _mm_unpacklo_pd(i0, i1)), L::store(imagOut + 2, _mm_unpacklo_pd(i2, i3));
    L::store(imagOut + 4, _mm_unpackhi_pd(i0, i1)), L::store(imagOut + 6, _mm_unpackhi_pd(i2, i3));
}

// The stage of blocks of 2H over `length` values, H at least 2.
template <typename T>
void stage(T* re, T* im, unsigned length, unsigned halfBits)
{
    using L = sLanes<T>;
    const unsigned half = 1u << halfBits;
    const double* w = cStageFactors::get(halfBits);
    for (unsigned start = 0; start < length; start += 2 * half)
        for (unsigned k = 0; k < half; k += 2) {
            T* a = re + start + k;
            T* b = im + start + k;
            __m128d ar = L::load(a), ai = L::load(b), br = L::load(a + half), bi = L::load(b + half);
            butterfly(ar, ai, br, bi, _mm_loadu_pd(w + k), _mm_loadu_pd(w + half + k));
            L::store(a, ar), L::store(b, ai), L::store(a + half, br), L::store(b + half, bi);
        }
}

// The stages of blocks of 2H and 4H in one pass: the same butterflies, four
// values loaded and stored once for both.
template <typename T>
void stagePair(T* re, T* im, unsigned length, unsigned halfBits)
{
    using L = sLanes<T>;
    const unsigned half = 1u << halfBits;
    const double* w = cStageFactors::get(halfBits);
    const double* v = cStageFactors::get(halfBits + 1);
    for (unsigned start = 0; start < length; start += 4 * half)
        for (unsigned k = 0; k < half; k += 2) {
            T* a = re + start + k;
            T* b = im + start + k;
            __m128d r0 = L::load(a), i0 = L::load(b), r1 = L::load(a + half), i1 = L::load(b + half);
            __m128d r2 = L::load(a + 2 * half), i2 = L::load(b + 2 * half);
            __m128d r3 = L::load(a + 3 * half), i3 = L::load(b + 3 * half);
            const __m128d wr = _mm_loadu_pd(w + k), wi = _mm_loadu_pd(w + half + k);
            butterfly(r0, i0, r1, i1, wr, wi);
            butterfly(r2, i2, r3, i3, wr, wi);
            r0 = L::round(r0), i0 = L::round(i0), r1 = L::round(r1), i1 = L::round(i1);
            r2 = L::round(r2), i2 = L::round(i2), r3 = L::round(r3), i3 = L::round(i3);
            butterfly(r0, i0, r2, i2, _mm_loadu_pd(v + k), _mm_loadu_pd(v + 2 * half + k));
            butterfly(r1, i1, r3, i3, _mm_loadu_pd(v + half + k), _mm_loadu_pd(v + 3 * half + k));
            L::store(a, r0), L::store(b, i0), L::store(a + half, r1), L::store(b + half, i1);
            L::store(a + 2 * half, r2), L::store(b + 2 * half, i2);
            L::store(a + 3 * half, r3), L::store(b + 3 * half, i3);
        }
}

// The stages from 2^first up to (not including) 2^end as halves, in pairs.
template <typename T>
void stages(T* re, T* im, unsigned length, unsigned first, unsigned end)
{
    if ((end - first) & 1)
        stage(re, im, length, first++);
    for (; first < end; first += 2)
        stagePair(re, im, length, first);
}

// Blocks of 2^10 values take their inner stages while they sit in the
// first-level cache, blocks of 2^14 the next ones in the second level.
constexpr unsigned kInnerBits = 10, kOuterBits = 14;

} // namespace

template <typename T>
void cFFT::transform(unsigned n, int inverse, const T* realIn, const T* imagIn, T* realOut, T* imagOut)
{
    if (n < 2 || !std::has_single_bit(n))
        return;
    const unsigned bits = unsigned(std::countr_zero(n));
    // The inverse transform is the forward one of the conjugates, conjugated:
    // negation is exact, so it computes what the e^+i factors would.
    const double sign = inverse ? -1.0 : 1.0;

    if (n < 8) {
        // Too short for two groups of four: the same butterflies one at a time.
        double r[4] = {}, i[4] = {};
        for (unsigned q = 0; q < n; ++q) {
            const unsigned from = ReverseBits(q, bits);
            r[q] = realIn[from];
            i[q] = imagIn ? sign * imagIn[from] : 0.0;
        }
        butterfly(r[0], i[0], r[1], i[1], 1.0, 0.0);
        if (n == 4) {
            butterfly(r[2], i[2], r[3], i[3], 1.0, 0.0);
            for (unsigned q = 0; q < 4; ++q)
                r[q] = T(r[q]), i[q] = T(i[q]);
            const double* w4 = cStageFactors::get(1);
            butterfly(r[0], i[0], r[2], i[2], 1.0, 0.0);
            butterfly(r[1], i[1], r[3], i[3], w4[1], w4[3]);
        }
        for (unsigned q = 0; q < n; ++q)
            realOut[q] = T(r[q]), imagOut[q] = T(i[q]);
    } else {
        const double* w4 = cStageFactors::get(1);
        const __m128d w4Real = _mm_set1_pd(w4[1]), w4Imag = _mm_set1_pd(w4[3]), signs = _mm_set1_pd(sign);
        const unsigned innerBits = bits < kInnerBits ? bits : kInnerBits;
        const unsigned outerBits = bits < kOuterBits ? bits : kOuterBits;
        for (unsigned outer = 0; outer < n; outer += 1u << outerBits) {
            for (unsigned inner = outer; inner < outer + (1u << outerBits); inner += 1u << innerBits) {
                for (unsigned p = inner; p < inner + (1u << innerBits); p += 8)
                    firstButterflies(realIn, imagIn, realOut + p, imagOut + p, ReverseBits(p, bits), n / 4, signs,
                                     w4Real, w4Imag);
                stages(realOut + inner, imagOut + inner, 1u << innerBits, 2, innerBits);
            }
            stages(realOut + outer, imagOut + outer, 1u << outerBits, innerBits, outerBits);
        }
        stages(realOut, imagOut, n, outerBits, bits);
    }

    if (inverse) {
        const double scale = 1.0 / double(n);
        for (unsigned i = 0; i < n; ++i) {
            realOut[i] = T(realOut[i] * scale);
            imagOut[i] = T(imagOut[i] * -scale);
        }
    }
}

void cFFT::fft_double(unsigned n, int inverse, const double* realIn, const double* imagIn, double* realOut,
                      double* imagOut)
{
    transform(n, inverse, realIn, imagIn, realOut, imagOut);
}

void cFFT::fft_float(unsigned n, int inverse, const float* realIn, const float* imagIn, float* realOut,
                     float* imagOut)
{
    transform(n, inverse, realIn, imagIn, realOut, imagOut);
}

} // namespace Kel
