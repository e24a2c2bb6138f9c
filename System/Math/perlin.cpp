#include "perlin.h"

#include "MemMgr.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Kel {

namespace {

constexpr unsigned char kPermutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

// The lattice cell of a coordinate, & 255, and its fraction. A float beyond
// 2^63 is a multiple of 256 already; NaN takes cell 0 rather than an
// undefined conversion.
inline int cell(float& x)
{
    // Below 2^23 a float may hold a fraction: truncate and step down for
    // negatives, the floor exactly and without the library call's checks.
    if (std::fabs(x) < 8388608.0f) {
        const int truncated = int(x);
        const int whole = truncated - (float(truncated) > x);
        // + 0 turns the fraction of -0 into +0, as subtracting the floor -0 does.
        x = (x - float(whole)) + 0.0f;
        return whole & 255;
    }
    const float whole = std::floor(x);
    x -= whole;
    return std::fabs(whole) < 9.0e18f ? int(int64_t(whole) & 255) : 0;
}

// (n + 1) 128 truncated, low eight bits: -1 gives 0, 0 gives 128, 1 wraps to 0.
inline unsigned char toByte(float n)
{
    return static_cast<unsigned char>(int((n + 1.0f) * 128.0f) & 0xFF);
}

// The product of the counts, times the bytes per texel, or 0 on overflow.
size_t fieldBytes(size_t texelBytes, unsigned a, unsigned b, unsigned c = 1)
{
    size_t size = texelBytes;
    if (__builtin_mul_overflow(size, size_t(a), &size) || __builtin_mul_overflow(size, size_t(b), &size) ||
        __builtin_mul_overflow(size, size_t(c), &size))
        return 0;
    return size;
}

template <typename Texel>
Texel* allocateField(size_t texelBytes, unsigned w, unsigned h, unsigned d = 1)
{
    const size_t size = fieldBytes(texelBytes, w, h, d);
    if (size == 0 && w != 0 && h != 0 && d != 0)
        return nullptr;
    return static_cast<Texel*>(MemMgr::std_alloc(size, 0));
}

// Reaches the gradient and blend helpers for the path that takes every point.
struct Scalar : Perlin
{
    // Out of line, so the common path pays nothing for it.
    [[gnu::noinline]] static float noise(float x, float y, float z);
};

#if defined(__SSE2__)
// The permutation twice as bytes, and after it the byte offset of the
// gradient its value picks (& 15) in the gradient lanes: the tables of the
// vector path, half a kilobyte each.
struct Tables
{
    unsigned char perm[512];
    unsigned char gradient[512];
};

constexpr Tables makeTables()
{
    Tables t{};
    for (int i = 0; i < 512; ++i) {
        t.perm[i] = kPermutation[i & 255];
        t.gradient[i] = (kPermutation[i & 255] & 15) * sizeof(__m128);
    }
    return t;
}

constexpr Tables kTables = makeTables();

struct alignas(16) Lanes
{
    uint32_t bits[4];

    __m128 v() const { return _mm_load_ps(reinterpret_cast<const float*>(bits)); }
};

constexpr uint32_t kSignBit = 0x80000000u;

// Gradient h as lanes over (x, y, z, unused): the two axes it adds kept and
// their signs flipped as grad() flips them, the other lanes -0, which leaves
// any sum of the lanes exactly u + v, signs of zero included.
struct GradientLanes
{
    Lanes mask[16], sign[16];
};

constexpr GradientLanes makeGradientLanes()
{
    GradientLanes g{};
    for (unsigned h = 0; h < 16; ++h) {
        const unsigned u = h < 8 ? 0 : 1;
        const unsigned v = h < 4 ? 1 : (h == 12 || h == 14 ? 0 : 2);
        for (unsigned lane = 0; lane < 4; ++lane) {
            const bool used = lane == u || lane == v;
            g.mask[h].bits[lane] = used ? 0xFFFFFFFFu : 0;
            g.sign[h].bits[lane] = used ? 0 : kSignBit;
        }
        g.sign[h].bits[u] = (h & 1) ? kSignBit : 0;
        g.sign[h].bits[v] = (h & 2) ? kSignBit : 0;
    }
    return g;
}

constexpr GradientLanes kGradientLanes = makeGradientLanes();

constexpr uint32_t kOne = 0x3F800000u;
// Corner i + 2 j + 4 k sits at (i, j, k) from the cell's origin.
constexpr Lanes kCorner[8] = {{{0, 0, 0, 0}},    {{kOne, 0, 0, 0}},    {{0, kOne, 0, 0}},    {{kOne, kOne, 0, 0}},
                              {{0, 0, kOne, 0}}, {{kOne, 0, kOne, 0}}, {{0, kOne, kOne, 0}}, {{kOne, kOne, kOne, 0}}};
constexpr Lanes kAbs = {{0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu}};

// Lane i of the result: the four lanes of ti summed, (x + z) + (y + w).
inline __m128 sumLanes(__m128 t0, __m128 t1, __m128 t2, __m128 t3)
{
    const __m128 s01 = _mm_add_ps(_mm_unpacklo_ps(t0, t1), _mm_unpackhi_ps(t0, t1));
    const __m128 s23 = _mm_add_ps(_mm_unpacklo_ps(t2, t3), _mm_unpackhi_ps(t2, t3));
    return _mm_add_ps(_mm_movelh_ps(s01, s23), _mm_movehl_ps(s23, s01));
}
#endif

} // namespace

