/*
 * Pins the bit layout and the edge behaviour of two bit streams whose positions and sizes count
 * bits, not bytes. The FileBit tests write values at chosen bit positions, compare the packed
 * bytes, then seek back and read, as reads and writes share one position. There a byte transfer
 * may start at any bit. The FileBitOld tests show the other rule: byte transfers first move up to
 * a byte boundary, and multi-bit values are not handled.
 */
#include "fileBit.h"
#include "fileBitOld.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Kel;

namespace {

// Takes exactly getNumBytes() bytes, so a comparison also fails when the stream holds too many or
// too few.
std::vector<uint8_t> bytesOf(cFileBit& file)
{
    return std::vector<uint8_t>(file.getData(), file.getData() + file.getNumBytes());
}

} // namespace

TEST(FileBit, ValuesAreStoredMostSignificantBitFirst)
{
    struct Case
    {
        const char* name;
        unsigned int value;
        unsigned int bits;
        std::vector<uint8_t> bytes;
    };
    // The first bit written goes to bit 0 of the first byte. 0xABC in 12 bits is 1010 1011 1100:
    // its first eight bits fill byte 0 from the bottom and give 1101 0101, or 0xD5, and the last
    // four, 1100, give 0x03.
    const Case cases[] = {
        {"3-bit 5", 5, 3, {0x05}},
        {"8-bit 0x80", 0x80, 8, {0x01}},
        {"8-bit 0x01", 0x01, 8, {0x80}},
        {"12-bit 0xABC", 0xABC, 12, {0xD5, 0x03}},
        {"32-bit", 0x80000001u, 32, {0x01, 0x00, 0x00, 0x80}},
        {"above 32 taken as 32", 0x80000001u, 40, {0x01, 0x00, 0x00, 0x80}},
        {"0 bits", 0xFF, 0, {}},
    };
    for (const Case& c : cases) {
        cFileBit file;
        file.write_bits(c.value, c.bits);
        EXPECT_EQ(bytesOf(file), c.bytes) << c.name;
        file.seek(0);
        const unsigned int bits = c.bits > 32 ? 32 : c.bits;
        // Zero bits is handled apart because shifting a 32-bit value by 32 is undefined.
        EXPECT_EQ(file.read_bits(c.bits), bits ? c.value & (0xFFFFFFFFu >> (32 - bits)) : 0u) << c.name;
        EXPECT_EQ(file.tell(), bits) << c.name;
    }
}

TEST(FileBit, BitsCombineIntoBytes)
{
    cFileBit file;
    file.write_bits(5, 3);
    file.write_bits(1, 1);
    EXPECT_EQ(bytesOf(file), std::vector<uint8_t>{0x0D});
    file.seek(0);
    EXPECT_EQ(file.read_bits(3), 5u);
    EXPECT_TRUE(file.read_bit());
    // A false bit never clears one that is set.
    file.seek(0);
    file.write_bit(false);
    EXPECT_EQ(bytesOf(file), std::vector<uint8_t>{0x0D});
    // Five set bits from position 4 fill bits 4 to 7 and spill one into the next byte. The
    // position is then 9, while size() counts whole bytes and gives 16.
    file.seek(4);
    file.write_bits(0x1F, 5);
    EXPECT_EQ(file.size(), 16u);
    EXPECT_EQ(file.tell(), 9u);
    EXPECT_EQ(file.getNumBytes(), 2u);
    EXPECT_EQ(file.getType(), FILE_CLASS_BIT);
}

TEST(FileBit, ReadsBeyondTheEndGiveZero)
{
    cFileBit file(std::vector<uint8_t>{0xE0});
    file.seek(5);
    // Three bits left: they become bits 7 to 5.
    EXPECT_EQ(file.read_bits(8), 0xE0u);
    EXPECT_EQ(file.tell(), 8u);
    EXPECT_TRUE(file.eof());
    EXPECT_FALSE(file.read_bit());
    EXPECT_EQ(file.tell(), 8u);

    cFileBit two(std::vector<uint8_t>{0x12, 0x34});
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(two.read(out, 4), 4u);
    // A byte read takes its first bit as the most significant: stored bytes come back mirrored.
    EXPECT_EQ(out[0], 0x48);
    // 0x34 is 0011 0100, which read from its lowest bit gives 0010 1100, or 0x2C.
    EXPECT_EQ(out[1], 0x2C);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0);
}

TEST(FileBit, BytesRoundTripAtAnyBitOffset)
{
    cFileBit file;
    file.write_bit(true);
    const uint8_t bytes[3] = {0xA5, 0x00, 0xFF};
    // The position is 1 here, so each byte straddles two stored bytes.
    EXPECT_EQ(file.write(bytes, 3), 3u);
    EXPECT_EQ(file.write(nullptr, 3), 0u);
    file.seek(1);
    uint8_t out[3] = {};
    EXPECT_EQ(file.read(out, 3), 3u);
    EXPECT_EQ(out[0], 0xA5);
    EXPECT_EQ(out[2], 0xFF);
}

TEST(FileBit, WritingAfterASeekBeyondTheEndGrowsWithZeros)
{
    cFileBit file;
    // Bit 20 is bit 4 of byte 2, hence 0x10 behind two zero bytes.
    file.seek(20);
    file.write_bit(true);
    EXPECT_EQ(bytesOf(file), (std::vector<uint8_t>{0x00, 0x00, 0x10}));
    cFileBit copy(file);
    EXPECT_EQ(bytesOf(copy), bytesOf(file));
    EXPECT_EQ(copy.tell(), 21u);
}

TEST(FileBitOld, ByteTransfersAreAligned)
{
    cFileBitOld file;
    // One bit puts the position at 1. The byte write rounds it up to 8 and ends at 8 + 16 = 24,
    // leaving the rest of byte 0 unused.
    file.write_bit(true);
    const uint8_t two[2] = {0x11, 0x22};
    EXPECT_EQ(file.write(two, 2), 2u);
    EXPECT_EQ(file.tell(), 24u);
    EXPECT_EQ(file.getNumBytes(), 3u);
    EXPECT_EQ(file.getData()[1], 0x11);
    EXPECT_EQ(file.getType(), FILE_CLASS_BIT_OLD);

    // The read rounds up in the same way, so seeking to 1 finds the bytes that were written from
    // bit 8.
    file.seek(1);
    uint8_t out[2] = {};
    EXPECT_EQ(file.read(out, 2), 2u);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[1], 0x22);
    EXPECT_EQ(file.tell(), 24u);
}

TEST(FileBitOld, StaysWithinItsData)
{
    cFileBitOld file(std::vector<uint8_t>{1, 2, 3});
    // A block inside the data lands at the position, not on the data's last bytes.
    file.seek(8);
    const uint8_t one = 0x77;
    file.write(&one, 1);
    EXPECT_EQ(file.getData()[1], 0x77);
    EXPECT_EQ(file.getData()[2], 3);
    // A read past the data delivers zeros for the missing bytes.
    file.seek(16);
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(file.read(out, 4), 4u);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[3], 0);
    // A write after a seek beyond the end fills the gap with zeros.
    file.seek(48);
    file.write(&one, 1);
    EXPECT_EQ(file.getNumBytes(), 7u);
    EXPECT_EQ(file.getData()[5], 0);
    EXPECT_EQ(file.getData()[6], 0x77);
    // No multi-bit values here.
    file.write_bits(0xFF, 8);
    EXPECT_EQ(file.getNumBytes(), 7u);
    file.seek(0);
    EXPECT_EQ(file.read_bits(8), 0u);
}
