/*
 * Turns a byte stream into an MD5 digest, one 64-byte block at a time. update counts the bits fed,
 * tops up the partial block left by the previous call, hashes further whole blocks straight from
 * the caller's memory and buffers the 0 to 63 bytes that remain. final sends the padding and the
 * length through that same update, so the message ends on a block boundary before the state is
 * written out. The low word of the bit count is also the only record of how full the buffer is, so
 * init must precede the first update of a message.
 */
#include "md5.h"

#include <bit>
#include <cstring>

namespace Kel {

namespace {

inline uint32_t loadLittle(const unsigned char* p)
{
    // Copying through memcpy lets p have any alignment, which matters because update passes on
    // pointers into caller data at arbitrary offsets.
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}

// The four rounds. The message word and constant are added first and each
// round function is written so that the fewest operations wait on b, the
// value the previous step has just produced.
template <int S>
inline void stepF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t)
{
    a += x + t;
    // Takes the bit of c where b has a 1 and the bit of d where b has a 0: b = 1100, c = 1010 and
    // d = 0101 give 1001.
    a += ((c ^ d) & b) ^ d;
    a = std::rotl(a, S) + b;
}

template <int S>
inline void stepG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t)
{
    a += x + t;
    // c & ~d and b & d can't share a set bit, so adding them one after the other equals adding
    // their OR.
    a += c & ~d;
    a += b & d;
    a = std::rotl(a, S) + b;
}

template <int S>
inline void stepH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t)
{
    a += x + t;
    a += (c ^ d) ^ b;
    a = std::rotl(a, S) + b;
}

template <int S>
inline void stepI(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t)
{
    a += x + t;
    a += c ^ (b | ~d);
    a = std::rotl(a, S) + b;
}

// One 0x80 byte and then zeros; 64 bytes are enough because final asks for between 1 and 64.
const unsigned char kPadding[64] = {0x80};

// Writes each word low byte first on any host, so 0x67452301 becomes 01 23 45 67. len counts bytes
// and must be a multiple of 4, since whole words are written.
void MD5Encode(unsigned char* out, const uint32_t* in, unsigned len)
{
    for (unsigned i = 0, j = 0; j < len; ++i, j += 4) {
        out[j] = static_cast<unsigned char>(in[i]);
        out[j + 1] = static_cast<unsigned char>(in[i] >> 8);
        out[j + 2] = static_cast<unsigned char>(in[i] >> 16);
        out[j + 3] = static_cast<unsigned char>(in[i] >> 24);
    }
}

void MD5Decode(uint32_t* out, const unsigned char* in, unsigned len)
{
    for (unsigned i = 0, j = 0; j < len; ++i, j += 4)
        out[i] = loadLittle(in + j);
}

