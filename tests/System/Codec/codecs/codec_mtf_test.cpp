/*
 * Checks the move-to-front codec through streams and through its static decode on plain memory.
 * The table starts with each value at its own index; a byte is written as its current index and
 * then moves to the front. run() uses a new codec per call, so each transform starts from that
 * initial table.
 */
#include "codec_mtf.h"
#include "fileMem.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Kel::cCodecMTF;
using Kel::cFileMem;

std::vector<uint8_t> run(bool encode, const std::vector<uint8_t>& data)
{
    cCodecMTF codec;
    cFileMem in(static_cast<unsigned int>(data.size()), data.data()), out;
    EXPECT_TRUE(encode ? codec.encode(in, out) : codec.decode(in, out));
    return std::vector<uint8_t>(out.getData(), out.getData() + out.size());
}

std::vector<uint8_t> bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(CodecMtf, KnownTransformsAndTheirInverse)
{
    struct Case
    {
        const char* input;
        std::vector<uint8_t> encoded;
    };
    // In "ba", moving 'b' to the front pushes 'a' from 0x61 to 0x62, so both bytes come out as
    // 0x62. In "abab" each later letter sits just behind the other one, giving 1.
    const Case cases[] = {
        {"", {}},
        {"aaa", {0x61, 0x00, 0x00}},
        {"ab", {0x61, 0x62}},
        {"ba", {0x62, 0x62}},
        {"abab", {0x61, 0x62, 0x01, 0x01}},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(run(true, bytes(row.input)), row.encoded) << row.input;
        EXPECT_EQ(run(false, row.encoded), bytes(row.input)) << row.input;
    }
}

TEST(CodecMtf, RoundTripsEveryByteValueAndRandomDataAcrossBlocks)
{
    std::vector<uint8_t> data(70000);
    std::mt19937 random(7);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = i < 256 ? static_cast<uint8_t>(255 - i) : static_cast<uint8_t>(random() % (i % 3 ? 256 : 4));
    const std::vector<uint8_t> encoded = run(true, data);
    ASSERT_EQ(encoded.size(), data.size());
    EXPECT_EQ(run(false, encoded), data);

    std::vector<uint8_t> inPlace = encoded;
    // Source and destination are the same buffer, so decode must read each index before it
    // overwrites that byte.
    EXPECT_TRUE(cCodecMTF::decode(inPlace.data(), inPlace.data(), static_cast<unsigned int>(inPlace.size())));
    EXPECT_EQ(inPlace, data);
}

TEST(CodecMtf, MemoryDecodeRefusesNullPointers)
{
    uint8_t destination[2] = {9, 9};
    const uint8_t source[2] = {1, 1};
    EXPECT_FALSE(cCodecMTF::decode(nullptr, source, 2));
    EXPECT_FALSE(cCodecMTF::decode(destination, nullptr, 2));
    EXPECT_EQ(destination[0], 9);
    EXPECT_TRUE(cCodecMTF::decode(destination, source, 0));
    // Index 1 gives the value 1 and moves it ahead of 0, so the second index 1 gives 0.
    EXPECT_TRUE(cCodecMTF::decode(destination, source, 2));
    EXPECT_EQ(destination[0], 1);
    EXPECT_EQ(destination[1], 0);
}

TEST(CodecMtf, WritesAtTheOutputPositionFromTheInputPosition)
{
    cCodecMTF codec;
    cFileMem in(4, "xxba"), out(2, "OK");
    // The leading "xx" must be skipped: four output bytes in total means that just "ba" was
    // encoded behind "OK".
    in.seek(2);
    out.seek(2);
    codec.encode(in, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.getData()), 4), std::string("OK\x62\x62"));
}

} // namespace
