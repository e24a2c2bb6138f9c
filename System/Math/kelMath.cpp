/*
 * Provides scalar maths, angle handling, bit tricks, a rotation between normals and a smallest
 * enclosing rectangle. Square roots, cosine and sincos are called through pointers that start at
 * plain versions and that init exchanges for SSE ones, so their last digits depend on the flags
 * given to it. The pointers and the shared identity matrix are unsynchronised globals, so init has
 * to finish before other threads use them.
 */
#include "kelMath.h"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace Kel {

// Holds zeros until init fills it.
D3DXMATRIX matrixIdentity;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoOverPi = 0.63661975f;
constexpr uint32_t kSignBit = 0x80000000u;

float sqrtPlain(float x)
{
    // Zero works because rsqrtPlain(0) is large but finite, so the product is 0 and not NaN.
    return x * cMath::rsqrt(x);
}

float rsqrtPlain(float x)
{
    static const float k047 = 0.47f;
    static const float k147 = 1.47f;
    // Subtracting the bits and halving them negates and halves the exponent, a first guess at the
    // root: x = 4 gives 0.5.
    const int32_t guess = int32_t(0xBE800000u - std::bit_cast<uint32_t>(x)) >> 1;
    const float y0 = std::bit_cast<float>(guess);
    // For x up to 0.25 the shift leaves the sign bit set, so 0.25 gives the guess -2; fabs turns
    // it into 2. The return line is one more Newton step.
    const float y1 = std::fabs(y0 * (k147 - k047 * x * y0 * y0));
    return 0.5f * y1 * (3.0f - x * y1 * y1);
}

float cosPlain(float x)
{
    return std::cos(x);
}

void sincosPlain(float x, float* sine, float* cosine)
{
    ::sincosf(x, sine, cosine);
}

float sqrtSse(float x)
{
    return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x)));
}

float rsqrtSse(float x)
{
    // The raw estimate, good to about 12 bits, with no refining step; zero gives infinity.
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
}

// Approximates sin(t * pi / 2) on [0, 1], in every lane.
__m128 quarterSine(__m128 t)
{
    // An odd polynomial evaluated from the highest term down. At t = 1 it yields about 0.9998, so
    // the SSE cosine of 0 is not exactly 1.
    const __m128 t2 = _mm_mul_ps(t, t);
    __m128 r = _mm_add_ps(_mm_set1_ps(0.079692625f), _mm_mul_ps(t2, _mm_set1_ps(-0.004681754f)));
    r = _mm_add_ps(_mm_set1_ps(-0.6459641f), _mm_mul_ps(t2, r));
    r = _mm_add_ps(_mm_set1_ps(kHalfPi), _mm_mul_ps(t2, r));
    return _mm_mul_ps(t, r);
}

__m128 absolute(__m128 v)
{
    return _mm_and_ps(v, _mm_set1_ps(std::bit_cast<float>(~kSignBit)));
}

__m128 select(__m128 mask, __m128 ifSet, __m128 ifClear)
{
    // Every mask lane must be all ones or all zeros, or the two inputs' bits mix.
    return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, ifClear));
}

// The quadrant count goes through the truncating instruction: beyond 32 bits it
// gives the integer indefinite instead of undefined behaviour.
struct Quadrant
{
    int q;
    __m128 f; // position within the quadrant, [0, 1]
};

Quadrant quadrantSse(__m128 a)
{
    const int q = _mm_cvtt_ss2si(a);
    // For a = 2.25 this gives q = 2 and f = 0.25. When a is too large for an int the difference is
    // huge, and the clamp keeps the polynomial within its range.
    const __m128 f = _mm_min_ss(_mm_sub_ss(a, _mm_cvtsi32_ss(a, q)), _mm_set_ss(1.0f));
    return {q, f};
}

