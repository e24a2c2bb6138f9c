/*
 * Checks the zlib-based codec by comparing its blocks with zlib's own output, decoding them again
 * and feeding it bad headers. A plain block is a four-byte uncompressed length and a zlib stream;
 * an Ex block adds a four-byte compressed length between them. Errors show up as false plus a log
 * line, which the fixture collects in gLogged through a callback, while a stream that is not in
 * memory raises an exception.
 */
#include "codec_zip.h"
#include "fileDisk.h"
#include "fileMem.h"
#include "fileTempMem.h"
#include "kelException.h"
#include "logManager.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Kel::cCodecZIP;
using Kel::cFileMem;
using Kel::CodecParamsZip;
using Kel::String;

// A global because the log callback is a plain function and cannot reach the fixture. SetUp
// empties it, so lines from one test do not satisfy another.
std::vector<std::string> gLogged;

void record(const String& text)
{
    gLogged.emplace_back(text.c_str());
}

class CodecZipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gLogged.clear();
        mLog.createLog("zip", true, false, false);
        mLog.setDefaultCallback(record);
    }
    // Compares whole lines, so the expected text must include the closing newline.
    bool logged(const std::string& text) const
    {
        for (const auto& line : gLogged)
            if (line == text)
                return true;
        return false;
    }

    Kel::LogManager mLog;
    cCodecZIP mCodec;
};

std::vector<uint8_t> contentOf(const cFileMem& stream)
{
    return std::vector<uint8_t>(stream.getData(), stream.getData() + stream.size());
}

// Four bytes in five take one of 16 values and the fifth is fully random, so the data shrinks
// without becoming trivial. The same size and seed give the same bytes.
std::vector<uint8_t> sample(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(i % 5 ? random() % 16 : random());
    return data;
}

// Copies the bytes in the machine's own order, so the value matches the stored length on a
// little-endian host. memcpy also allows an offset such as 5, which is not aligned.
uint32_t le32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

TEST_F(CodecZipTest, BlocksAreALengthThenZlibsOwnStream)
{
    for (size_t size : {size_t{0}, size_t{1}, size_t{9000}, size_t{300000}}) {
        const std::vector<uint8_t> data = sample(size, static_cast<unsigned>(size));
        cFileMem in(static_cast<unsigned int>(size), data.data()), out;
        ASSERT_TRUE(mCodec.encode(in, out)) << size;
        EXPECT_EQ(in.tell(), in.size());
        EXPECT_EQ(out.tell(), out.size());
        ASSERT_GE(out.size(), 4u);
        EXPECT_EQ(le32(out.getData()), size);

        std::vector<uint8_t> expected(compressBound(size));
        uLongf length = expected.size();
        // Level 5 has to match what encode uses when no level is given, or the byte comparison
        // fails.
        ASSERT_EQ(compress2(expected.data(), &length, data.data(), size, 5), Z_OK);
        expected.resize(length);
        EXPECT_EQ(std::vector<uint8_t>(out.getData() + 4, out.getData() + out.size()), expected) << size;

        // Encoding leaves the position at the end of the block, and decode starts from the current
        // position, so the stream must be rewound first.
        out.seek(0);
        Kel::cFileTempMem restored;
        ASSERT_TRUE(mCodec.decode(out, restored)) << size;
        EXPECT_EQ(contentOf(restored), data) << size;
        EXPECT_EQ(out.tell(), out.size());
        EXPECT_EQ(restored.tell(), restored.size());
    }
}

