#include "s3tc.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>

#include <emmintrin.h>

namespace Kel {

namespace {

template <unsigned Bits>
constexpr std::array<unsigned char, 1u << Bits> expandTable()
{
    std::array<unsigned char, 1u << Bits> table{};
    for (unsigned i = 0; i < table.size(); ++i)
        table[i] = static_cast<unsigned char>(i * 255 / ((1u << Bits) - 1));
    return table;
}

constexpr auto kExpand5 = expandTable<5>();
constexpr auto kExpand6 = expandTable<6>();

inline int absolute(int v)
{
    return v < 0 ? -v : v;
}

struct sBlock
{
    uint32_t pixel[16];
};

sBlock loadBlock(const unsigned char* pixels, unsigned pitch)
{
    sBlock block;
    for (unsigned y = 0; y < 4; ++y)
        memcpy(block.pixel + 4 * y, pixels + size_t(y) * pitch, 16);
    return block;
}

inline uint8_t alphaOf(uint32_t pixel)
{
    return uint8_t(pixel >> 24);
}

void writeColorBlock(unsigned char* block, unsigned color0, unsigned color1, uint32_t indices)
{
    block[0] = uint8_t(color0);
    block[1] = uint8_t(color0 >> 8);
    block[2] = uint8_t(color1);
    block[3] = uint8_t(color1 >> 8);
    for (unsigned i = 0; i < 4; ++i)
        block[4 + i] = uint8_t(indices >> (8 * i));
}

void writeAlphaBlock(unsigned char* block, unsigned alpha0, unsigned alpha1, uint64_t indices)
{
    block[0] = uint8_t(alpha0);
    block[1] = uint8_t(alpha1);
    for (unsigned i = 0; i < 6; ++i)
        block[2 + i] = uint8_t(indices >> (8 * i));
}

// The eight values an alpha pair decodes to, by index.
void alphaPalette(unsigned a0, unsigned a1, unsigned palette[8])
{
    palette[0] = a0;
    palette[1] = a1;
    if (a0 > a1) {
        for (unsigned i = 1; i < 7; ++i)
            palette[1 + i] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (unsigned i = 1; i < 5; ++i)
            palette[1 + i] = ((5 - i) * a0 + i * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
}

uint32_t explicitAlpha(unsigned char* block, const uint32_t* pixel)
{
    uint32_t error = 0;
    for (unsigned y = 0; y < 4; ++y) {
        unsigned word = 0;
        for (unsigned x = 0; x < 4; ++x) {
            const unsigned alpha = alphaOf(pixel[4 * y + x]);
            word |= (alpha >> 4) << (4 * x);
            error += unsigned(absolute(int(alpha) - int(17 * (alpha >> 4))));
        }
        block[2 * y] = uint8_t(word);
        block[2 * y + 1] = uint8_t(word >> 8);
    }
    return error;
}

// The searches run on the 16 pixels of a block at once, one byte lane per
// pixel. Every error they compare is a full sum, so cutting a sum short once
// it cannot win, as the plain search does, changes no result: each search
// still takes the first candidate with the smallest error.

inline __m128i allLanes()
{
    return _mm_set1_epi8(-1);
}

inline __m128i splat(int v)
{
    return _mm_set1_epi8(char(v));
}

inline __m128i absDiff(__m128i a, __m128i b)
{
    return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
}

inline unsigned sumBytes(__m128i v)
{
    const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
    return unsigned(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
}

inline int minByte(__m128i v)
{
    v = _mm_min_epu8(v, _mm_srli_si128(v, 8));
    v = _mm_min_epu8(v, _mm_srli_si128(v, 4));
    v = _mm_min_epu8(v, _mm_srli_si128(v, 2));
    v = _mm_min_epu8(v, _mm_srli_si128(v, 1));
    return _mm_cvtsi128_si32(v) & 255;
}

inline int maxByte(__m128i v)
{
    v = _mm_max_epu8(v, _mm_srli_si128(v, 8));
    v = _mm_max_epu8(v, _mm_srli_si128(v, 4));
    v = _mm_max_epu8(v, _mm_srli_si128(v, 2));
    v = _mm_max_epu8(v, _mm_srli_si128(v, 1));
    return _mm_cvtsi128_si32(v) & 255;
}

// Bit i of a byte moved to bit 2i.
constexpr std::array<uint16_t, 256> kSpread = [] {
    std::array<uint16_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned bit = 0; bit < 8; ++bit)
            table[v] |= uint16_t(((v >> bit) & 1) << (2 * bit));
    return table;
}();

// Byte lanes holding 0-3 to the 32-bit word of 2-bit indices.
inline uint32_t packIndices(__m128i index)
{
    const unsigned low = unsigned(_mm_movemask_epi8(_mm_slli_epi16(index, 7)));
    const unsigned high = unsigned(_mm_movemask_epi8(_mm_slli_epi16(index, 6)));
    const uint32_t spreadLow = kSpread[low & 255] | uint32_t(kSpread[low >> 8]) << 16;
    const uint32_t spreadHigh = kSpread[high & 255] | uint32_t(kSpread[high >> 8]) << 16;
    return spreadLow | spreadHigh << 1;
}

inline __m128i packBytes(__m128i a, __m128i b, __m128i c, __m128i d)
{
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}

template <int Shift, int Mask>
inline __m128i field(const __m128i (&row)[4])
{
    const __m128i m = _mm_set1_epi32(Mask);
    return packBytes(_mm_and_si128(_mm_srli_epi32(row[0], Shift), m), _mm_and_si128(_mm_srli_epi32(row[1], Shift), m),
                     _mm_and_si128(_mm_srli_epi32(row[2], Shift), m), _mm_and_si128(_mm_srli_epi32(row[3], Shift), m));
}

// A block's pixels: quantised channels by truncation (red and blue 0-31,
// green 0-63), alpha, and each pixel's 5:6:5 value.
struct sPixels
{
    __m128i channel[3];
    __m128i alpha;
    uint32_t pixel[16];
    unsigned value[16];
};

sPixels loadPixels(const unsigned char* pixels, unsigned pitch)
{
    sPixels p;
    __m128i row[4];
    for (unsigned y = 0; y < 4; ++y) {
        row[y] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + size_t(y) * pitch));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p.pixel + 4 * y), row[y]);
    }
    p.channel[0] = field<19, 31>(row);
    p.channel[1] = field<10, 63>(row);
    p.channel[2] = field<3, 31>(row);
    p.alpha = field<24, 255>(row);
    for (unsigned i = 0; i < 16; ++i)
        p.value[i] = (p.pixel[i] >> 8 & 0xF800) | (p.pixel[i] >> 5 & 0x07E0) | (p.pixel[i] >> 3 & 0x001F);
    return p;
}

