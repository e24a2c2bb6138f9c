/*
 * Steps a CRC-32 register over bytes by three routes that give the same result: carry-less
 * multiplication for long runs, eight table lookups per eight bytes, and one lookup per byte.
 * update takes them in that order, each passing its register and the remaining bytes to the next,
 * and the hashing methods here all go through it. The tables are computed at compile time from the
 * polynomial.
 */
#include "crc32.h"

#include <array>
#include <bit>
#include <cstring>

#include <immintrin.h>

namespace Kel {

namespace {

using SliceTables = std::array<std::array<uint32_t, 256>, 8>;

// Slice k advances a byte that still has k more bytes after it, so eight bytes
// are folded into the register with eight independent lookups.
constexpr SliceTables makeSliceTables()
{
    SliceTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        // The register effect of one byte: for i = 128 seven plain shifts reach 1, and the eighth
        // step gives 0xEDB88320.
        t[0][i] = c;
    }
    for (size_t k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr SliceTables kSlices = makeSliceTables();

// The eight-byte step reads words in memory order.
static_assert(std::endian::native == std::endian::little);

} // namespace

// Copied from slice 0, so the bytewise addCrc in the header agrees with update.
const uint32_t cCRC32::CRC32Table[256] = {
#define KEL_CRC_ROW(i) kSlices[0][i], kSlices[0][i + 1], kSlices[0][i + 2], kSlices[0][i + 3]
#define KEL_CRC_ROW16(i) KEL_CRC_ROW(i), KEL_CRC_ROW(i + 4), KEL_CRC_ROW(i + 8), KEL_CRC_ROW(i + 12)
    KEL_CRC_ROW16(0),   KEL_CRC_ROW16(16),  KEL_CRC_ROW16(32),  KEL_CRC_ROW16(48),
    KEL_CRC_ROW16(64),  KEL_CRC_ROW16(80),  KEL_CRC_ROW16(96),  KEL_CRC_ROW16(112),
    KEL_CRC_ROW16(128), KEL_CRC_ROW16(144), KEL_CRC_ROW16(160), KEL_CRC_ROW16(176),
    KEL_CRC_ROW16(192), KEL_CRC_ROW16(208), KEL_CRC_ROW16(224), KEL_CRC_ROW16(240),
#undef KEL_CRC_ROW16
#undef KEL_CRC_ROW
};

namespace {

// Long buffers fold 64 bytes per step with carry-less multiplies and finish
// with a Barrett reduction; the constants are powers of x modulo the
// polynomial, bit-reflected. count is a multiple of 16 and at least 64.
#define KEL_CLMUL __attribute__((target("pclmul,sse2")))

KEL_CLMUL inline __m128i load(const uint8_t* at)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

KEL_CLMUL inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    // Selector 0x00 multiplies the two low halves and 0x11 the two high halves; their sum is x
    // moved ahead to the position of next, where the two can be xored.
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

KEL_CLMUL uint32_t foldClmul(uint32_t reg, const uint8_t* p, size_t count)
{
    const __m128i k1k2 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i poly = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);

    // The running register enters through the first four bytes, just as the table routes xor it
    // into the data.
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i x1 = load(p + 16), x2 = load(p + 32), x3 = load(p + 48);
    p += 64;
    count -= 64;
    // Four lanes advance 64 bytes per pass. With count 160, 96 bytes remain after the first load:
    // one pass here, then two 16-byte folds below.
    for (; count >= 64; p += 64, count -= 64) {
        x0 = fold(x0, k1k2, load(p));
        x1 = fold(x1, k1k2, load(p + 16));
        x2 = fold(x2, k1k2, load(p + 32));
        x3 = fold(x3, k1k2, load(p + 48));
    }
    // The lanes lie 16 bytes apart, so they are merged in memory order with the 16-byte constants.
    x0 = fold(x0, k3k4, x1);
    x0 = fold(x0, k3k4, x2);
    x0 = fold(x0, k3k4, x3);
    for (; count >= 16; p += 16, count -= 16)
        x0 = fold(x0, k3k4, load(p));

    // 128 to 64 bits, then 64 to 32, then the reduction.
    x0 = _mm_xor_si128(_mm_srli_si128(x0, 8), _mm_clmulepi64_si128(k3k4, x0, 0x01));
    x0 = _mm_xor_si128(_mm_srli_si128(x0, 4), _mm_clmulepi64_si128(_mm_and_si128(x0, mask32), k5, 0x00));
    // Barrett step: the low word times the high constant estimates the quotient, and the next line
    // multiplies that by the polynomial. The xor then cancels the low word and leaves the
    // remainder in bits 32 to 63.
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x0, mask32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), poly, 0x00);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(_mm_xor_si128(x0, t), 4)));
}

// Set during static initialisation; a hash taken earlier reads false and uses the tables, with the
// same result.
const bool kHasClmul = __builtin_cpu_supports("pclmul");

} // namespace

uint32_t cCRC32::update(uint32_t reg, const void* bytes, size_t count)
{
    auto* p = static_cast<const uint8_t*>(bytes);
    if (count >= 128 && kHasClmul) {
        // foldClmul needs a multiple of 16: of 203 bytes it takes 192, the eight-byte loop 8 and
        // the last loop 3.
        const size_t folded = count & ~size_t(15);
        reg = foldClmul(reg, p, folded);
        p += folded;
        count -= folded;
    }
    while (count >= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        // The register is 32 bits wide, so it meets only the first four bytes; hi goes in
        // unchanged.
        lo ^= reg;
        // The first byte has seven more behind it and so uses slice 7; the last has none and uses
        // slice 0.
        reg = kSlices[7][lo & 0xFF] ^ kSlices[6][(lo >> 8) & 0xFF] ^ kSlices[5][(lo >> 16) & 0xFF] ^
              kSlices[4][lo >> 24] ^ kSlices[3][hi & 0xFF] ^ kSlices[2][(hi >> 8) & 0xFF] ^
              kSlices[1][(hi >> 16) & 0xFF] ^ kSlices[0][hi >> 24];
        p += 8;
        count -= 8;
    }
    while (count--)
        reg = (reg >> 8) ^ kSlices[0][(reg ^ *p++) & 0xFF];
    return reg;
}

uint32_t cCRC32::add(const void* bytes, size_t count)
{
    // The register carries over, so adding a text in parts gives the same value as adding it at
    // once.
    mRegister = update(mRegister, bytes, count);
    return mRegister;
}

uint32_t cCRC32::addString(const char* text)
{
    // text must not be null here, unlike in the static calcCRC.
    return add(text, std::strlen(text));
}

uint32_t cCRC32::calcCRC(const void* bytes, size_t count) const
{
    return update(0xFFFFFFFFu, bytes, count);
}

uint32_t cCRC32::calcCRC(const char* text)
{
    return text ? update(0xFFFFFFFFu, text, std::strlen(text)) : 0xFFFFFFFFu;
}

} // namespace Kel
