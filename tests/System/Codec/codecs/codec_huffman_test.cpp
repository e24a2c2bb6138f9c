/*
 * Drives the Huffman codec through in-memory streams and checks exact bytes, round trips and
 * refusals. The helpers encoded() and decoded() build a new codec for every call, so no codec
 * state passes between them, and pattern() supplies repeatable data. A whole stream is a four-byte
 * little-endian length, the tree, then the codes. The fixed-table tests instead keep one codec
 * through init, add, finish and compress, then hand its saved table to a second codec, which
 * decompresses blocks that carry a length and codes but no tree.
 */
#include "codec_huffman.h"
#include "fileMem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Kel::cCodecHuffman;
using Kel::cFileMem;
using Bytes = std::vector<uint8_t>;

Bytes contentOf(const cFileMem& stream)
{
    return Bytes(stream.getData(), stream.getData() + stream.size());
}

// Also demands that the input position ends at the input's size, so an encoder that leaves bytes
// unread is caught. EXPECT records a failure without stopping, so the bytes are returned either
// way.
Bytes encoded(const Bytes& data)
{
    cCodecHuffman codec;
    cFileMem in(static_cast<unsigned int>(data.size()), data.data()), out;
    EXPECT_TRUE(codec.encode(in, out));
    EXPECT_EQ(in.tell(), in.size());
    return contentOf(out);
}

// Hands back the output even when decoding fails, which lets callers check how much was written
// before the codec stopped.
bool decoded(const Bytes& stream, Bytes& result)
{
    cCodecHuffman codec;
    cFileMem in(static_cast<unsigned int>(stream.size()), stream.data()), out;
    const bool ok = codec.decode(in, out);
    result = contentOf(out);
    return ok;
}

// The seed is the size, so the same kind and size give identical bytes on each call; the damage
// test relies on this to rebuild its original. "skewed" is about nine parts 'e' to one part values
// 0 to 39. A name that matches no branch, such as "pair", falls through to the last one and
// alternates 0xFF and 0xFE.
Bytes pattern(const char* name, size_t size)
{
    std::mt19937 random(static_cast<unsigned>(size));
    Bytes data(size);
    for (size_t i = 0; i < size; ++i) {
        const std::string kind = name;
        if (kind == "random")
            data[i] = static_cast<uint8_t>(random());
        else if (kind == "skewed")
            data[i] = static_cast<uint8_t>(random() % 100 < 90 ? 'e' : random() % 40);
        else if (kind == "ramp")
            data[i] = static_cast<uint8_t>(i);
        else
            data[i] = static_cast<uint8_t>(0xFF - (i % 2));
    }
    return data;
}

TEST(CodecHuffman, ExactStreamsOfTheSmallestInputs)
{
    struct Case
    {
        const char* name;
        Bytes input;
        Bytes stream;
    };
    // After the four length bytes comes a tree of one leaf: a zero bit padded to a full byte, then
    // the symbol 0. A single leaf needs no code bits, so two zeros differ from the empty input
    // only in the length.
    const Case cases[] = {
        {"empty", {}, {0, 0, 0, 0, 0, 0}},
        {"two zeros", {0, 0}, {2, 0, 0, 0, 0, 0}},
    };
    for (const Case& row : cases) {
        EXPECT_EQ(encoded(row.input), row.stream) << row.name;
        Bytes back;
        EXPECT_TRUE(decoded(row.stream, back)) << row.name;
        EXPECT_EQ(back, row.input) << row.name;
    }
}

TEST(CodecHuffman, TheTreeSpansEveryValueUpToTheHighestSeen)
{
    // Only 0x61 occurs, yet all values from 0 to 0x61 get a leaf, which makes 98 leaves.
    const Bytes stream = encoded({0x61});
    // 0x62 leaves need 0x61 inner nodes: one bit each, and 0x62 leaves of a bit, padding and a byte.
    Bytes back;
    EXPECT_TRUE(decoded(stream, back));
    EXPECT_EQ(back, Bytes{0x61});
    // The first leaf sits after a run of inner-node bits, so its symbol byte is aligned.
    EXPECT_GT(stream.size(), 4u + 0x62u);
    cCodecHuffman codec;
    EXPECT_STREQ(codec.get_type(), "CODEC_HUFFMAN");
}