// How many distinct 5:6:5 values the used pixels hold (3 meaning three or
// more), and the first two in raster order.
struct sDistinct
{
    int number = 0;
    unsigned first = 0, second = 0;
};

sDistinct countDistinct(const sPixels& p, unsigned used)
{
    sDistinct d;
    for (unsigned i = 0; i < 16; ++i) {
        if (!(used >> i & 1))
            continue;
        const unsigned v = p.value[i];
        if (d.number == 0) {
            d.first = v;
            d.number = 1;
        } else if (v != d.first) {
            if (d.number == 1) {
                d.second = v;
                d.number = 2;
            } else if (v != d.second) {
                d.number = 3;
                break;
            }
        }
    }
    return d;
}

// The per-channel pair refined over six candidate pairs on the four-point
// palette a, (2a + b) / 3, (a + 2b) / 3, b.
template <bool Masked>
void findbest(__m128i x, __m128i use, int& low, int& high, int largest)
{
    if (high - low < 2)
        return;
    int candidate[4];
    if (high - low == 2) {
        const int first = low >= largest - 3 ? largest - 3 : low;
        for (int i = 0; i < 4; ++i)
            candidate[i] = first + i;
    } else {
        candidate[0] = low;
        candidate[1] = low + 1;
        candidate[2] = high - 1;
        candidate[3] = high;
    }
    __m128i toCandidate[4];
    for (int i = 0; i < 4; ++i)
        toCandidate[i] = absDiff(x, splat(candidate[i]));
    static constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    unsigned best = UINT_MAX;
    int bestLow = low, bestHigh = high;
    for (const auto& pair : kPairs) {
        const int a = candidate[pair[0]], b = candidate[pair[1]];
        const __m128i ends = _mm_min_epu8(toCandidate[pair[0]], toCandidate[pair[1]]);
        const __m128i thirds = _mm_min_epu8(absDiff(x, splat((2 * a + b) / 3)), absDiff(x, splat((a + 2 * b) / 3)));
        const __m128i d = _mm_min_epu8(ends, thirds);
        const unsigned error = sumBytes(Masked ? _mm_and_si128(d, use) : d);
        if (error < best) {
            best = error;
            bestLow = a;
            bestHigh = b;
            if (!error)
                break;
        }
    }
    low = bestLow;
    high = bestHigh;
}

struct sEndpoints
{
    int a[3], b[3];
    unsigned aValue() const { return unsigned(a[0] << 11 | a[1] << 5 | a[2]); }
    unsigned bValue() const { return unsigned(b[0] << 11 | b[1] << 5 | b[2]); }
};

// Which of the 64 combinations have A <= B, by which channels have low below
// high (bit c): A and B differ first in the first such channel whose choice
// takes one endpoint high and the other low.
constexpr std::array<uint64_t, 8> kOrdered = [] {
    std::array<uint64_t, 8> table{};
    for (unsigned spread = 0; spread < 8; ++spread)
        for (unsigned k = 0; k < 64; ++k) {
            bool ordered = true;
            for (unsigned c = 0; c < 3; ++c) {
                const unsigned choice = k >> (2 * c) & 3;
                if (!(spread >> c & 1) || choice == 0 || choice == 3)
                    continue;
                ordered = choice == 2;
                break;
            }
            if (ordered)
                table[spread] |= uint64_t(1) << k;
        }
    return table;
}();

// Sixteen byte sums of four vectors as four 16-bit values in the low half.
inline __m128i sumFour(__m128i a, __m128i b, __m128i c, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i t = _mm_sad_epu8(a, zero);
    t = _mm_or_si128(t, _mm_slli_epi64(_mm_sad_epu8(b, zero), 16));
    t = _mm_or_si128(t, _mm_slli_epi64(_mm_sad_epu8(c, zero), 32));
    t = _mm_or_si128(t, _mm_slli_epi64(_mm_sad_epu8(d, zero), 48));
    return _mm_add_epi16(t, _mm_srli_si128(t, 8));
}

// Distances of every pixel to the palette points a combination can make, per
// channel: kinds 0 low, 1 high, 2 and 3 the points between. A channel whose
// endpoints are equal (choice 0 or 3) adds the same distance to every point;
// only the channels whose endpoints differ take part in the nearest-point
// minimum, and that minimum depends only on which of them run the same way.
template <unsigned Points>
struct sCombinationErrors
{
    __m128i constant[3][2];   // low, high
    __m128i one[3];           // one varying channel
    __m128i two[3][2];        // channel pair (rg, rb, gb), same way or not
    __m128i three[2][2];      // green same as red?, blue same as red?