Perlin::Perm::Perm()
{
    for (int i = 0; i < 256; ++i)
        v[i] = v[i + 256] = kPermutation[i];
}

// Any point, cells beyond 2^23 and NaN included.
float Scalar::noise(float x, float y, float z)
{
    const int X = cell(x), Y = cell(y), Z = cell(z);
    const float u = curve(x), v = curve(y), w = curve(z);
    const int A = p[X] + Y, AA = p[A] + Z, AB = p[A + 1] + Z;
    const int B = p[X + 1] + Y, BA = p[B] + Z, BB = p[B + 1] + Z;
    return lerp(w,
                lerp(v, lerp(u, grad(p[AA], x, y, z), grad(p[BA], x - 1, y, z)),
                     lerp(u, grad(p[AB], x, y - 1, z), grad(p[BB], x - 1, y - 1, z))),
                lerp(v, lerp(u, grad(p[AA + 1], x, y, z - 1), grad(p[BA + 1], x - 1, y, z - 1)),
                     lerp(u, grad(p[AB + 1], x, y - 1, z - 1), grad(p[BB + 1], x - 1, y - 1, z - 1))));
}

#if defined(__SSE2__)
float Perlin::noise(float x, float y, float z)
{
    // The fourth lane takes part in nothing: z there builds the vector in three moves.
    const __m128 point = _mm_setr_ps(x, y, z, z);
    const __m128 inRange = _mm_cmplt_ps(_mm_and_ps(point, kAbs.v()), _mm_set1_ps(8388608.0f));
    if ((_mm_movemask_ps(inRange) & 7) != 7)
        return Scalar::noise(x, y, z);
    // The floor as cell() takes it, three coordinates at once.
    const __m128i truncated = _mm_cvttps_epi32(point);
    const __m128 truncatedFloat = _mm_cvtepi32_ps(truncated);
    const __m128 above = _mm_cmpgt_ps(truncatedFloat, point);
    const __m128i whole = _mm_add_epi32(truncated, _mm_castps_si128(above));
    const __m128 wholeFloat = _mm_sub_ps(truncatedFloat, _mm_and_ps(above, _mm_set1_ps(1.0f)));
    const __m128 fraction = _mm_add_ps(_mm_sub_ps(point, wholeFloat), _mm_setzero_ps());
    // t t t (t (t 6 - 15) + 10) in the scalar order.
    const __m128 t = fraction;
    const __m128 fade = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(t, t), t),
                                   _mm_add_ps(_mm_mul_ps(t, _mm_sub_ps(_mm_mul_ps(t, _mm_set1_ps(6.0f)), _mm_set1_ps(15.0f))),
                                              _mm_set1_ps(10.0f)));

    alignas(16) int32_t cells[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(cells), _mm_and_si128(whole, _mm_set1_epi32(255)));
    const unsigned X = unsigned(cells[0]), Y = unsigned(cells[1]), Z = unsigned(cells[2]);
    const unsigned A = kTables.perm[X] + Y, AA = kTables.perm[A] + Z, AB = kTables.perm[A + 1] + Z;
    const unsigned B = kTables.perm[X + 1] + Y, BA = kTables.perm[B] + Z, BB = kTables.perm[B + 1] + Z;

    // Corner (i, j, k) sees the point at fraction - (i, j, k), each lane as x - 1 or x - 0 exactly.
    const auto corner = [&](unsigned hashAt, const __m128& offset) {
        const size_t at = kTables.gradient[hashAt];
        const __m128 d = _mm_sub_ps(fraction, offset);
        const auto lanes = [at](const Lanes* table) {
            return _mm_load_ps(reinterpret_cast<const float*>(reinterpret_cast<const char*>(table) + at));
        };
        return _mm_xor_ps(_mm_and_ps(d, lanes(kGradientLanes.mask)), lanes(kGradientLanes.sign));
    };
    // Lanes: the corners (0,0,0) (0,1,0) (0,0,1) (0,1,1), then the same with x + 1.
    const __m128 low = sumLanes(corner(AA, kCorner[0].v()), corner(AB, kCorner[2].v()), corner(AA + 1, kCorner[4].v()),
                                corner(AB + 1, kCorner[6].v()));
    const __m128 high = sumLanes(corner(BA, kCorner[1].v()), corner(BB, kCorner[3].v()), corner(BA + 1, kCorner[5].v()),
                                 corner(BB + 1, kCorner[7].v()));
    const __m128 u = _mm_shuffle_ps(fade, fade, 0x00), v = _mm_shuffle_ps(fade, fade, 0x55),
                 w = _mm_shuffle_ps(fade, fade, 0xAA);
    // lerp(t, a, b) = a + (b - a) t lane by lane, as the scalar nesting does it.
    const auto lerp4 = [](__m128 s, __m128 a, __m128 b) { return _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), s)); };
    const __m128 alongX = lerp4(u, low, high);                                   // (y0 z0, y1 z0, y0 z1, y1 z1)
    const __m128 alongY = lerp4(v, _mm_shuffle_ps(alongX, alongX, 0x08),         // (y0 z0, y0 z1)
                                _mm_shuffle_ps(alongX, alongX, 0x0D));           // (y1 z0, y1 z1)
    const __m128 alongZ = lerp4(w, alongY, _mm_shuffle_ps(alongY, alongY, 0x01));
    return _mm_cvtss_f32(alongZ);
}
#else
float Perlin::noise(float x, float y, float z)
{
    return Scalar::noise(x, y, z);
}
#endif