// Digests `blocks` consecutive 64-byte blocks.
void MD5Transform(uint32_t state[4], const unsigned char* block, size_t blocks)
{
    uint32_t a0 = state[0], b0 = state[1], c0 = state[2], d0 = state[3];
    for (; blocks; --blocks, block += 64) {
        uint32_t x[16];
        MD5Decode(x, block, 64);
        uint32_t a = a0, b = b0, c = c0, d = d0;

        // Each step overwrites its first argument, and the rotated argument order makes that fresh
        // value the b of the next step. Counting from 0, step i of the four rounds reads word i,
        // 5i + 1, 3i + 5 and 7i, modulo 16.
        stepF<7>(a, b, c, d, x[0], 0xD76AA478u);
        stepF<12>(d, a, b, c, x[1], 0xE8C7B756u);
        stepF<17>(c, d, a, b, x[2], 0x242070DBu);
        stepF<22>(b, c, d, a, x[3], 0xC1BDCEEEu);
        stepF<7>(a, b, c, d, x[4], 0xF57C0FAFu);
        stepF<12>(d, a, b, c, x[5], 0x4787C62Au);
        stepF<17>(c, d, a, b, x[6], 0xA8304613u);
        stepF<22>(b, c, d, a, x[7], 0xFD469501u);
        stepF<7>(a, b, c, d, x[8], 0x698098D8u);
        stepF<12>(d, a, b, c, x[9], 0x8B44F7AFu);
        stepF<17>(c, d, a, b, x[10], 0xFFFF5BB1u);
        stepF<22>(b, c, d, a, x[11], 0x895CD7BEu);
        stepF<7>(a, b, c, d, x[12], 0x6B901122u);
        stepF<12>(d, a, b, c, x[13], 0xFD987193u);
        stepF<17>(c, d, a, b, x[14], 0xA679438Eu);
        stepF<22>(b, c, d, a, x[15], 0x49B40821u);

        stepG<5>(a, b, c, d, x[1], 0xF61E2562u);
        stepG<9>(d, a, b, c, x[6], 0xC040B340u);
        stepG<14>(c, d, a, b, x[11], 0x265E5A51u);
        stepG<20>(b, c, d, a, x[0], 0xE9B6C7AAu);
        stepG<5>(a, b, c, d, x[5], 0xD62F105Du);
        stepG<9>(d, a, b, c, x[10], 0x02441453u);
        stepG<14>(c, d, a, b, x[15], 0xD8A1E681u);
        stepG<20>(b, c, d, a, x[4], 0xE7D3FBC8u);
        stepG<5>(a, b, c, d, x[9], 0x21E1CDE6u);
        stepG<9>(d, a, b, c, x[14], 0xC33707D6u);
        stepG<14>(c, d, a, b, x[3], 0xF4D50D87u);
        stepG<20>(b, c, d, a, x[8], 0x455A14EDu);
        stepG<5>(a, b, c, d, x[13], 0xA9E3E905u);
        stepG<9>(d, a, b, c, x[2], 0xFCEFA3F8u);
        stepG<14>(c, d, a, b, x[7], 0x676F02D9u);
        stepG<20>(b, c, d, a, x[12], 0x8D2A4C8Au);

        stepH<4>(a, b, c, d, x[5], 0xFFFA3942u);
        stepH<11>(d, a, b, c, x[8], 0x8771F681u);
        stepH<16>(c, d, a, b, x[11], 0x6D9D6122u);
        stepH<23>(b, c, d, a, x[14], 0xFDE5380Cu);
        stepH<4>(a, b, c, d, x[1], 0xA4BEEA44u);
        stepH<11>(d, a, b, c, x[4], 0x4BDECFA9u);
        stepH<16>(c, d, a, b, x[7], 0xF6BB4B60u);
        stepH<23>(b, c, d, a, x[10], 0xBEBFBC70u);
        stepH<4>(a, b, c, d, x[13], 0x289B7EC6u);
        stepH<11>(d, a, b, c, x[0], 0xEAA127FAu);
        stepH<16>(c, d, a, b, x[3], 0xD4EF3085u);
        stepH<23>(b, c, d, a, x[6], 0x04881D05u);
        stepH<4>(a, b, c, d, x[9], 0xD9D4D039u);
        stepH<11>(d, a, b, c, x[12], 0xE6DB99E5u);
        stepH<16>(c, d, a, b, x[15], 0x1FA27CF8u);
        stepH<23>(b, c, d, a, x[2], 0xC4AC5665u);

        stepI<6>(a, b, c, d, x[0], 0xF4292244u);
        stepI<10>(d, a, b, c, x[7], 0x432AFF97u);
        stepI<15>(c, d, a, b, x[14], 0xAB9423A7u);
        stepI<21>(b, c, d, a, x[5], 0xFC93A039u);
        stepI<6>(a, b, c, d, x[12], 0x655B59C3u);
        stepI<10>(d, a, b, c, x[3], 0x8F0CCC92u);
        stepI<15>(c, d, a, b, x[10], 0xFFEFF47Du);
        stepI<21>(b, c, d, a, x[1], 0x85845DD1u);
        stepI<6>(a, b, c, d, x[8], 0x6FA87E4Fu);
        stepI<10>(d, a, b, c, x[15], 0xFE2CE6E0u);
        stepI<15>(c, d, a, b, x[6], 0xA3014314u);
        stepI<21>(b, c, d, a, x[13], 0x4E0811A1u);
        stepI<6>(a, b, c, d, x[4], 0xF7537E82u);
        stepI<10>(d, a, b, c, x[11], 0xBD3AF235u);
        stepI<15>(c, d, a, b, x[2], 0x2AD7D2BBu);
        stepI<21>(b, c, d, a, x[9], 0xEB86D391u);

        // Adding the values the block started from chains it to the blocks before it. With blocks
        // at 0 the loop is skipped and the state is stored back unchanged, which update relies on
        // when fewer than 64 bytes follow the topped-up block.
        a0 += a;
        b0 += b;
        c0 += c;
        d0 += d;
    }
    state[0] = a0;
    state[1] = b0;
    state[2] = c0;
    state[3] = d0;
}

} // namespace