    sCombinationErrors(const __m128i (&distance)[3][4])
    {
        // By the orientation where A is high: points A, B, then between.
        static constexpr uint8_t kFour[4] = {1, 0, 3, 2};
        static constexpr uint8_t kThree[4] = {1, 0, 2, 2};
        const uint8_t* forward = Points == 4 ? kFour : kThree;
        static constexpr uint8_t kFourBack[4] = {0, 1, 2, 3};
        static constexpr uint8_t kThreeBack[4] = {0, 1, 2, 2};
        const uint8_t* backward = Points == 4 ? kFourBack : kThreeBack;
        for (int c = 0; c < 3; ++c) {
            constant[c][0] = distance[c][0];
            constant[c][1] = distance[c][1];
            __m128i m = _mm_min_epu8(distance[c][0], distance[c][1]);
            m = _mm_min_epu8(m, distance[c][2]);
            if (Points == 4)
                m = _mm_min_epu8(m, distance[c][3]);
            one[c] = m;
        }
        static constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        __m128i redGreen[2][Points];
        for (int p = 0; p < 3; ++p)
            for (int same = 0; same < 2; ++same) {
                const uint8_t* second = same ? forward : backward;
                __m128i m = _mm_setzero_si128();
                for (unsigned j = 0; j < Points; ++j) {
                    const __m128i s = _mm_add_epi8(distance[kPairs[p][0]][forward[j]], distance[kPairs[p][1]][second[j]]);
                    if (p == 0)
                        redGreen[same][j] = s;
                    m = j ? _mm_min_epu8(m, s) : s;
                }
                two[p][same] = m;
            }
        for (int greenSame = 0; greenSame < 2; ++greenSame)
            for (int blueSame = 0; blueSame < 2; ++blueSame) {
                const uint8_t* blue = blueSame ? forward : backward;
                __m128i m = _mm_setzero_si128();
                for (unsigned j = 0; j < Points; ++j) {
                    const __m128i s = _mm_add_epi8(redGreen[greenSame][j], distance[2][blue[j]]);
                    m = j ? _mm_min_epu8(m, s) : s;
                }
                three[greenSame][blueSame] = m;
            }
    }

    // The per-pixel error of combination K.
    template <unsigned K>
    __m128i at() const
    {
        constexpr unsigned v[3] = {K & 3, K >> 2 & 3, K >> 4 & 3};
        constexpr bool varies[3] = {v[0] == 1 || v[0] == 2, v[1] == 1 || v[1] == 2, v[2] == 1 || v[2] == 2};
        constexpr int count = int(varies[0]) + int(varies[1]) + int(varies[2]);
        __m128i d;
        if constexpr (count == 0) {
            d = constant[0][v[0] == 3];
        } else if constexpr (count == 1) {
            d = one[varies[0] ? 0 : varies[1] ? 1 : 2];
        } else if constexpr (count == 2) {
            constexpr int first = varies[0] ? 0 : 1, second = varies[2] ? 2 : 1;
            constexpr int pair = first == 0 ? (second == 1 ? 0 : 1) : 2;
            d = two[pair][v[first] == v[second]];
        } else {
            d = three[v[1] == v[0]][v[2] == v[0]];
        }
        if constexpr (count > 0 && !varies[0])
            d = _mm_add_epi8(d, constant[0][v[0] == 3]);
        if constexpr (!varies[1])
            d = _mm_add_epi8(d, constant[1][v[1] == 3]);
        if constexpr (!varies[2])
            d = _mm_add_epi8(d, constant[2][v[2] == 3]);
        return d;
    }

    // Errors of combinations 8g to 8g + 7, as 16-bit lanes.
    template <unsigned G, bool Masked>
    __m128i group(__m128i use) const
    {
        const auto e = [&](auto d) { return Masked ? _mm_and_si128(d, use) : d; };
        const __m128i low = sumFour(e(at<8 * G>()), e(at<8 * G + 1>()), e(at<8 * G + 2>()), e(at<8 * G + 3>()));
        const __m128i high = sumFour(e(at<8 * G + 4>()), e(at<8 * G + 5>()), e(at<8 * G + 6>()), e(at<8 * G + 7>()));
        return _mm_unpacklo_epi64(low, high);
    }
};

// The first ordered combination with the smallest error.
template <unsigned Points, bool Masked>
unsigned bestCombination(const sCombinationErrors<Points>& errors, __m128i use, uint64_t ordered, unsigned& error)
{
    const __m128i groups[8] = {errors.template group<0, Masked>(use), errors.template group<1, Masked>(use),
                               errors.template group<2, Masked>(use), errors.template group<3, Masked>(use),
                               errors.template group<4, Masked>(use), errors.template group<5, Masked>(use),
                               errors.template group<6, Masked>(use), errors.template group<7, Masked>(use)};
    const __m128i bit = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
    const __m128i unordered = _mm_set1_epi16(0x7FFF);
    __m128i masked[8];
    __m128i smallest = unordered;
    for (unsigned g = 0; g < 8; ++g) {
        const __m128i lanes = _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(short(ordered >> (8 * g) & 255)), bit), bit);
        masked[g] = _mm_or_si128(_mm_and_si128(lanes, groups[g]), _mm_andnot_si128(lanes, unordered));
        smallest = _mm_min_epi16(smallest, masked[g]);
    }
    smallest = _mm_min_epi16(smallest, _mm_shuffle_epi32(smallest, _MM_SHUFFLE(1, 0, 3, 2)));
    smallest = _mm_min_epi16(smallest, _mm_shuffle_epi32(smallest, _MM_SHUFFLE(2, 3, 0, 1)));
    smallest = _mm_min_epi16(smallest, _mm_shufflelo_epi16(smallest, _MM_SHUFFLE(2, 3, 0, 1)));
    smallest = _mm_shuffle_epi32(_mm_shufflelo_epi16(smallest, 0), 0);
    error = unsigned(_mm_cvtsi128_si32(smallest) & 0xFFFF);
    for (unsigned g = 0; g < 8; ++g) {
        const unsigned hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(masked[g], smallest)));
        if (hits)
            return 8 * g + unsigned(__builtin_ctz(hits)) / 2;
    }
    return 0;
}

