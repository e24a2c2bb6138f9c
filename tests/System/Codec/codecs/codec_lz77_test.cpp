/*
 * Checks the LZ77 codec by exact bytes, round trips and cut streams, with one codec object reused
 * across calls so that leftover window contents would show. A token is a set bit and eight literal
 * bits, or a clear bit, a 12-bit window position and a 4-bit length that stands for two more than
 * its value. Position 0 ends the stream. Both directions are expected to return false even when
 * they work, so the tests judge them by their output.
 */
#include "codec_lz77.h"
#include "fileMem.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Kel::cCodecLZ77;
using Kel::cFileMem;
using Bytes = std::vector<uint8_t>;

Bytes contentOf(const cFileMem& stream)
{
    return Bytes(stream.getData(), stream.getData() + stream.size());
}

Bytes encoded(cCodecLZ77& codec, const Bytes& data)
{
    cFileMem in(static_cast<unsigned int>(data.size()), data.data()), out;
    EXPECT_FALSE(codec.encode(in, out));
    return contentOf(out);
}

Bytes decoded(cCodecLZ77& codec, const Bytes& stream)
{
    cFileMem in(static_cast<unsigned int>(stream.size()), stream.data()), out;
    EXPECT_FALSE(codec.decode(in, out));
    return contentOf(out);
}

Bytes text(const char* value)
{
    return Bytes(value, value + std::char_traits<char>::length(value));
}

TEST(CodecLz77, ExactTokensOfSmallInputs)
{
    struct Case
    {
        const char* name;
        Bytes input;
        Bytes stream;
    };
    // Fields go most significant bit first into bytes filled from the lowest bit. "aaaa" is the
    // literal 'a' (9 bits), a match at position 1 with length field 1, meaning 3 bytes (17 bits),
    // and the end token (13 bits): 39 bits, so five bytes. That match overlaps its own output,
    // since one byte exists when it starts.
    const Case cases[] = {
        {"empty", {}, {0x00, 0x00}},
        {"a", text("a"), {0x0D, 0x01, 0x00}},
        {"aaaa", text("aaaa"), {0x0D, 0x01, 0x20, 0x02, 0x00}},
    };
    auto codec = std::make_unique<cCodecLZ77>();
    for (const Case& row : cases) {
        EXPECT_EQ(encoded(*codec, row.input), row.stream) << row.name;
        EXPECT_EQ(decoded(*codec, row.stream), row.input) << row.name;
    }
}

TEST(CodecLz77, RoundTripsRandomAndRepetitiveData)
{
    std::mt19937 random(77);
    Bytes noise(20000), pair(10000), mixed(60000);
    for (auto& byte : noise)
        byte = static_cast<uint8_t>(random());
    for (size_t i = 0; i < pair.size(); ++i)
        pair[i] = i % 2 ? 'y' : 'x';
    // Long stretches that repeat from far back in the window and wrap it many times.
    for (size_t i = 0; i < mixed.size(); ++i)
        mixed[i] = i % 7000 < 3000 ? static_cast<uint8_t>("the quick brown fox "[i % 20]) : static_cast<uint8_t>(random() % 8);
    auto codec = std::make_unique<cCodecLZ77>();
    for (const Bytes* data : {&noise, &pair, &mixed}) {
        const Bytes stream = encoded(*codec, *data);
        EXPECT_EQ(decoded(*codec, stream), *data) << data->size();
        // Repeats the call on a used codec, so state left over from the first encoding or the
        // decoding would change the bytes.
        EXPECT_EQ(encoded(*codec, *data), stream) << "a second encoding gives the same bytes";
    }
    // A match of 17 bytes costs 17 bits, so a repetition packs to just over an eighth.
    EXPECT_LT(encoded(*codec, pair).size(), pair.size() / 7);
}

TEST(CodecLz77, CutOrHostileStreamsEndWithinBounds)
{
    auto codec = std::make_unique<cCodecLZ77>();
    EXPECT_TRUE(decoded(*codec, Bytes(50, 0x00)).empty()) << "zero bytes are an end token";

    const Bytes full = encoded(*codec, text("abcabcabcabcabcabcabcabcabcabcabc and more text text text"));
    for (size_t cut = 0; cut < full.size(); ++cut) {
        const Bytes part(full.begin(), full.begin() + cut);
        // A match spends 17 bits to give at most 17 bytes, and a literal spends 9 to give one. A
        // cut of 10 bytes has 80 bits, room for 4 whole matches and one begun, so the bound is 17
        // * 5 = 85.
        EXPECT_LE(decoded(*codec, part).size(), 17 * (cut * 8 / 17 + 1)) << cut;
    }

    // A match naming a position this call never wrote reads zeros, not an earlier call's bytes.
    encoded(*codec, Bytes(5000, 'Q'));
    // 5000 bytes exceed the 4096 positions that 12 bits can name, so the whole window has held 'Q'
    // before the far match is read.
    decoded(*codec, encoded(*codec, Bytes(5000, 'Q')));
    const Bytes farMatch = {0x02, 0xE0, 0x01, 0x00};  // match at 0x800, length 17, then end
    const Bytes out = decoded(*codec, farMatch);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out, Bytes(out.size(), 0));

    Bytes ones(4000, 0xFF);
    // Nine set bits are a literal 0xFF, so each output byte costs more than a byte of input.
    EXPECT_LE(decoded(*codec, ones).size(), ones.size());
}

TEST(CodecLz77, CopiesKeepTheirOwnWindow)
{
    auto codec = std::make_unique<cCodecLZ77>();
    const Bytes data = text("copy me, copy me, copy me");
    const Bytes stream = encoded(*codec, data);
    auto copy = std::make_unique<cCodecLZ77>(*codec);
    EXPECT_EQ(decoded(*copy, stream), data);
    EXPECT_EQ(encoded(*copy, data), stream);
}

} // namespace