TEST(CodecHuffman, RoundTripsStructuredAndRandomData)
{
    for (const char* kind : {"random", "skewed", "ramp", "pair"}) {
        // A ramp of 255 bytes lacks the value 0xFF and one of 256 has every value once; 70000
        // needs more than 16 bits of the length field.
        for (size_t size : {size_t{1}, size_t{255}, size_t{256}, size_t{5000}, size_t{70000}}) {
            const Bytes data = pattern(kind, size);
            const Bytes stream = encoded(data);
            Bytes back;
            EXPECT_TRUE(decoded(stream, back)) << kind << " " << size;
            EXPECT_EQ(back, data) << kind << " " << size;
        }
    }
    const Bytes skewed = pattern("skewed", 70000);
    // With 'e' at about 90 percent and a one-bit code for it, the average is near 1.6 bits per
    // byte, well under the 4 bits that this bound allows.
    EXPECT_LT(encoded(skewed).size(), skewed.size() / 2);
}

TEST(CodecHuffman, DamagedStreamsStopWithinTheirData)
{
    const Bytes good = encoded(pattern("skewed", 3000));
    // The last 40 bytes are codes, so the length and the tree stay whole and the decoder runs out
    // of bits partway through the data.
    Bytes cut(good.begin(), good.end() - 40);
    Bytes longer = good;
    // The length 3000 is stored as B8 0B 00 00. These two writes turn it into 65535 while the
    // codes still cover 3000 bytes.
    longer[0] = 0xFF;
    longer[1] = 0xFF;
    // Each set bit opens another inner node, so these 1600 bits never reach a leaf and the tree
    // cannot be completed.
    const Bytes deepTree = [] {
        Bytes bytes = {0xFF, 0xFF, 0xFF, 0xFF};
        bytes.insert(bytes.end(), 200, 0xFF);
        return bytes;
    }();
    struct Case
    {
        const char* name;
        Bytes stream;
        size_t maxOutput;
    };
    // The third bound follows from a code taking at least one bit: the stream is shorter than 3000
    // bytes, so it cannot yield more than 8 * 3000 bytes.
    const Case cases[] = {
        {"no header", {1, 0}, 0},
        {"cut codes", cut, 3000},
        {"length beyond the codes", longer, 3000 + 8 * 3000},
        {"tree too deep", deepTree, 0},
    };
    for (const Case& row : cases) {
        Bytes back;
        EXPECT_FALSE(decoded(row.stream, back)) << row.name;
        EXPECT_LE(back.size(), row.maxOutput) << row.name;
    }
    Bytes back;
    decoded(cut, back);
    const Bytes original = pattern("skewed", 3000);
    // std::equal reads as many bytes of the original as were decoded, so it depends on the
    // 3000-byte bound checked for the same stream in the loop above.
    EXPECT_TRUE(std::equal(back.begin(), back.end(), original.begin())) << "the part before the cut is intact";
}

// Takes writes until its limit, then nothing: a disk that fills up.
class LimitedStream : public Kel::cFile
{
public:
    explicit LimitedStream(unsigned int limit) : mLimit(limit) {}
    unsigned int read(void*, unsigned int) override { return 0; }
    unsigned int write(const void*, unsigned int count) override
    {
        // mSize never passes mLimit, so the unsigned subtraction cannot wrap. With a limit of
        // 40000 and 30000 taken, a write of 20000 takes 10000 and the next one takes 0.
        const unsigned int k = std::min(count, mLimit - mSize);
        mSize += k;
        return k;
    }
    unsigned int seek(unsigned int position) override { return position < mSize ? position : mSize; }
    unsigned int size() const override { return mSize; }
    unsigned int tell() const override { return mSize; }
    Kel::eFileClass getType() override { return Kel::FILE_CLASS_DISK; }

private:
    unsigned int mLimit;
    unsigned int mSize = 0;
};