cMD5::~cMD5()
{
    unsigned char scratch[16];
    final(scratch);
}

void cMD5::init()
{
    mState[0] = 0x67452301u;
    mState[1] = 0xEFCDAB89u;
    mState[2] = 0x98BADCFEu;
    mState[3] = 0x10325476u;
    mCount[0] = mCount[1] = 0;
}

void cMD5::update(const unsigned char* data, unsigned len)
{
    unsigned index = (mCount[0] >> 3) & 0x3F;
    // The shift drops the top three bits of len; len >> 29 puts them into the high word below. A
    // low word smaller than the amount just added has wrapped and carries: 0xFFFFFFF8 plus 16
    // gives 8.
    const uint32_t bits = uint32_t(len) << 3;
    mCount[0] += bits;
    if (mCount[0] < bits)
        ++mCount[1];
    mCount[1] += uint32_t(len) >> 29;

    const unsigned partLen = 64 - index;
    unsigned i = 0;
    // With 10 bytes waiting and len 200, 54 bytes complete the buffer, two blocks are hashed in
    // place, i becomes 182 and 18 bytes are kept. With len 0 nothing is read from data.
    if (len >= partLen) {
        std::memcpy(mBuffer + index, data, partLen);
        MD5Transform(mState, mBuffer, 1);
        const size_t blocks = (len - partLen) / 64;
        MD5Transform(mState, data + partLen, blocks);
        i = partLen + unsigned(blocks * 64);
        index = 0;
    }
    if (len > i)
        std::memcpy(mBuffer + index, data + i, len - i);
}

void cMD5::final(unsigned char* const digest)
{
    unsigned char bits[8];
    // The length is encoded before the padding goes in, because update counts padding bytes too.
    MD5Encode(bits, mCount, 8);
    const unsigned index = (mCount[0] >> 3) & 0x3F;
    // Leaves exactly 8 bytes of the last block for the length: index 3 takes 53 bytes of padding,
    // while index 56 takes 64 and runs into a second block.
    const unsigned padLen = index < 56 ? 56 - index : 120 - index;
    update(kPadding, padLen);
    update(bits, 8);
    MD5Encode(digest, mState, 16);
    std::memset(mState, 0, sizeof mState);
    std::memset(mCount, 0, sizeof mCount);
    std::memset(mBuffer, 0, sizeof mBuffer);
}

void cMD5::final(unsigned int* const digest)
{
    unsigned char bytes[16];
    final(bytes);
    std::memcpy(digest, bytes, sizeof bytes);
}

void cMD5::getMD5(const unsigned char* data, unsigned len, MD5Hash& out)
{
    // Discards anything already fed to this object through update.
    init();
    update(data, len);
    final(out.digest);
}

} // namespace Kel