// Channel pairs from the used pixels' smallest and largest values, refined,
// then the 64 combinations with A <= B, the first with the smallest error
// winning.
template <unsigned Points, bool Masked>
unsigned searchEndpoints(const sPixels& p, __m128i use, sEndpoints& best)
{
    static_assert(Points == 3 || Points == 4);
    int low[3], high[3];
    const int largest[3] = {31, 63, 31};
    unsigned spread = 0;
    for (int c = 0; c < 3; ++c) {
        low[c] = minByte(Masked ? _mm_or_si128(p.channel[c], _mm_andnot_si128(use, allLanes())) : p.channel[c]);
        high[c] = maxByte(Masked ? _mm_and_si128(p.channel[c], use) : p.channel[c]);
        findbest<Masked>(p.channel[c], use, low[c], high[c], largest[c]);
        spread |= unsigned(low[c] < high[c]) << c;
    }
    __m128i distance[3][4];
    for (int c = 0; c < 3; ++c) {
        const int l = low[c], h = high[c];
        distance[c][0] = absDiff(p.channel[c], splat(l));
        distance[c][1] = absDiff(p.channel[c], splat(h));
        if (Points == 4) {
            distance[c][2] = absDiff(p.channel[c], splat((2 * l + h) / 3));
            distance[c][3] = absDiff(p.channel[c], splat((l + 2 * h) / 3));
        } else {
            distance[c][2] = absDiff(p.channel[c], splat((l + h) >> 1));
            distance[c][3] = distance[c][2];
        }
    }
    const sCombinationErrors<Points> errors(distance);
    unsigned error;
    const unsigned k = bestCombination<Points, Masked>(errors, use, kOrdered[spread], error);
    best.a[0] = k & 1 ? high[0] : low[0];
    best.b[0] = k & 2 ? high[0] : low[0];
    best.a[1] = k & 4 ? high[1] : low[1];
    best.b[1] = k & 8 ? high[1] : low[1];
    best.a[2] = k & 16 ? high[2] : low[2];
    best.b[2] = k & 32 ? high[2] : low[2];
    return error;
}

// Each used pixel takes the nearest palette point, ties to the lower index;
// the others take index 3.
uint32_t nearestIndices(const sPixels& p, const int (*palette)[3], unsigned points, __m128i use)
{
    __m128i best = _mm_setzero_si128(), index = _mm_setzero_si128();
    for (unsigned i = 0; i < points; ++i) {
        __m128i d = absDiff(p.channel[0], splat(palette[i][0]));
        d = _mm_add_epi8(d, absDiff(p.channel[1], splat(palette[i][1])));
        d = _mm_add_epi8(d, absDiff(p.channel[2], splat(palette[i][2])));
        if (i == 0) {
            best = d;
            continue;
        }
        // Distances stay below 128, so the signed compare is exact.
        const __m128i nearer = _mm_cmpgt_epi8(best, d);
        index = _mm_or_si128(_mm_andnot_si128(nearer, index), _mm_and_si128(nearer, splat(int(i))));
        best = _mm_min_epu8(best, d);
    }
    index = _mm_or_si128(_mm_and_si128(use, index), _mm_andnot_si128(use, splat(3)));
    return packIndices(index);
}

inline int third(int near, int far)
{
    return (2 * near + far) / 3;
}


unsigned findcolor4x4(unsigned char* block, const sPixels& p)
{
    const sDistinct distinct = countDistinct(p, 0xFFFF);
    if (distinct.number == 1) {
        if (distinct.first == 0)
            writeColorBlock(block, 0xFFFF, 0, 0x55555555u);
        else
            writeColorBlock(block, distinct.first, 0, 0);
        return 0;
    }
    if (distinct.number == 2) {
        const unsigned greater = distinct.first > distinct.second ? distinct.first : distinct.second;
        const unsigned smaller = distinct.first > distinct.second ? distinct.second : distinct.first;
        uint32_t indices = 0;
        for (unsigned i = 0; i < 16; ++i)
            indices |= unsigned(p.value[i] == smaller) << (2 * i);
        writeColorBlock(block, greater, smaller, indices);
        return 0;
    }
    sEndpoints e;
    const unsigned error = searchEndpoints<4, false>(p, allLanes(), e);
    const int palette[4][3] = {{e.b[0], e.b[1], e.b[2]},
                               {e.a[0], e.a[1], e.a[2]},
                               {third(e.b[0], e.a[0]), third(e.b[1], e.a[1]), third(e.b[2], e.a[2])},
                               {third(e.a[0], e.b[0]), third(e.a[1], e.b[1]), third(e.a[2], e.b[2])}};
    writeColorBlock(block, e.bValue(), e.aValue(), nearestIndices(p, palette, 4, allLanes()));
    return error;
}

unsigned findcolor4x4a(unsigned char* block, const sPixels& p)
{
    // Opaque pixels have the alpha's top bit set.
    const __m128i opaque = _mm_cmplt_epi8(p.alpha, _mm_setzero_si128());
    const unsigned opaqueBits = unsigned(_mm_movemask_epi8(opaque));
    if (opaqueBits == 0xFFFF)
        return findcolor4x4(block, p);
    // 255 - alpha over opaque pixels, alpha over the others.
    const unsigned alphaSum = sumBytes(_mm_xor_si128(p.alpha, opaque));
    const sDistinct distinct = countDistinct(p, opaqueBits);
    uint32_t indices = 0;
    if (distinct.number <= 1) {
        const unsigned c = distinct.number ? distinct.first : 0;
        for (unsigned i = 0; i < 16; ++i)
            indices |= (opaqueBits >> i & 1 ? (c ? 1u : 0u) : 3u) << (2 * i);
        writeColorBlock(block, 0, c ? c : 0xFFFF, indices);
        return alphaSum;
    }
    if (distinct.number == 2) {
        const unsigned greater = distinct.first > distinct.second ? distinct.first : distinct.second;
        const unsigned smaller = distinct.first > distinct.second ? distinct.second : distinct.first;
        for (unsigned i = 0; i < 16; ++i)
            indices |= (opaqueBits >> i & 1 ? unsigned(p.value[i] == greater) : 3u) << (2 * i);
        writeColorBlock(block, smaller, greater, indices);
        return alphaSum;
    }
    sEndpoints e;
    const unsigned error = searchEndpoints<3, true>(p, opaque, e);
    const int palette[3][3] = {{e.a[0], e.a[1], e.a[2]},
                               {e.b[0], e.b[1], e.b[2]},
                               {(e.a[0] + e.b[0]) >> 1, (e.a[1] + e.b[1]) >> 1, (e.a[2] + e.b[2]) >> 1}};
    writeColorBlock(block, e.aValue(), e.bValue(), nearestIndices(p, palette, 3, opaque));
    return alphaSum + error;
}

