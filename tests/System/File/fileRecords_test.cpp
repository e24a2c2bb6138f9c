/*
 * Pins the stored layout of the header and chunk records by saving them to a memory file and
 * comparing the raw bytes with values worked out by hand. The position is then set back to 0,
 * because saving leaves it at the end, and the record is loaded again. The last test starts from a
 * truncated buffer instead and checks what a partial load leaves behind.
 */
#include "fileChunk.h"
#include "fileHeader.h"
#include "fileMem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Kel;

TEST(FileRecords, HeaderSavesItsExactBytes)
{
    _sHeader header;
    std::memcpy(header.tag, "KELF", 4);
    header.byte = 0x11;
    header.bytes[0] = 0x21;
    header.bytes[1] = 0x22;
    header.bytes[2] = 0x23;
    header.word = 0x44332211;
    // Word i carries i in its lowest and highest byte, so word 28 shows 28 at offsets 124 and 127,
    // the last byte of the record.
    for (int i = 0; i < 29; ++i)
        header.words[i] = 0x01000000u * i + i;
    cFileMem file;
    EXPECT_EQ(header.save(file), 128u);
    ASSERT_EQ(file.size(), 128u);
    const uint8_t* b = file.getData();
    EXPECT_EQ(std::memcmp(b, "KELF", 4), 0);
    EXPECT_EQ(b[4], 0x11);
    EXPECT_EQ(b[5], 0x21);
    EXPECT_EQ(b[7], 0x23);
    EXPECT_EQ(b[8], 0x11);
    EXPECT_EQ(b[11], 0x44);
    EXPECT_EQ(b[12 + 4 * 28], 28);
    EXPECT_EQ(b[12 + 4 * 28 + 3], 28);

    file.seek(0);
    _sHeader loaded;
    EXPECT_EQ(loaded.load(file), 128u);
    EXPECT_EQ(std::memcmp(&loaded, &header, sizeof header), 0);
    _sHeader assigned;
    assigned = header;
    EXPECT_EQ(std::memcmp(&assigned, &header, sizeof header), 0);
}

TEST(FileRecords, ChunkSavesItsExactBytes)
{
    // The id is stored in 16 bits: 0x12345 becomes 0x2345, and bytes 2 and 3 stay zero.
    const _sFile_chunk chunk(0x12345, 7, 9);
    cFileMem file;
    EXPECT_EQ(chunk.save(file), 16u);
    const std::vector<uint8_t> expected = {0x45, 0x23, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(file.getData(), file.getData() + file.size()), expected);
    file.seek(0);
    _sFile_chunk loaded;
    EXPECT_EQ(loaded.load(file), 16u);
    EXPECT_EQ(loaded.id, 0x2345);
    EXPECT_EQ(loaded.first, 7u);
    EXPECT_EQ(loaded.second, 9u);
}

TEST(FileRecords, ShortChunkKeepsWhatCouldNotBeRead)
{
    // Ten bytes end in the middle of second: its low half becomes 4 and its high half keeps
    // 0xFFFF.
    const uint8_t ten[10] = {1, 0, 2, 0, 3, 0, 0, 0, 4, 0};
    cFileMem file(10, ten);
    _sFile_chunk chunk(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    chunk.reserved1 = 0xAAAAAAAA;
    EXPECT_EQ(chunk.load(file), 10u);
    EXPECT_EQ(chunk.id, 1);
    EXPECT_EQ(chunk.first, 3u);
    EXPECT_EQ(chunk.second, 0xFFFF0004u);
    EXPECT_EQ(chunk.reserved1, 0xAAAAAAAAu);
}
