/*
 * Checks the LZW codec against hand-packed code streams, long inputs and corrupt ones. Codes start
 * at 9 bits: values below 256 are literals, 256 ends the stream, 257 widens later codes by a bit,
 * 258 returns to 9 bits and starts the strings afresh, and strings are numbered from 259.
 * packCodes() builds streams from code and width pairs, and codesOf() reads them back, so the
 * tests can see control codes that a round trip would hide.
 */
#include "codec_lzw.h"
#include "fileMem.h"
#include "kelException.h"

#include "MemMgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <random>
#include <string>
#include <vector>

namespace {

using Kel::cCodecLZW;
using Kel::cFileMem;
using Bytes = std::vector<uint8_t>;

Bytes contentOf(const cFileMem& stream)
{
    return Bytes(stream.getData(), stream.getData() + stream.size());
}

Bytes encoded(cCodecLZW& codec, const Bytes& data)
{
    cFileMem in(static_cast<unsigned int>(data.size()), data.data()), out;
    EXPECT_FALSE(codec.encode(in, out));
    return contentOf(out);
}

// Unlike encode, which is expected to return false, decode reports success as true. The output is
// handed back in both cases so that partial results can be bounded.
bool decoded(cCodecLZW& codec, const Bytes& stream, Bytes& result)
{
    cFileMem in(static_cast<unsigned int>(stream.size()), stream.data()), out;
    const bool ok = codec.decode(in, out);
    result = contentOf(out);
    return ok;
}

Bytes text(const char* value)
{
    return Bytes(value, value + std::char_traits<char>::length(value));
}

// The codes of a stream, read back with the widths the control codes set.
std::vector<unsigned> codesOf(const Bytes& stream)
{
    std::vector<unsigned> codes;
    size_t bit = 0;
    unsigned width = 9;
    for (;;) {
        unsigned code = 0;
        // Bits past the end of the stream read as zero. The check on the bit count below then ends
        // the loop when no end code turns up.
        for (unsigned i = 0; i < width; ++i, ++bit)
            code = code << 1 | (bit / 8 < stream.size() ? (stream[bit / 8] >> (bit % 8)) & 1u : 0u);
        codes.push_back(code);
        if (code == 256 || bit > stream.size() * 8)
            return codes;
        if (code == 257)
            ++width;
        if (code == 258)
            width = 9;
    }
}

// Codes written as the codec writes them: most significant bit first, each with its width.
Bytes packCodes(const std::vector<std::pair<unsigned, unsigned>>& codes)
{
    Bytes stream;
    size_t bit = 0;
    // Each code goes out from its highest bit down, while each byte fills from its lowest bit up.
    // The literal 'a', 001100001 in nine bits, therefore starts the stream with 0x0C.
    for (const auto& [code, width] : codes)
        for (unsigned i = width; i-- > 0; ++bit) {
            if (bit / 8 >= stream.size())
                stream.push_back(0);
            stream[bit / 8] |= static_cast<uint8_t>(((code >> i) & 1u) << (bit % 8));
        }
    return stream;
}

class CodecLzwTest : public ::testing::Test
{
protected:
    std::unique_ptr<cCodecLZW> mCodec = std::make_unique<cCodecLZW>();
};

TEST_F(CodecLzwTest, ExactCodesOfSmallInputs)
{
    struct Case
    {
        const char* name;
        Bytes input;
        Bytes stream;
    };
    // An empty input is two end codes: 18 bits, so three bytes.
    EXPECT_EQ(packCodes({{256, 9}, {256, 9}}), (Bytes{0x01, 0x02, 0x00}));
    // "aaaa" becomes the codes 'a', 259, 'a', 256. The decoder meets 259 while that string is
    // still the next one to be defined, so it has to build "aa" from the previous string and its
    // own first byte.
    const Case cases[] = {
        {"empty", {}, {0x01, 0x02, 0x00}},
        {"a", text("a"), {0x0C, 0x03, 0x00}},
        {"ab", text("ab"), {0x0C, 0x19, 0x05, 0x00}},
        {"aaaa", text("aaaa"), {0x0C, 0x03, 0x33, 0x0C, 0x00}},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(encoded(*mCodec, row.input), row.stream) << row.name;
        Bytes back;
        EXPECT_TRUE(decoded(*mCodec, row.stream, back)) << row.name;
        EXPECT_EQ(back, row.input) << row.name;
    }
}

TEST_F(CodecLzwTest, LongInputsBumpAndFlushAndStillRoundTrip)
{
    std::mt19937 random(125);
    Bytes noise(100000), xyz(200000);
    for (auto& byte : noise)
        byte = static_cast<uint8_t>(random());
    for (size_t i = 0; i < xyz.size(); ++i)
        xyz[i] = static_cast<uint8_t>("xyz"[i % 3]);
    struct Case
    {
        const char* name;
        const Bytes* data;
        unsigned control;
    };
    // Noise adds strings quickly and uses up the codes that 15 bits can name, which forces a
    // flush. In the repeated "xyz" each new string is at most one byte longer than the longest
    // before it, so 200000 bytes need over 600 codes, more than the 253 strings that fit between
    // 259 and 511, and the width must grow.
    for (const Case& row : {Case{"noise", &noise, 258u}, Case{"xyz", &xyz, 257u}}) {
        const Bytes stream = encoded(*mCodec, *row.data);
        const std::vector<unsigned> codes = codesOf(stream);
        EXPECT_NE(std::find(codes.begin(), codes.end(), row.control), codes.end()) << row.name;
        Bytes back;
        EXPECT_TRUE(decoded(*mCodec, stream, back)) << row.name;
        EXPECT_EQ(back, *row.data) << row.name;
    }
}

TEST_F(CodecLzwTest, ASecondEncodingObtainsNoRecordsAndGivesTheSameBytes)
{
    const Bytes data = text("abracadabra abracadabra abracadabra");
    const Bytes first = encoded(*mCodec, data);
    // Measured after one encoding, so the blocks that the codec keeps are already counted. The
    // allowance of four is too small to hide a block per code.
    const auto before = MemMgr::context_stats(0);
    EXPECT_EQ(encoded(*mCodec, data), first);
    const auto after = MemMgr::context_stats(0);
    EXPECT_LE(after.liveBlocks, before.liveBlocks + 4);

    auto copy = std::make_unique<cCodecLZW>(*mCodec);
    EXPECT_EQ(encoded(*copy, data), first);
    cCodecLZW fresh;
    fresh = *copy;
    // The source of the assignment is destroyed first, so the last encoding works only if the
    // assigned codec has records of its own.
    copy.reset();
    EXPECT_EQ(encoded(fresh, data), first);
}

TEST_F(CodecLzwTest, CorruptStreamsStopWithFalse)
{
    const Bytes data = text("to be or not to be, that is the question; to be or not to be");
    const Bytes stream = encoded(*mCodec, data);
    // Stops before the cut that loses just the last byte: the end code is a one followed by eight
    // zeros, so that byte may hold nothing but zero bits, and no result is asserted for it.
    for (size_t cut = 0; cut + 1 < stream.size(); ++cut) {
        Bytes back;
        EXPECT_FALSE(decoded(*mCodec, Bytes(stream.begin(), stream.begin() + cut), back)) << cut;
        EXPECT_LE(back.size(), data.size()) << cut;
    }
    struct Case
    {
        const char* name;
        Bytes stream;
    };
    // After 'a' the next string is 259, so 260 names nothing yet. The width case sends seven
    // bumps, at 9 to 15 bits, and the last of them asks for 16. No case holds more than two
    // literals before its fault, hence the output bound of 2.
    const Case cases[] = {
        {"first code a string", packCodes({{259, 9}, {256, 9}})},
        {"first code a bump", packCodes({{257, 9}, {256, 9}})},
        {"first code after a flush a string", packCodes({{'a', 9}, {258, 9}, {300, 9}, {256, 9}})},
        {"code beyond the next", packCodes({{'a', 9}, {260, 9}, {256, 9}})},
        {"width past 15 bits", packCodes({{'a', 9}, {257, 9}, {257, 10}, {257, 11}, {257, 12}, {257, 13},
                                          {257, 14}, {257, 15}, {256, 15}})},
        {"no end code", packCodes({{'a', 9}, {'b', 9}})},
        {"nothing", {}},
    };
    for (const Case& row : cases) {
        Bytes back;
        EXPECT_FALSE(decoded(*mCodec, row.stream, back)) << row.name;
        EXPECT_LE(back.size(), 2u) << row.name;
    }
}

} // namespace