template <int... Shift>
__m128i repeatedLanes(__m128i v, std::integer_sequence<int, Shift...>)
{
    __m128i repeated = _mm_setzero_si128();
    ((repeated = _mm_or_si128(repeated, _mm_and_si128(_mm_cmpeq_epi8(v, _mm_slli_si128(v, Shift + 1)),
                                                       _mm_slli_si128(allLanes(), Shift + 1)))),
     ...);
    return repeated;
}

// Error of an alpha palette: each distinct value once, its distance to the
// nearest point.
inline unsigned alphaError(__m128i alpha, __m128i distinct, const int* points, unsigned count, __m128i extra)
{
    __m128i d = extra;
    for (unsigned i = 0; i < count; ++i)
        d = _mm_min_epu8(d, absDiff(alpha, splat(points[i])));
    return sumBytes(_mm_and_si128(d, distinct));
}

// Row u + 2, column k: the distance from lo + u to the nearest of the points
// lo + (i * 4k) / Steps, i = 0 .. Steps, that is to the interpolated points
// of the alpha pair (lo, lo + 4k) with lo moved to 0. A row holds every width
// of one value, so one pass over a block's values sums the errors of all the
// pairs that share lo; the searches never look further below lo than 2.
template <int Steps>
struct sAlphaRows
{
    static constexpr int kWidths = 64;
    alignas(16) std::array<std::array<uint8_t, kWidths>, 258> distance{};

    constexpr sAlphaRows()
    {
        for (int k = 1; k < kWidths; ++k) {
            const int w = 4 * k;
            for (int u = -2; u < 256; ++u) {
                int best = u < 0 ? -u : u - w;
                for (int i = 0; i <= Steps && u >= 0 && u <= w; ++i) {
                    const int d = u - (i * w) / Steps;
                    const int a = d < 0 ? -d : d;
                    best = i == 0 || a < best ? a : best;
                }
                distance[size_t(u + 2)][size_t(k)] = uint8_t(best);
            }
        }
    }
};

constexpr sAlphaRows<7> kEightValues;
constexpr sAlphaRows<5> kSixValues;

// A block's distinct alpha values as a search sums them. The six-value
// palette holds 0 and 255, so there 0 and 255 cost nothing and 1 costs 1
// unless lo is 1 (its search starts at lo 1): they are counted apart, and
// every listed value lies at or above lo - 1.
template <bool SixValues>
struct sAlphaValues
{
    int x[16];
    int number = 0;
    bool one = false;

    sAlphaValues(const int* distinct, int count)
    {
        for (int v = 0; v < count; ++v) {
            const int value = distinct[v];
            if (SixValues && (value == 0 || value == 255))
                continue;
            if (SixValues && value == 1)
                one = true;
            else
                x[number++] = value;
        }
    }

    __m128i row(int v, int u, int chunk) const
    {
        const auto& rows = SixValues ? kSixValues.distance : kEightValues.distance;
        const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(rows[size_t(u + 2)].data() + 16 * chunk));
        return SixValues ? _mm_min_epu8(d, splat(x[v] < 255 - x[v] ? x[v] : 255 - x[v])) : d;
    }

    int apart(int lo) const { return one && lo != 1 ? 1 : 0; }
};

// The exact errors of one chunk of pairs (lo, lo + 4k), k = 16 * chunk ..
// 16 * chunk + 15, as 16-bit sums (low and high eight k).
template <bool SixValues>
void chunkErrors(const sAlphaValues<SixValues>& values, int lo, int chunk, __m128i& low, __m128i& high)
{
    const __m128i zero = _mm_setzero_si128();
    low = _mm_set1_epi16(short(values.apart(lo)));
    high = low;
    for (int v = 0; v < values.number; ++v) {
        const __m128i d = values.row(v, values.x[v] - lo, chunk);
        low = _mm_add_epi16(low, _mm_unpacklo_epi8(d, zero));
        high = _mm_add_epi16(high, _mm_unpackhi_epi8(d, zero));
    }
}

// The smallest of sixteen 16-bit sums below 0x8000 and the first lane holding it.
inline unsigned firstSmallest(__m128i low, __m128i high, unsigned& lane)
{
    __m128i m = _mm_min_epi16(low, high);
    m = _mm_min_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2)));
    m = _mm_min_epi16(m, _mm_shuffle_epi32(m, _MM_SHUFFLE(2, 3, 0, 1)));
    m = _mm_min_epi16(m, _mm_shufflelo_epi16(m, _MM_SHUFFLE(2, 3, 0, 1)));
    const unsigned smallest = unsigned(_mm_cvtsi128_si32(m) & 0xFFFF);
    const __m128i all = _mm_shuffle_epi32(_mm_shufflelo_epi16(m, 0), 0);
    const unsigned hits =
        unsigned(_mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(low, all), _mm_cmpeq_epi16(high, all))));
    lane = unsigned(__builtin_ctz(hits));
    return smallest;
}

// Lanes of a chunk outside k = 1 .. lastK, as bytes.
inline __m128i outsideLanes(int chunk, int lastK)
{
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_or_si128(_mm_cmplt_epi8(lanes, splat(1 - 16 * chunk)), _mm_cmpgt_epi8(lanes, splat(lastK - 16 * chunk)));
}