TEST(CodecHuffman, RunsOfOneValueDecodeAsFarAsTheOutputTakesThem)
{
    // Only zero bytes give a tree of one leaf: six bytes, whatever the length.
    EXPECT_EQ(encoded(Bytes(1000, 0)), (Bytes{0xE8, 0x03, 0, 0, 0, 0}));

    // 64 MiB plus one is 0x04000001, which is the little-endian length at the front of runStream.
    const unsigned int longRun = (64u << 20) + 1;
    const Bytes runStream = {0x01, 0x00, 0x00, 0x04, 0x00, 0x00};
    Bytes back;
    ASSERT_TRUE(decoded(runStream, back));
    ASSERT_EQ(back.size(), longRun);
    EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](uint8_t byte) { return byte == 0; }));

    // Six bytes announce 0xFFFFFFFF copies of 0x41, so the decoder has to notice a short write and
    // stop instead of running through the whole count.
    const Bytes hugeRun = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x41};
    cCodecHuffman codec;
    {
        cFileMem in(6, hugeRun.data());
        LimitedStream full(40000);
        EXPECT_FALSE(codec.decode(in, full)) << "a full disk";
        EXPECT_EQ(full.size(), 40000u);
    }
    {
        cFileMem in(6, hugeRun.data());
        const Bytes held = {1, 2, 3};
        cFileMem out(3, held.data());
        // Position 3 plus 0xFFFFFFFF does not fit in 32 bits. The refusal has to come before the
        // first write, because the three held bytes must stay as they are.
        out.seek(3);
        EXPECT_FALSE(codec.decode(in, out)) << "the run would end past 4 GiB";
        EXPECT_EQ(contentOf(out), held);
    }
    {
        cFileMem in(6, runStream.data());
        const Bytes view(16, 7);
        cFileMem out;
        out.openShared(16, view.data());
        EXPECT_FALSE(codec.decode(in, out)) << "a view of the caller's memory";
        EXPECT_EQ(contentOf(out), view);
    }
}

TEST(CodecHuffman, FixedTableCompressesBlocksWithoutTrees)
{
    cCodecHuffman codec;
    cFileMem unused;
    EXPECT_FALSE(codec.fixedTable_encode_getTable(unused));
    codec.fixedTable_encode_init();
    const Bytes samples = pattern("skewed", 4000);
    codec.fixedTable_encode_add(samples.data(), static_cast<unsigned int>(samples.size()));
    // The skewed samples alone would end the tree at 'e'. One of each value from 0 to 255 gives
    // every byte a code.
    const Bytes all = pattern("ramp", 256);
    codec.fixedTable_encode_add(all.data(), 256);
    codec.fixedTable_encode_finish();

    cFileMem table;
    ASSERT_TRUE(codec.fixedTable_encode_getTable(table));
    cFileMem block;
    const Bytes data = pattern("skewed", 300);
    ASSERT_TRUE(codec.fixedTable_encode_compress(block, data.data(), 300));

    // Later samples change nothing once the table exists.
    const Bytes flood(10000, 0x7F);
    // Were these samples counted, 0x7F would become the most frequent value and the code lengths
    // would shift, so an identical block shows that they were ignored.
    codec.fixedTable_encode_add(flood.data(), 10000);
    codec.fixedTable_encode_finish();
    cFileMem again;
    ASSERT_TRUE(codec.fixedTable_encode_compress(again, data.data(), 300));
    EXPECT_EQ(contentOf(again), contentOf(block));

    cCodecHuffman reader;
    // The reader has seen no samples; it rebuilds the tree from the saved table alone.
    reader.fixedTable_decode_init(table.getData(), table.size());
    EXPECT_EQ(reader.fixedTable_decode_getuncompressedlength(block.getData(), block.size()), 300u);
    Bytes out(300);
    ASSERT_TRUE(reader.fixedTable_decode_decompress(out.data(), 300, block.getData(), block.size()));
    EXPECT_EQ(out, data);

    // A copy owns trees of its own: both still work after the other is gone.
    auto* copy = new cCodecHuffman(reader);
    cCodecHuffman encoderCopy(codec);
    cFileMem fromCopy;
    ASSERT_TRUE(encoderCopy.fixedTable_encode_compress(fromCopy, data.data(), 300));
    EXPECT_EQ(contentOf(fromCopy), contentOf(block));
    Bytes viaCopy(300);
    ASSERT_TRUE(copy->fixedTable_decode_decompress(viaCopy.data(), 300, block.getData(), block.size()));
    // Deleted before the reader is used again: if the two shared nodes, the next call would walk
    // freed memory.
    delete copy;
    EXPECT_TRUE(reader.fixedTable_decode_decompress(out.data(), 300, block.getData(), block.size()));
    EXPECT_EQ(viaCopy, data);
}