float Perlin::noise(float x, float y)
{
    const int X = cell(x), Y = cell(y);
    const float u = curve(x), v = curve(y);
    const int A = p[X] + Y, B = p[X + 1] + Y;
    return lerp(v, lerp(u, grad(p[p[A]], x, y), grad(p[p[B]], x - 1, y)),
                lerp(u, grad(p[p[A + 1]], x, y - 1), grad(p[p[B + 1]], x - 1, y - 1)));
}

unsigned char* Perlin::createField(unsigned w, unsigned h, unsigned freq)
{
    unsigned char* field = allocateField<unsigned char>(1, w, h);
    if (!field)
        return nullptr;
    const float s = float(double(freq) / std::sqrt(double(w) * double(h)));
    for (unsigned i = 0; i < w; ++i)
        for (unsigned j = 0; j < h; ++j)
            field[size_t(i) * h + j] = toByte(noise(float(i) * s, float(j) * s));
    return field;
}

unsigned char (*Perlin::createFieldWithOctave123(unsigned w, unsigned h, unsigned freq))[4]
{
    auto* field = allocateField<unsigned char[4]>(4, w, h);
    if (!field)
        return nullptr;
    const float inverse = float(1.0 / std::sqrt(double(w) * double(h)));
    for (unsigned k = 0; k < 4; ++k) {
        const float s = float(freq) * float(1u << k) * inverse;
        for (unsigned i = 0; i < w; ++i)
            for (unsigned j = 0; j < h; ++j)
                field[size_t(i) * h + j][k] = toByte(noise(float(i) * s, float(j) * s));
    }
    return field;
}

unsigned char (*Perlin::createFieldWithOctave123(unsigned w, unsigned h, unsigned d, unsigned freq))[4]
{
    auto* field = allocateField<unsigned char[4]>(4, w, h, d);
    if (!field)
        return nullptr;
    const float inverse = float(1.0 / std::sqrt(std::sqrt(double(w) * double(h)) * double(d)));
    for (unsigned k = 0; k < 4; ++k) {
        const float s = float(freq) * float(1u << k) * inverse;
        for (unsigned i = 0; i < w; ++i)
            for (unsigned j = 0; j < h; ++j)
                for (unsigned m = 0; m < d; ++m)
                    field[(size_t(i) * h + j) * d + m][k] =
                        toByte(noise(float(i) * s, float(j) * s, float(m) * s));
    }
    return field;
}

} // namespace Kel