// The same lanes out of the running in 16-bit sums: those stay below
// 16 * 255, so 0x7FFF never wins.
inline void excludeOutside(__m128i outside, __m128i& low, __m128i& high)
{
    const __m128i never = _mm_set1_epi16(0x7FFF);
    const __m128i outLow = _mm_unpacklo_epi8(outside, outside), outHigh = _mm_unpackhi_epi8(outside, outside);
    low = _mm_or_si128(_mm_andnot_si128(outLow, low), _mm_and_si128(outLow, never));
    high = _mm_or_si128(_mm_andnot_si128(outHigh, high), _mm_and_si128(outHigh, never));
}

struct sAlphaChoice
{
    unsigned best = UINT_MAX;
    unsigned alpha0 = 0, alpha1 = 0;
    bool tried = false;
};

// lo around the bottom value, hi from lo + 4 in steps of 4 up to and
// including the first value above the top, skipping those above 255; false
// when a pair hit 0. The first pair in that order with the smallest error
// wins. The sums first run in saturating bytes, all three lo at once: a
// chunk whose smallest byte is below 255 has it exact, and one saturated
// throughout can only win while the best so far is above 255.
template <bool SixValues>
bool searchAlphaPairs(int bottom, int top, const int* distinct, int number, sAlphaChoice& choice)
{
    const sAlphaValues<SixValues> values(distinct, number);
    const int first = bottom > 0 ? bottom - 1 : 0, last = bottom + 1 < 255 ? bottom + 1 : 255;
    int lastK[3];
    for (int j = 0; j < 3; ++j) {
        const int lo = first + j, endK = (top - lo) / 4 + 1, fitK = (255 - lo) / 4;
        lastK[j] = endK < fitK ? endK : fitK;
    }
    const int chunks = lastK[0] < 1 ? 0 : lastK[0] / 16 + 1;
    __m128i sums[3][4];
    for (int chunk = 0; chunk < chunks; ++chunk) {
        __m128i s0 = splat(values.apart(first)), s1 = splat(values.apart(first + 1)), s2 = splat(values.apart(first + 2));
        for (int v = 0; v < values.number; ++v) {
            const int u = values.x[v] - first;
            s0 = _mm_adds_epu8(s0, values.row(v, u, chunk));
            s1 = _mm_adds_epu8(s1, values.row(v, u - 1, chunk));
            s2 = _mm_adds_epu8(s2, values.row(v, u - 2, chunk));
        }
        sums[0][chunk] = s0;
        sums[1][chunk] = s1;
        sums[2][chunk] = s2;
    }
    for (int lo = first; lo <= last; ++lo) {
        const int j = lo - first;
        if (lastK[j] < 1)
            continue;
        choice.tried = true;
        for (int chunk = 0; 16 * chunk <= lastK[j]; ++chunk) {
            const __m128i outside = outsideLanes(chunk, lastK[j]);
            const __m128i s = _mm_or_si128(sums[j][chunk], outside);
            unsigned error = unsigned(minByte(s)), lane;
            if (error < 255) {
                lane = unsigned(__builtin_ctz(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(s, splat(int(error)))))));
            } else if (choice.best <= 255) {
                continue;
            } else {
                __m128i low, high;
                chunkErrors(values, lo, chunk, low, high);
                excludeOutside(outside, low, high);
                error = firstSmallest(low, high, lane);
            }
            if (error < choice.best) {
                const int k = 16 * chunk + int(lane);
                choice.best = error;
                choice.alpha0 = unsigned(SixValues ? lo : lo + 4 * k);
                choice.alpha1 = unsigned(SixValues ? lo + 4 * k : lo);
                if (!error)
                    return false;
            }
        }
    }
    return true;
}

// Bit i of a byte moved to bit 3i.
constexpr std::array<uint32_t, 256> kSpreadThree = [] {
    std::array<uint32_t, 256> table{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned bit = 0; bit < 8; ++bit)
            table[v] |= ((v >> bit) & 1u) << (3 * bit);
    return table;
}();

// Each pixel takes the nearest value of the pair's palette, ties going to
// the lower value and then to the lower index: the points are tried in that
// order and only a strictly nearer one replaces the choice.
uint64_t alphaIndices(__m128i alpha, unsigned alpha0, unsigned alpha1)
{
    unsigned palette[8];
    alphaPalette(alpha0, alpha1, palette);
    // The palette runs one way between its ends; of equal values only the
    // lowest index can be chosen.
    static constexpr unsigned kEightOrder[8] = {1, 7, 6, 5, 4, 3, 2, 0};
    static constexpr unsigned kSixOrder[8] = {6, 0, 2, 3, 4, 5, 1, 7};
    const unsigned* ascending = alpha0 > alpha1 ? kEightOrder : kSixOrder;
    unsigned order[8];
    unsigned points = 0;
    for (unsigned n = 0; n < 8; ++n) {
        const unsigned i = ascending[n];
        if (points && palette[order[points - 1]] == palette[i]) {
            if (i < order[points - 1])
                order[points - 1] = i;
        } else {
            order[points++] = i;
        }
    }
    __m128i bestDistance = absDiff(alpha, splat(int(palette[order[0]])));
    __m128i index = splat(int(order[0]));
    for (unsigned n = 1; n < points; ++n) {
        const __m128i d = absDiff(alpha, splat(int(palette[order[n]])));
        const __m128i keep = _mm_cmpeq_epi8(_mm_subs_epu8(bestDistance, d), _mm_setzero_si128());
        index = _mm_or_si128(_mm_and_si128(keep, index), _mm_andnot_si128(keep, splat(int(order[n]))));
        bestDistance = _mm_min_epu8(bestDistance, d);
    }
    const unsigned planes[3] = {unsigned(_mm_movemask_epi8(_mm_slli_epi16(index, 7))),
                                unsigned(_mm_movemask_epi8(_mm_slli_epi16(index, 6))),
                                unsigned(_mm_movemask_epi8(_mm_slli_epi16(index, 5)))};
    uint64_t indices = 0;
    for (unsigned b = 0; b < 3; ++b)
        indices |= (uint64_t(kSpreadThree[planes[b] & 255]) | uint64_t(kSpreadThree[planes[b] >> 8]) << 24) << b;
    return indices;
}

