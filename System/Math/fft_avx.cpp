// The transform's stages in four AVX lanes, for processors that have them.
// Only this file is built for AVX, and only its own code is in it: all but
// its two entry points has internal linkage, so the linker can never let AVX
// code stand in for an inline function another file shares. No fused
// multiply-add: each lane gives the bits of the SSE2 and scalar code. Every
// load and store is unaligned, since the callers' arrays and a 32-bit stack
// promise no more.
#include <immintrin.h>

namespace Kel {

namespace {

struct sAvx
{
    using reg = __m256d;
    static constexpr unsigned width = 4;
    static reg add(reg a, reg b) { return _mm256_add_pd(a, b); }
    static reg sub(reg a, reg b) { return _mm256_sub_pd(a, b); }
    static reg mul(reg a, reg b) { return _mm256_mul_pd(a, b); }
    static reg set(double x) { return _mm256_set1_pd(x); }
    static reg zero() { return _mm256_setzero_pd(); }
    static reg factors(const double* p) { return _mm256_loadu_pd(p); }
    // Element j of the groups in the lanes becomes the groups one after the other.
    static void transpose(reg& r0, reg& r1, reg& r2, reg& r3)
    {
        const reg a0 = _mm256_unpacklo_pd(r0, r1), a1 = _mm256_unpackhi_pd(r0, r1);
        const reg a2 = _mm256_unpacklo_pd(r2, r3), a3 = _mm256_unpackhi_pd(r2, r3);
        r0 = _mm256_permute2f128_pd(a0, a2, 0x20), r1 = _mm256_permute2f128_pd(a1, a3, 0x20);
        r2 = _mm256_permute2f128_pd(a0, a2, 0x31), r3 = _mm256_permute2f128_pd(a1, a3, 0x31);
    }
    // Four by four: its own inverse.
    static void untranspose(reg& r0, reg& r1, reg& r2, reg& r3) { transpose(r0, r1, r2, r3); }
};

template <typename T>
struct sLanes;

// Lane j of a gather is the group 4j further on: an eighth, a sixteenth and
// both further on in the reversed order.
template <>
struct sLanes<double> : sAvx
{
    static reg load(const double* p) { return _mm256_loadu_pd(p); }
    static void store(double* p, reg v) { _mm256_storeu_pd(p, v); }
    static reg round(reg v) { return v; }
    static reg gather(const double* p, unsigned eighth)
    {
        const unsigned sixteenth = eighth / 2;
        return _mm256_set_pd(p[sixteenth + eighth], p[sixteenth], p[eighth], p[0]);
    }
};

template <>
struct sLanes<float> : sAvx
{
    static reg load(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
    static void store(float* p, reg v) { _mm_storeu_ps(p, _mm256_cvtpd_ps(v)); }
    static reg round(reg v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }
    static reg gather(const float* p, unsigned eighth)
    {
        const unsigned sixteenth = eighth / 2;
        return _mm256_cvtps_pd(_mm_set_ps(p[sixteenth + eighth], p[sixteenth], p[eighth], p[0]));
    }
};

} // namespace

} // namespace Kel

#include "fftStages.inl"

namespace Kel::fftAvx {

void forwardStages(unsigned bits, double sign, const double* realIn, const double* imagIn, double* realOut,
                   double* imagOut, const double* const* factors)
{
    Kel::forwardStages(bits, sign, realIn, imagIn, realOut, imagOut, factors);
}

void forwardStages(unsigned bits, double sign, const float* realIn, const float* imagIn, float* realOut,
                   float* imagOut, const double* const* factors)
{
    Kel::forwardStages(bits, sign, realIn, imagIn, realOut, imagOut, factors);
}

} // namespace Kel::fftAvx