// Branch-free: an odd quadrant mirrors f, and the sign is a bit flipped in.
float quarterSineSse(int q, __m128 f, bool mirrorOnOdd, uint32_t sign)
{
    const __m128 odd = _mm_cmpneq_ss(_mm_cvtsi32_ss(_mm_setzero_ps(), q & 1), _mm_setzero_ps());
    const __m128 mirrored = _mm_sub_ss(_mm_set_ss(1.0f), f);
    const __m128 t = mirrorOnOdd ? select(odd, mirrored, f) : select(odd, f, mirrored);
    return std::bit_cast<float>(std::bit_cast<uint32_t>(_mm_cvtss_f32(quarterSine(t))) ^ sign);
}

float cosSse(float x)
{
    // Uses cos x = sin(|x| + pi/2). For x = pi, a is about 3: the odd quadrant mirrors f = 0 to 1
    // and bit 1 of q makes the result negative.
    const __m128 a = _mm_mul_ss(_mm_add_ss(absolute(_mm_set_ss(x)), _mm_set_ss(kHalfPi)), _mm_set_ss(kTwoOverPi));
    const Quadrant quadrant = quadrantSse(a);
    return quarterSineSse(quadrant.q, quadrant.f, true, uint32_t(quadrant.q & 2) << 30);
}

void sincosSse(float x, float* sine, float* cosine)
{
    const __m128 a = _mm_mul_ss(absolute(_mm_set_ss(x)), _mm_set_ss(kTwoOverPi));
    const Quadrant quadrant = quadrantSse(a);
    // The sine is negative in quadrants 2 and 3, flipped again for negative x. The cosine is
    // negative in quadrants 1 and 2, which (q + 1) & 2 selects: q = 1 gives 2, q = 3 gives 0.
    const uint32_t q = uint32_t(quadrant.q);
    *sine = quarterSineSse(quadrant.q, quadrant.f, true, (std::bit_cast<uint32_t>(x) & kSignBit) ^ ((q & 2) << 30));
    *cosine = quarterSineSse(quadrant.q, quadrant.f, false, ((q + 1) & 2) << 30);
}

// The SSE2 versions: lane k mirrors when (q + offset k) is odd and is negated
// when bit 1 of (q + offset k) is set, xor the lane's own sign.
__m128 quarterSineSse2(__m128 a, __m128i offset, __m128 sign)
{
    const __m128i one = _mm_set1_epi32(1);
    const __m128i q = _mm_add_epi32(_mm_cvttps_epi32(a), offset);
    // Taken from a without the offset, since whole quadrants do not alter the position within one.
    const __m128 f = _mm_min_ps(_mm_sub_ps(a, _mm_cvtepi32_ps(_mm_cvttps_epi32(a))), _mm_set1_ps(1.0f));
    const __m128 odd = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(q, one), one));
    const __m128 t = select(odd, _mm_sub_ps(_mm_set1_ps(1.0f), f), f);
    const __m128 quadrantSign = _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(q, _mm_set1_epi32(2)), 30));
    return _mm_xor_ps(quarterSine(t), _mm_xor_ps(quadrantSign, sign));
}

float cosSse2(float x)
{
    const __m128 a = _mm_mul_ps(_mm_add_ps(absolute(_mm_set1_ps(x)), _mm_set1_ps(kHalfPi)), _mm_set1_ps(kTwoOverPi));
    return _mm_cvtss_f32(quarterSineSse2(a, _mm_setzero_si128(), _mm_setzero_ps()));
}

void sincosSse2(float x, float* sine, float* cosine)
{
    const __m128 v = _mm_set1_ps(x);
    const __m128 a = _mm_mul_ps(absolute(v), _mm_set1_ps(kTwoOverPi));
    // Lane 0 the sine (with x's sign), lane 1 the cosine (one quadrant on).
    const __m128 xSign = _mm_and_ps(v, _mm_castsi128_ps(_mm_setr_epi32(int(kSignBit), 0, 0, 0)));
    const __m128 r = quarterSineSse2(a, _mm_setr_epi32(0, 1, 0, 0), xSign);
    *sine = _mm_cvtss_f32(r);
    *cosine = _mm_cvtss_f32(_mm_shuffle_ps(r, r, _MM_SHUFFLE(1, 1, 1, 1)));
}

} // namespace