unsigned findalpha4x4(unsigned char* block, const sPixels& p)
{
    alignas(16) uint8_t values[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(values), p.alpha);
    const __m128i distinctLanes = _mm_andnot_si128(repeatedLanes(p.alpha, std::make_integer_sequence<int, 15>()), allLanes());
    const unsigned distinctBits = unsigned(_mm_movemask_epi8(distinctLanes));
    const int number = __builtin_popcount(distinctBits);
    if (number == 1) {
        writeAlphaBlock(block, values[0], 0, 0);
        return 0;
    }
    if (number == 2) {
        const int first = values[0];
        const int second = values[__builtin_ctz(distinctBits & ~1u)];
        uint64_t indices = 0;
        for (unsigned i = 0; i < 16; ++i)
            if (absolute(values[i] - second) < absolute(values[i] - first))
                indices |= uint64_t(1) << (3 * i);
        writeAlphaBlock(block, unsigned(first), unsigned(second), indices);
        return 0;
    }
    const int smallest = minByte(p.alpha), largest = maxByte(p.alpha);
    // Without values from 2 or up to 253 these come out 255 and 0, which
    // fail the test for the six-value search as well.
    const __m128i zero = _mm_setzero_si128();
    const int smallestFrom2 = minByte(_mm_or_si128(p.alpha, _mm_cmpeq_epi8(_mm_subs_epu8(p.alpha, splat(1)), zero)));
    const int largestTo253 = maxByte(_mm_and_si128(p.alpha, _mm_cmpeq_epi8(_mm_subs_epu8(p.alpha, splat(253)), zero)));

    int distinct[16];
    int listed = 0;
    for (unsigned bits = distinctBits; bits; bits &= bits - 1)
        distinct[listed++] = values[__builtin_ctz(bits)];
    sAlphaChoice choice;
    bool going = searchAlphaPairs<false>(smallest, largest, distinct, number, choice);
    // Near the top no pair fits below 256: take the top value as hi, one pair at a time.
    if (going && !choice.tried) {
        const int first = smallest > 0 ? smallest - 1 : 0, last = smallest + 1 < 255 ? smallest + 1 : 254;
        for (int lo = first; lo <= last && going; ++lo) {
            int points[8] = {lo, 255};
            for (int i = 1; i < 7; ++i)
                points[1 + i] = ((7 - i) * lo + i * 255) / 7;
            const unsigned error = alphaError(p.alpha, distinctLanes, points, 8, allLanes());
            if (error < choice.best) {
                choice.best = error;
                choice.alpha0 = 255;
                choice.alpha1 = unsigned(lo);
            }
            going = error != 0;
        }
    }
    if (going && smallestFrom2 < largestTo253)
        searchAlphaPairs<true>(smallestFrom2, largestTo253, distinct, number, choice);

    writeAlphaBlock(block, choice.alpha0, choice.alpha1, alphaIndices(p.alpha, choice.alpha0, choice.alpha1));
    return choice.best;
}
inline uint32_t expand(unsigned color)
{
    return uint32_t(kExpand5[color >> 11 & 31]) << 16 | uint32_t(kExpand6[color >> 5 & 63]) << 8 |
           kExpand5[color & 31];
}

inline uint32_t channelMix(uint32_t a, uint32_t b, unsigned wa, unsigned wb, unsigned divisor)
{
    uint32_t out = 0;
    for (unsigned shift = 0; shift < 24; shift += 8)
        out |= (((a >> shift & 255) * wa + (b >> shift & 255) * wb) / divisor) << shift;
    return out;
}

// Only DXT1 has a three-colour mode, with index 3 transparent black. Under a
// separate alpha half the colours are always four, whatever their order, as
// every other reader of these blocks decodes them.
template <bool OwnAlpha>
void colorPalette(const unsigned char* block, uint32_t palette[4])
{
    const unsigned c0 = unsigned(block[0] | block[1] << 8), c1 = unsigned(block[2] | block[3] << 8);
    const uint32_t e0 = expand(c0), e1 = expand(c1);
    const uint32_t opaque = OwnAlpha ? 0xFF000000u : 0;
    palette[0] = e0 | opaque;
    palette[1] = e1 | opaque;
    if (c0 > c1 || !OwnAlpha) {
        palette[2] = channelMix(e0, e1, 2, 1, 3) | opaque;
        palette[3] = channelMix(e0, e1, 1, 2, 3) | opaque;
    } else {
        palette[2] = channelMix(e0, e1, 1, 1, 2) | opaque;
        palette[3] = 0;
    }
}

inline uint32_t colorIndices(const unsigned char* block)
{
    return uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
}

enum class eAlphaHalf { None, Explicit, Interpolated };

template <eAlphaHalf Alpha>
void decode(unsigned* destination, const unsigned short* source, unsigned width, unsigned height)
{
    if (height < 4)
        return;
    const unsigned char* block = reinterpret_cast<const unsigned char*>(source);
    for (unsigned by = 0; by < height / 4; ++by)
        for (unsigned bx = 0; bx < width / 4; ++bx) {
            uint32_t alpha[16];
            const unsigned char* colorHalf = block;
            if (Alpha == eAlphaHalf::Explicit) {
                for (unsigned i = 0; i < 16; ++i)
                    alpha[i] = uint32_t((block[i / 2] >> (4 * (i & 1))) & 15) * 17;
                colorHalf += 8;
            } else if (Alpha == eAlphaHalf::Interpolated) {
                unsigned palette[8];
                alphaPalette(block[0], block[1], palette);
                uint64_t bits = 0;
                for (unsigned i = 0; i < 6; ++i)
                    bits |= uint64_t(block[2 + i]) << (8 * i);
                for (unsigned i = 0; i < 16; ++i)
                    alpha[i] = palette[bits >> (3 * i) & 7];
                colorHalf += 8;
            }
            uint32_t palette[4];
            colorPalette<Alpha == eAlphaHalf::None>(colorHalf, palette);
            const uint32_t indices = colorIndices(colorHalf);
            for (unsigned i = 0; i < 16; ++i) {
                uint32_t pixel = palette[indices >> (2 * i) & 3];
                if (Alpha != eAlphaHalf::None)
                    pixel |= alpha[i] << 24;
                destination[size_t(by * 4 + i / 4) * width + bx * 4 + i % 4] = pixel;
            }
            block += Alpha == eAlphaHalf::None ? 8 : 16;
        }
}

