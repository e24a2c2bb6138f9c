#include "perlin.h"

#include "MemMgr.h"

#include <cmath>

namespace Kel {

namespace {

const unsigned char kPermutation[256] = {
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

} // namespace

Perlin::Perm::Perm()
{
    for (int i = 0; i < 256; ++i)
        v[i] = v[i + 256] = kPermutation[i];
}

float Perlin::noise(float x, float y, float z)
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