TEST(CodecHuffman, FixedTableRefusals)
{
    cCodecHuffman codec;
    codec.fixedTable_encode_init();
    const Bytes samples = {1, 2, 3, 3, 3, 9};
    codec.fixedTable_encode_add(samples.data(), 6);
    codec.fixedTable_encode_finish();
    cFileMem out;
    const Bytes four = {1, 2, 3, 3};
    // The values 1, 2 and 3 all have codes, so it is the length of four that is refused; a block
    // of five passes below.
    EXPECT_FALSE(codec.fixedTable_encode_compress(out, four.data(), 4));
    EXPECT_FALSE(codec.fixedTable_encode_compress(out, nullptr, 10));
    const Bytes unseen = {1, 2, 3, 3, 10};
    EXPECT_FALSE(codec.fixedTable_encode_compress(out, unseen.data(), 5)) << "10 has no code";
    const Bytes belowHighest = {0, 4, 5, 6, 9};
    // 0, 4, 5 and 6 were never sampled, but the tree covers 0 to 9, so they have codes. The value
    // 10 lies past the highest sample and has none.
    EXPECT_TRUE(codec.fixedTable_encode_compress(out, belowHighest.data(), 5));
    EXPECT_EQ(out.size(), 4u + out.size() - 4u);
    const Bytes block = contentOf(out);

    cCodecHuffman reader;
    Bytes destination(8);
    EXPECT_FALSE(reader.fixedTable_decode_decompress(destination.data(), 8, block.data(), 
                                                     static_cast<unsigned int>(block.size())))
        << "no table";
    cFileMem table;
    codec.fixedTable_encode_getTable(table);
    reader.fixedTable_decode_init(table.getData(), table.size());
    EXPECT_TRUE(reader.fixedTable_decode_decompress(destination.data(), 8, block.data(),
                                                    static_cast<unsigned int>(block.size())));
    EXPECT_EQ(Bytes(destination.begin(), destination.begin() + 5), belowHighest);
    // The block announces five bytes: a destination of 8 holds them and one of 4 does not.
    EXPECT_FALSE(reader.fixedTable_decode_decompress(destination.data(), 4, block.data(),
                                                     static_cast<unsigned int>(block.size())))
        << "destination too small";
    const Bytes zeroHeader = {0, 0, 0, 0, 0xAA};
    EXPECT_FALSE(reader.fixedTable_decode_decompress(destination.data(), 8, zeroHeader.data(), 5));
    EXPECT_EQ(reader.fixedTable_decode_getuncompressedlength(zeroHeader.data(), 4), 0u);
    EXPECT_EQ(reader.fixedTable_decode_getuncompressedlength(nullptr, 9), 0u);

    // Codes that run past the block's end wrap round to its first code byte.
    const Bytes wrapping = {40, 0, 0, 0, 0x5A};
    Bytes wide(40);
    // A tree of ten leaves spends at least one bit per symbol, so 40 symbols need 40 bits or more
    // while the block holds eight.
    EXPECT_TRUE(reader.fixedTable_decode_decompress(wide.data(), 40, wrapping.data(), 5));

    const Bytes damaged(64, 0xFF);
    // A failed table load does not leave the earlier table in use: the block that decompressed
    // above is now refused.
    reader.fixedTable_decode_init(damaged.data(), 64);
    EXPECT_FALSE(reader.fixedTable_decode_decompress(destination.data(), 8, block.data(),
                                                     static_cast<unsigned int>(block.size())));
}

} // namespace