TEST_F(CodecZipTest, LevelsAndExBlocksFollowEachOtherInOneStream)
{
    const std::vector<uint8_t> first = sample(5000, 1), second = sample(70, 2);
    cFileMem a(5000, first.data()), b(70, second.data()), stream;
    ASSERT_TRUE(mCodec.encodeEx(a, stream, CodecParamsZip(9)));
    const unsigned int firstEnd = stream.size();
    EXPECT_EQ(le32(stream.getData()), 5000u);
    // The second header field counts the zlib stream alone, so it is the block size less the eight
    // header bytes.
    EXPECT_EQ(le32(stream.getData() + 4), firstEnd - 8);
    ASSERT_TRUE(mCodec.encodeEx(b, stream, CodecParamsZip(0)));
    stream.seek(0);
    cFileMem one, two;
    ASSERT_TRUE(mCodec.decodeEx(stream, one));
    // The stored compressed length lets decodeEx stop exactly at the end of its block, so the next
    // call finds the second header without a seek.
    EXPECT_EQ(stream.tell(), firstEnd);
    ASSERT_TRUE(mCodec.decodeEx(stream, two));
    EXPECT_EQ(contentOf(one), first);
    EXPECT_EQ(contentOf(two), second);
    EXPECT_EQ(stream.tell(), stream.size());

    cFileMem c(70, second.data()), level1;
    ASSERT_TRUE(mCodec.encode(c, level1, CodecParamsZip(1)));
    cFileMem d(70, second.data()), bad;
    // zlib takes levels up to 9, so 12 makes it return Z_STREAM_ERROR, the -2 in the log line.
    EXPECT_FALSE(mCodec.encode(d, bad, CodecParamsZip(12)));
    EXPECT_TRUE(logged("cCodecZIP::encode(): Error -2\n"));
}

TEST_F(CodecZipTest, EncodingBehindEarlierBytesLeavesThemAlone)
{
    cFileMem in(3, "abc"), out(5, "HEAD!");
    // Moves behind the five bytes already there, since a write at position 0 would replace them.
    // The length header then sits at offset 5.
    out.seek(5);
    ASSERT_TRUE(mCodec.encode(in, out));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.getData()), 5), "HEAD!");
    EXPECT_EQ(le32(out.getData() + 5), 3u);
    out.seek(5);
    cFileMem restored(2, "<<");
    restored.seek(2);
    ASSERT_TRUE(mCodec.decode(out, restored));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(restored.getData()), restored.size()), "<<abc");
}

TEST_F(CodecZipTest, HostileHeadersAndStreamsAreRefused)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ex;
        const char* line;
    };
    const std::vector<uint8_t> valid = [] {
        cCodecZIP codec;
        const std::vector<uint8_t> data = sample(1000, 3);
        cFileMem in(1000, data.data()), out;
        codec.encode(in, out);
        return contentOf(out);
    }();
    std::vector<uint8_t> small = valid;
    // 1000 is stored as E8 03 00 00, so these two writes make the header announce 2 bytes while
    // the stream still expands to 1000. zlib then reports Z_BUF_ERROR, -5.
    small[0] = 2;
    small[1] = 0;
    std::vector<uint8_t> cut(valid.begin(), valid.end() - 3);
    std::vector<uint8_t> exTooLong = {5, 0, 0, 0, 0xFF, 0, 0, 0};
    exTooLong.insert(exTooLong.end(), valid.begin() + 4, valid.end());
    const char* invalid = "cCodecZIP::decode(): invalid uncompressed size - memory corrupt?\n";
    // The bytes 0, 0, 0, 4 are the length 0x04000000, exactly 64 MiB, the first size refused
    // before decompression. Error -3 is zlib's Z_DATA_ERROR, also logged when the header itself is
    // too short. A null line means that some message must be logged, whatever its text.
    const Case cases[] = {
        {"empty", {}, false, "cCodecZIP::decode(): Error -3\n"},
        {"short header", {1, 0}, false, "cCodecZIP::decode(): Error -3\n"},
        {"64 MiB", {0, 0, 0, 4, 0x78, 0x9c}, false, invalid},
        {"garbage", {5, 0, 0, 0, 1, 2, 3, 4, 5, 6}, false, "cCodecZIP::decode(): Error -3\n"},
        {"announces less", small, false, "cCodecZIP::decode(): Error -5\n"},
        {"cut short", cut, false, nullptr},
        {"ex short header", {5, 0, 0, 0, 1}, true, "cCodecZIP::decode(): Error -3\n"},
        {"ex 64 MiB", {0, 0, 0, 4, 0, 0, 0, 0}, true, invalid},
        {"ex length past the end", exTooLong, true, "cCodecZIP::decode(): Error -3\n"},
    };
    for (const Case& row : cases) {
        gLogged.clear();
        cFileMem in(static_cast<unsigned int>(row.bytes.size()), row.bytes.data());
        // The output starts with content and its position at the end, so the checks below show
        // that a failed decode leaves both size and position where they were.
        cFileMem out(2, "ok");
        out.seek(2);
        const bool result = row.ex ? mCodec.decodeEx(in, out) : mCodec.decode(in, out);
        EXPECT_FALSE(result) << row.name;
        EXPECT_EQ(out.size(), 2u) << row.name;
        EXPECT_EQ(out.tell(), 2u) << row.name;
        if (row.line)
            EXPECT_TRUE(logged(row.line)) << row.name;
        else
            EXPECT_FALSE(gLogged.empty()) << row.name;
    }
}