bool fitsDXT1(unsigned pitch, unsigned width, unsigned height)
{
    return pitch % 4 == 0 && width % 4 == 0 && height % 4 == 0 && height >= 4;
}

// Calls encode(block out, first pixel) for every block in order and sums
// what it returns.
template <typename Encode>
unsigned forEachBlock(unsigned short* destination, unsigned blockBytes, const unsigned* source, unsigned pitch,
                      unsigned width, unsigned height, Encode encode)
{
    unsigned char* out = reinterpret_cast<unsigned char*>(destination);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(source);
    unsigned error = 0;
    for (unsigned by = 0; by < height / 4; ++by)
        for (unsigned bx = 0; bx < width / 4; ++bx, out += blockBytes)
            error += encode(out, in + size_t(by) * 4 * pitch + size_t(bx) * 16);
    return error;
}

} // namespace

const char* cS3TC::getS3TC_name(eS3TC format)
{
    switch (format) {
    case S3TC_DXT1:
        return "S3TC RGB555 (DXT1)";
    case S3TC_DXT1A:
        return "S3TC RGBA5551 (DXT1 with alpha)";
    case S3TC_DXT2OR3:
        return "S3TC RGBA8888, mapped alpha (DXT2/3)";
    case S3TC_DXT4OR5:
        return "S3TC RGBA8888, interpolated alpha (DXT4/5)";
    }
    return "cS3TC::getS3TC_name() Unknown S3TC-format";
}

unsigned cS3TC::to_S3TC1(unsigned short* destination, const unsigned* source, unsigned pitch, unsigned width,
                         unsigned height)
{
    if (!fitsDXT1(pitch, width, height))
        return 0;
    return forEachBlock(destination, 8, source, pitch, width, height,
                        [pitch](unsigned char* out, const unsigned char* in) { return findcolor4x4(out, loadPixels(in, pitch)); });
}

unsigned cS3TC::to_S3TC1a(unsigned short* destination, const unsigned* source, unsigned pitch, unsigned width,
                          unsigned height)
{
    if (!fitsDXT1(pitch, width, height))
        return 0;
    return forEachBlock(destination, 8, source, pitch, width, height,
                        [pitch](unsigned char* out, const unsigned char* in) { return findcolor4x4a(out, loadPixels(in, pitch)); });
}

unsigned cS3TC::to_S3TC2or3(unsigned short* destination, const unsigned* source, unsigned pitch, unsigned width,
                            unsigned height)
{
    if (height < 4)
        return 0;
    return forEachBlock(destination, 16, source, pitch, width, height,
                        [pitch](unsigned char* out, const unsigned char* in) {
                            const sPixels p = loadPixels(in, pitch);
                            return explicitAlpha(out, p.pixel) + findcolor4x4(out + 8, p);
                        });
}

unsigned cS3TC::to_S3TC4or5(unsigned short* destination, const unsigned* source, unsigned pitch, unsigned width,
                            unsigned height)
{
    if (height < 4)
        return 0;
    return forEachBlock(destination, 16, source, pitch, width, height,
                        [pitch](unsigned char* out, const unsigned char* in) {
                            const sPixels p = loadPixels(in, pitch);
                            return findalpha4x4(out, p) + findcolor4x4(out + 8, p);
                        });
}

unsigned cS3TC::to_S3TC2or3vs4or5(unsigned short* destination, const unsigned* source, unsigned pitch,
                                  unsigned width, unsigned height, unsigned* choice)
{
    unsigned made = 2;
    unsigned result = 0;
    if (height >= 4) {
        const auto explicitHalf = [pitch](unsigned char* out, const unsigned char* in) {
            return explicitAlpha(out, loadBlock(in, pitch).pixel);
        };
        unsigned explicitError = 0;
        const unsigned colorError = forEachBlock(destination, 16, source, pitch, width, height,
                                                 [pitch, &explicitError](unsigned char* out, const unsigned char* in) {
                                                     const sPixels p = loadPixels(in, pitch);
                                                     explicitError += explicitAlpha(out, p.pixel);
                                                     return findcolor4x4(out + 8, p);
                                                 });
        result = colorError;
        if (explicitError) {
            const unsigned interpolatedError = forEachBlock(
                destination, 16, source, pitch, width, height,
                [pitch](unsigned char* out, const unsigned char* in) { return findalpha4x4(out, loadPixels(in, pitch)); });
            if (interpolatedError > explicitError) {
                forEachBlock(destination, 16, source, pitch, width, height, explicitHalf);
                result = explicitError + colorError;
            } else {
                made = 4;
                result = interpolatedError + colorError;
            }
        }
    }
    if (choice)
        *choice = made;
    return result;
}

void cS3TC::from_S3TC1(unsigned* destination, const unsigned short* source, unsigned width, unsigned height)
{
    decode<eAlphaHalf::None>(destination, source, width, height);
}

void cS3TC::from_S3TC2or3(unsigned* destination, const unsigned short* source, unsigned width, unsigned height)
{
    decode<eAlphaHalf::Explicit>(destination, source, width, height);
}

void cS3TC::from_S3TC4or5(unsigned* destination, const unsigned short* source, unsigned width, unsigned height)
{
    decode<eAlphaHalf::Interpolated>(destination, source, width, height);
}

} // namespace Kel
