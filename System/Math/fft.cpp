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

// Two values of an array in SSE2 lanes. Float arrays keep each butterfly's
// result as a float: `round` stores and reloads between stages.
struct sSse2
{
    using reg = __m128d;
    static constexpr unsigned width = 2;
    static reg add(reg a, reg b) { return _mm_add_pd(a, b); }
    static reg sub(reg a, reg b) { return _mm_sub_pd(a, b); }
    static reg mul(reg a, reg b) { return _mm_mul_pd(a, b); }
    static reg set(double x) { return _mm_set1_pd(x); }
    static reg zero() { return _mm_setzero_pd(); }
    static reg factors(const double* p) { return _mm_loadu_pd(p); }
    // Element j of the groups in the lanes becomes the groups one after the other.
    static void transpose(reg& r0, reg& r1, reg& r2, reg& r3)
    {
        const reg t0 = _mm_unpacklo_pd(r0, r1), t1 = _mm_unpacklo_pd(r2, r3);
        const reg t2 = _mm_unpackhi_pd(r0, r1), t3 = _mm_unpackhi_pd(r2, r3);
        r0 = t0, r1 = t1, r2 = t2, r3 = t3;
    }
    // The groups one after the other become element j of the groups in the lanes.
    static void untranspose(reg& r0, reg& r1, reg& r2, reg& r3)
    {
        const reg t0 = _mm_unpacklo_pd(r0, r2), t1 = _mm_unpackhi_pd(r0, r2);
        const reg t2 = _mm_unpacklo_pd(r1, r3), t3 = _mm_unpackhi_pd(r1, r3);
        r0 = t0, r1 = t1, r2 = t2, r3 = t3;
    }
};

template <typename T>
struct sLanes;

template <>
struct sLanes<double> : sSse2
{
    static reg load(const double* p) { return _mm_loadu_pd(p); }
    static void store(double* p, reg v) { _mm_storeu_pd(p, v); }
    static reg round(reg v) { return v; }
    static reg gather(const double* p, unsigned eighth) { return _mm_loadh_pd(_mm_load_sd(p), p + eighth); }
};

template <>
struct sLanes<float> : sSse2
{
    static reg load(const float* p)
    {
        return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
    }
    static void store(float* p, reg v)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_cvtpd_ps(v)));
    }
    static reg round(reg v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }
    static reg gather(const float* p, unsigned eighth) { return _mm_set_pd(p[eighth], p[0]); }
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

} // namespace

} // namespace Kel

#include "fftStages.inl"

namespace Kel {

// The same stages in four AVX lanes (fft_avx.cpp), for n of 16 and more.
namespace fftAvx {
void forwardStages(unsigned bits, double sign, const double* realIn, const double* imagIn, double* realOut,
                   double* imagOut, const double* const* factors);
void forwardStages(unsigned bits, double sign, const float* realIn, const float* imagIn, float* realOut,
                   float* imagOut, const double* const* factors);
} // namespace fftAvx

namespace {

// The processor has AVX and the system saves its registers (the check asks
// both). The tests may turn the wide lanes off to hold them to the narrow ones.
const bool kHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();
std::atomic<bool> gUseAvx{kHasAvx};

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
        std::array<const double*, 32> factors{};
        for (unsigned h = 1; h < bits; ++h)
            factors[h] = cStageFactors::get(h);
        if (n >= 16 && gUseAvx.load(std::memory_order_relaxed))
            fftAvx::forwardStages(bits, sign, realIn, imagIn, realOut, imagOut, factors.data());
        else
            forwardStages(bits, sign, realIn, imagIn, realOut, imagOut, factors.data());
    }

    if (inverse) {
        const double scale = 1.0 / double(n);
        for (unsigned i = 0; i < n; ++i) {
            realOut[i] = T(realOut[i] * scale);
            imagOut[i] = T(imagOut[i] * -scale);
        }
    }
}

// Declared by the tests that hold the two kernels to each other; not part of
// the interface. True when the kernel asked for is the one that now runs.
KEL_API bool fftSelectAvx(bool avx)
{
    gUseAvx.store(avx && kHasAvx);
    return !avx || kHasAvx;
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