TEST_F(CodecZipTest, TheSizeLimitIsJustBelow64MiB)
{
    // 0x03FFFFFF is one below the limit, so the size check passes. The four bytes after it are not
    // a complete zlib stream, so decode still fails, but without the size message.
    const uint8_t header[] = {0xFF, 0xFF, 0xFF, 0x03, 0x78, 0x9c, 0x03, 0x00};
    cFileMem in(sizeof header, header), out;
    gLogged.clear();
    EXPECT_FALSE(mCodec.decode(in, out));
    EXPECT_FALSE(logged("cCodecZIP::decode(): invalid uncompressed size - memory corrupt?\n"));

    cFileMem probe(sizeof header, header);
    EXPECT_EQ(mCodec.getUncompressedSize(probe), 0x3FFFFFFu);
    // Reading the size must not consume the header, because a decode that follows needs it at the
    // same position.
    EXPECT_EQ(probe.tell(), 0u);
    const uint8_t big[] = {0, 0, 0, 4};
    cFileMem tooBig(4, big);
    EXPECT_EQ(mCodec.getUncompressedSize(tooBig), 0u);
    EXPECT_TRUE(logged("cCodecZIP::getUncompressedSize(): invalid uncompressed size - memory corrupt?\n"));
    cFileMem tiny(2, big);
    // Two bytes cannot hold the length, so the result is 0, the same value as for a size over the
    // limit.
    EXPECT_EQ(mCodec.getUncompressedSize(tiny), 0u);
}

TEST_F(CodecZipTest, OnlyMemoryStreamsAreAccepted)
{
    const std::string path = ::testing::TempDir() + "kelZipDisk.bin";
    Kel::cFileDisk disk;
    ASSERT_TRUE(disk.open(path.c_str(), Kel::cFileDisk::OPEN_WRITE));
    cFileMem memory(3, "abc"), out;
    struct Case
    {
        const char* name;
        std::function<void()> call;
        const char* source;
        int line;
    };
    Case cases[] = {
        {"encode from disk", [&] { mCodec.encode(disk, out); }, "cCodecZIP::encode", 57},
        {"encode level to disk", [&] { mCodec.encode(memory, disk, CodecParamsZip(3)); }, "cCodecZIP::encode", 57},
        {"encodeEx", [&] { mCodec.encodeEx(disk, out, CodecParamsZip(3)); }, "cCodecZIP::encode", 185},
        {"decode", [&] { static_cast<Kel::iCodec&>(mCodec).decode(disk, out); }, "cCodecZIP::decode", 80},
    };
    for (Case& row : cases) {
        try {
            row.call();
            // Reached only if the call returned normally; without it a missing exception would let
            // the case pass.
            ADD_FAILURE() << row.name << ": no exception";
        } catch (const Kel::Exception& e) {
            EXPECT_EQ(e.getNumber(), 0) << row.name;
            const std::string text = e.getFullDescription().c_str();
            EXPECT_NE(text.find("Only cFileMem supported!"), std::string::npos) << row.name;
            EXPECT_NE(text.find(row.source), std::string::npos) << row.name;
            EXPECT_NE(text.find("System/Codec/codecs/codec_zip"), std::string::npos) << row.name;
            EXPECT_NE(text.find("Line: " + std::to_string(row.line)), std::string::npos) << row.name << text;
        }
    }
    // The memory output was a target in three of the calls, so a size of 0 shows that the type
    // check comes before anything is written.
    EXPECT_EQ(out.size(), 0u);
    // Closed before removal, because some platforms refuse to delete an open file.
    disk.close();
    std::remove(path.c_str());
}

} // namespace