float (*cMath::sqrt)(float) = sqrtPlain;
float (*cMath::rsqrt)(float) = rsqrtPlain;
float (*cMath::cos)(float) = cosPlain;
void (*cMath::sincos)(float, float*, float*) = sincosPlain;

// A flag may be set only if the processor has that instruction set. The sse2 block comes second so
// that its cosine and sincos win; sse2 alone leaves both square roots as they were. Clearing a
// flag later does not bring the plain versions back.
void cMath::init(bool sse, bool sse2, bool, bool, bool)
{
    D3DXMatrixIdentity(&matrixIdentity);
    if (sse) {
        sqrt = sqrtSse;
        rsqrt = rsqrtSse;
        cos = cosSse;
        sincos = sincosSse;
    }
    if (sse2) {
        cos = cosSse2;
        sincos = sincosSse2;
    }
}

float cMath::angleNormalize360(float a)
{
    if (a >= 0.0f && a < 360.0f)
        return a;
    // Floor, unlike truncation, also lifts negative angles: -90 gives floor(-0.25) = -1 and so
    // 270.
    return a - std::floor(a * 0.0027777778f) * 360.0f;
}

float cMath::angleNormalize180(float a)
{
    const float n = angleNormalize360(a);
    // 180 itself stays positive, while 270 becomes -90.
    return n > 180.0f ? n - 360.0f : n;
}

float cMath::radNormalize(float x)
{
    if (x >= 0.0f && x <= kTwoPi)
        return x;
    const float r = std::fmod(x, kTwoPi);
    // fmod keeps the sign of x, so a negative remainder needs one more turn: -1 gives about 5.283.
    return r < 0.0f ? r + kTwoPi : r;
}

float cMath::rad2range0_piDiv2(float x)
{
    if (x >= 0.0f && x <= kHalfPi)
        return x;
    // Angles outside the range are squeezed, not wrapped: 3.0 gives 0.75 although 1.5 stays 1.5,
    // so the result does not rise steadily with x.
    return std::fmod(std::fabs(x), kTwoPi) * 0.25f;
}

bool cMath::radNormalized_IsIn(float x, float a, float b, bool forward)
{
    const float start = forward ? a : b;
    const float end = forward ? b : a;
    // The range passes through zero: from 5 to 1, both 5.5 and 0.5 are inside and 3 is not. x, a
    // and b must already be normalised.
    if (start > end)
        return (x >= start && x <= kTwoPi) || (x >= 0.0f && x <= end);
    return x >= start && x <= end;
}

float cMath::getAngle(float x, float y)
{
    if (x != 0.0f)
        return std::atan2(y, x) * 57.29578f;
    // Straight down gives 270, whereas the atan2 branch returns -180 to 180. The zero vector also
    // gives 270.
    return y > 0.0f ? 90.0f : 270.0f;
}

float cMath::atan2(float y, float x)
{
    return std::atan2(y, x);
}

float cMath::sin(float x)
{
    return std::sin(x);
}

float cMath::tan(float x)
{
    return std::tan(x);
}

float cMath::isin(float x)
{
    return std::asin(x);
}

float cMath::icos(float x)
{
    return std::acos(x);
}

float cMath::itan(float x)
{
    return std::atan(x);
}

float cMath::abs(const float& x)
{
    return std::bit_cast<float>(std::bit_cast<uint32_t>(x) & ~kSignBit);
}

double cMath::abs(const double& x)
{
    return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & ~(uint64_t(1) << 63));
}

float cMath::fraction(float x)
{
    // Truncates towards zero, so -1.25 gives -0.25. x must fit an int.
    return x - float(_mm_cvtt_ss2si(_mm_set_ss(x)));
}

// Rounds by the current SSE mode, by default to nearest with ties to even: 2.5 gives 2.
void cMath::floatToInt(float x, int* out)
{
    *out = _mm_cvt_ss2si(_mm_set_ss(x));
}

bool cMath::isInteger(float x, float eps)
{
    // With eps 0.01, 2.999 gives 3 on both sides and counts as an integer; 2.5 gives 2 and 3 and
    // does not.
    return std::floor(x + eps) == std::ceil(x - eps);
}

float cMath::saturate(float x)
{
    // NaN fails both comparisons and is returned.
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

float cMath::machine_epsilon()
{
    static const float epsilon = [] {
        // Volatile makes each halving a stored float. In float arithmetic the loop ends at 2^-23,
        // because 1 + 2^-24 rounds back to 1.
        volatile float e = 1.0f;
        while (1.0f + e * 0.5f > 1.0f)
            e = e * 0.5f;
        return float(e);
    }();
    return epsilon;
}

bool cMath::isPowerOfTwo(unsigned n)
{
    // 1 is not accepted as a power of two here.
    return n >= 2 && (n & (n - 1)) == 0;
}

unsigned cMath::nextPowerOfTwo(unsigned n)
{
    if (n < 2)
        return 1;
    // Above 2^31 there is no 32-bit answer; this gives 0 instead of undefined behaviour.
    --n;
    // Copies the top bit into all lower ones. Because n was lowered first, 8 stays 8 (7 + 1),
    // while 9 becomes 8, then 15, then 16.
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}

unsigned cMath::bitsPowerOfTwo(unsigned n)
{
    if (n < 2 || (n & 1) != 0)
        return 0;
    // Counts trailing zeros, which is the exponent only for a true power of two: 8 gives 3, but 12
    // gives 2.
    return unsigned(std::countr_zero(n));
}

void cMath::perpendicular(D3DXVECTOR3* out, D3DXVECTOR3* v)
{
    *out = D3DXVECTOR3(v->y, -v->x, 0.0f);
}

// Turns a onto b for row vectors, about their cross product. Both must have unit length, as the
// dot product is used directly as a cosine.
D3DXMATRIX cMath::buildRotMatrixFromNormals(const D3DXVECTOR3* a, const D3DXVECTOR3* b)
{
    // In double: near equal or opposite normals the cross product cancels and
    // acos is ill-conditioned. Rounding can still push the dot product past 1,
    // where acos gives NaN.
    const double ax = a->x, ay = a->y, az = a->z, bx = b->x, by = b->y, bz = b->z;
    D3DXVECTOR3 axis(float(ay * bz - az * by), float(az * bx - ax * bz), float(ax * by - ay * bx));
    D3DXVec3Normalize(&axis, &axis);
    const double dot = std::clamp(ax * bx + ay * by + az * bz, -1.0, 1.0);
    const float angle = float(std::acos(dot));
    D3DXMATRIX m;
    // Normalising a zero cross product leaves zero, so parallel normals have no axis; the sign of
    // dot then separates equal from opposite.
    const bool noAxis = axis == D3DXVECTOR3(0, 0, 0);
    if (std::fabs(angle) < 1e-12 || (noAxis && dot > 0.0))
        return *D3DXMatrixIdentity(&m);
    if (std::fabs(angle - 3.1415927f) < 1e-12 || noAxis) {
        // Opposite normals: the identity would leave a where b is wanted, so
        // turn half way round an axis across a.
        const D3DXVECTOR3 helper = std::fabs(a->x) < 0.9f ? D3DXVECTOR3(1, 0, 0) : D3DXVECTOR3(0, 1, 0);
        // The helper must not be parallel to a, or this cross product would vanish too; an a close
        // to the x axis therefore takes y.
        D3DXVec3Cross(&axis, a, &helper);
        return *D3DXMatrixRotationAxis(&m, &axis, 3.1415927f);
    }
    return *D3DXMatrixRotationAxis(&m, &axis, angle);
}

void cMath::rotate2D(D3DXVECTOR3& v, float degrees)
{
    // A vector of the same length pointing in the turned direction.
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    const float t = (getAngle(v.x, v.y) + angleNormalize180(degrees)) * 0.017453292f;
    // cos goes through the pointer init may have exchanged, sin through the standard library. z is
    // left alone, and a zero vector stays zero because length is 0.
    v.x = length * cos(t);
    v.y = length * sin(t);
}

namespace {

// Bit of the quadrant in which q lies seen from p; ties count as below or left.
unsigned quadrantBit(const D3DXVECTOR2& p, const D3DXVECTOR2& q)
{
    if (p.y >= q.y)
        return p.x >= q.x ? 1u : 2u;
    return p.x >= q.x ? 4u : 8u;
}

// Drops every point that has neighbours in all four quadrants. Visited points
// leave the work list as (0, 0) and count on through the kept list only.
std::vector<D3DXVECTOR2> unsurroundedPoints(const std::vector<D3DXVECTOR2>& points)
{
    // A point with others in all four quadrants lies within their hull and cannot widen a
    // rectangle. Survivors keep their input order, which minAreaRect relies on, but need not all
    // be hull corners.
    std::vector<D3DXVECTOR2> work = points, kept;
    const D3DXVECTOR2 visited(0.0f, 0.0f);
    for (size_t i = 0; i < work.size(); ++i) {
        const D3DXVECTOR2 p = work[i];
        unsigned mask = 0;
        for (size_t k = 0; k < kept.size() && mask != 15; ++k)
            mask |= quadrantBit(p, kept[k]);
        for (size_t j = 0; j < work.size() && mask != 15; ++j)
            if (j != i && work[j] != visited)
                mask |= quadrantBit(p, work[j]);
        if (mask != 15)
            kept.push_back(p);
        work[i] = visited;
    }
    return kept;
}

} // namespace

// Tries a rectangle along each line from one kept point to the next and keeps the smallest, so the
// points should come in order round the outline. Without two distinct kept points it returns
// FLT_MAX and leaves centre and axes unset. axes needs room for two vectors.
float cMath::minAreaRect(const std::vector<D3DXVECTOR2>& points, D3DXVECTOR2& centre, D3DXVECTOR2* axes)
{
    const std::vector<D3DXVECTOR2> kept = unsurroundedPoints(points);
    float best = FLT_MAX;
    for (size_t cur = 0; cur < kept.size(); ++cur) {
        const D3DXVECTOR2 origin = kept[cur == 0 ? kept.size() - 1 : cur - 1];
        const D3DXVECTOR2 d = kept[cur] - origin;
        if (d.x == 0.0f && d.y == 0.0f)
            continue;
        const D3DXVECTOR2 u = d / std::sqrt(d.x * d.x + d.y * d.y);
        const D3DXVECTOR2 w(-u.y, u.x);
        // Zero is a valid start, since origin is itself a kept point and measures 0 on both axes.
        float minA = 0, maxA = 0, minB = 0, maxB = 0;
        for (const D3DXVECTOR2& k : kept) {
            const D3DXVECTOR2 r = k - origin;
            const float a = r.x * u.x + r.y * u.y, b = r.x * w.x + r.y * w.y;
            minA = std::min(minA, a);
            maxA = std::max(maxA, a);
            minB = std::min(minB, b);
            maxB = std::max(maxB, b);
        }
        const float area = (maxB - minB) * (maxA - minA);
        if (area < best) {
            best = area;
            // For corners (0,0), (4,0), (4,2), (0,2) the first edge starts at (0,2) with u =
            // (0,-1) and w = (1,0); the ranges 0 to 2 and 0 to 4 give centre (2,1).
            centre = origin + (u * (maxA + minA) + w * (maxB + minB)) * 0.5f;
            // The axes are half edges pointing against u and w: here (0,1) and (-2,0). Points on
            // one line give area 0 and one zero axis.
            axes[0] = u * (minA - maxA) * 0.5f;
            axes[1] = w * (minB - maxB) * 0.5f;
        }
    }
    return best;
}

} // namespace Kel
