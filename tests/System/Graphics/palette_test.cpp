/*
 * Checks the 256-entry colour table: entry order, whole-table edits, colour searches, and saving
 * and loading in JASC text and RIFF form. The format tests compare raw file bytes with a
 * spelled-out layout, so a mistake shared by writer and reader still shows. setEntry takes blue,
 * green, red while getEntry gives red, green, blue, and the expected values rest on that order.
 */
#include "palette.h"
#include "savingDestinations.h"
#include "scratchFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Kel;

namespace {

// SetUp creates the scratch folder and TearDown removes it with its contents, so no file of one
// test is left for the next.
class PaletteFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mFolder = kelTest::scratchFolder("kelPalette");
        std::filesystem::create_directories(mFolder);
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

    std::string path(const char* name) const { return (mFolder / name).string(); }

    static std::vector<unsigned char> read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Opening for output replaces the old content, so one name can serve a series of broken files.
    static void write(const std::string& file, const std::vector<unsigned char>& bytes)
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::filesystem::path mFolder;
};

// Entry i is red i, green i * 7 modulo 256 and blue 255 - i, so entry 100 is 100, 188, 155.
// Channels that run differently expose a swapped order.
cPalette ramp()
{
    cPalette palette;
    for (unsigned i = 0; i < 256; ++i)
        palette.setEntry(uint16_t(i), static_cast<unsigned char>(255 - i), static_cast<unsigned char>(i * 7),
                         static_cast<unsigned char>(i));
    return palette;
}

} // namespace

TEST(Palette, EntriesAreStoredInReverseOrder)
{
    cPalette palette;
    unsigned char r = 1, g = 1, b = 1;
    palette.getEntry(5, r, g, b);
    EXPECT_EQ(r + g + b, 0);
    palette.setEntry(5, 10, 20, 30);
    palette.getEntry(5, r, g, b);
    EXPECT_EQ(r, 30);
    EXPECT_EQ(g, 20);
    EXPECT_EQ(b, 10);
    unsigned char bytes[768];
    palette.getPalette(bytes);
    // Entry 5 starts at byte 5 x 3 = 15, red first and blue last.
    EXPECT_EQ(bytes[15], 30);
    EXPECT_EQ(bytes[17], 10);
    // Indices outside the table change nothing.
    palette.setEntry(256, 1, 2, 3);
    // A read past the table leaves the caller's variables as they were. The write to 256 above,
    // cut to a byte, would have hit entry 0.
    r = g = b = 99;
    palette.getEntry(300, r, g, b);
    EXPECT_EQ(r, 99);
    unsigned char after[768];
    palette.getPalette(after);
    EXPECT_EQ(memcmp(bytes, after, 768), 0);
}

TEST(Palette, WholeTableOperations)
{
    cPalette palette;
    palette.setDefaultGrayscale();
    unsigned char entries[256][3];
    palette.getPalette(entries);
    EXPECT_EQ(entries[77][0], 77);
    EXPECT_EQ(entries[77][2], 77);
    palette.setEntry(1, 3, 2, 1); // red 1, green 2, blue 3
    palette.swapRedAndBlue();
    unsigned char r, g, b;
    palette.getEntry(1, r, g, b);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(b, 1);
    // These entries were taken before the edits, so the new table is the plain grey ramp.
    const cPalette copy(entries);
    copy.getEntry(200, r, g, b);
    EXPECT_EQ(r, 200);
    palette.resetPalette();
    palette.getEntry(200, r, g, b);
    EXPECT_EQ(r + g + b, 0);
}

TEST(Palette, FindColorAndNearest)
{
    cPalette palette;
    for (unsigned i = 0; i < 256; ++i)
        palette.setEntry(uint16_t(i), 200, 200, 200);
    palette.setEntry(3, 0, 0, 100);  // red 100
    palette.setEntry(7, 0, 0, 120);  // red 120
    palette.setEntry(9, 0, 250, 0);  // close to the colour key
    palette.setEntry(255, 5, 5, 5);
    palette.setEntry(20, 200, 200, 255); // red 255
    uint16_t index = 999;
    EXPECT_TRUE(palette.findColor(100, 0, 0, index));
    EXPECT_EQ(index, 3);
    EXPECT_FALSE(palette.findColor(1, 2, 3, index));

    struct sCase
    {
        const char* name;
        unsigned r, g, b;
        unsigned expected;
    };
    // Red 110 is 10 away from entries 3 and 7, and the lower index wins. Pure green without an
    // exact entry gives 0, though entry 9 is only 5 away. For 5, 5, 5 the exact entry 255 is
    // passed over, and entry 3 is next at 95 x 95 + 25 + 25 = 9075.
    const sCase cases[] = {
        {"exact", 120, 0, 0, 7},
        {"first of equal distances", 110, 0, 0, 3},
        {"colour key without an exact entry", 0, 255, 0, 0},
        {"entry 255 is never chosen", 5, 5, 5, 3},
        {"queries beyond a byte", 100000, 200, 200, 20},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(palette.findNearestColor(c.r, c.g, c.b), c.expected) << c.name;
    palette.setEntry(12, 0, 255, 0);
    EXPECT_EQ(palette.findNearestColor(0, 255, 0), 12) << "colour key with an exact entry";

    // The three squares sum past 64 bits for one entry and not the other:
    // a sum that wrapped would pick black.
    cPalette wide;
    for (unsigned i = 0; i < 256; ++i)
        wide.setEntry(uint16_t(i), 0, 0, 0);
    // White's sum lies just below 2 x 2^64 and black's just above. Kept in 64 bits, white would
    // look almost 2^64 away and black near.
    wide.setEntry(1, 255, 255, 255);
    EXPECT_EQ(wide.findNearestColor(0xFFFFFFFFu, 0xFFFFFFFFu, 2097106u), 1) << "distances beyond 64 bits";
}

TEST_F(PaletteFiles, JascTextByteForByte)
{
    const cPalette palette = ramp();
    ASSERT_TRUE(palette.saveJascPal(path("ramp.pal").c_str()));
    // Each colour line is red, green, blue and ends in CR LF, so entry 2 reads 2 14 253.
    std::string expected = "JASC-PAL\r\n0100\r\n256\r\n";
    for (unsigned i = 0; i < 256; ++i)
        expected += std::to_string(i) + " " + std::to_string((i * 7) & 255) + " " + std::to_string(255 - i) + "\r\n";
    const auto bytes = read(path("ramp.pal"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
    cPalette other;
    EXPECT_FALSE(other.loadJascPal(path("ramp.pal").c_str()));
}

TEST_F(PaletteFiles, RiffPaletteByteForByteAndBack)
{
    const cPalette palette = ramp();
    ASSERT_TRUE(palette.saveMsPal(path("ramp.pal").c_str()));
    const auto bytes = read(path("ramp.pal"));
    // 24 header bytes, 256 x 4 entry bytes and 4 trailing zeros make 1052.
    ASSERT_EQ(bytes.size(), 1052u);
    // Numbers are little-endian: 0x0414 is 1044, the file less its first 8 bytes, and 0x0408 is
    // 1032, what follows the first 20. The last two bytes, 0x0100, count 256 entries.
    const unsigned char header[24] = {'R', 'I', 'F', 'F', 0x14, 0x04, 0, 0, 'P', 'A', 'L', ' ',
                                      'd', 'a', 't', 'a', 0x08, 0x04, 0, 0, 0x00, 0x03, 0x00, 0x01};
    EXPECT_EQ(memcmp(bytes.data(), header, 24), 0);
    // Each entry is red, green, blue, flags.
    for (unsigned i = 0; i < 256; ++i) {
        ASSERT_EQ(bytes[24 + 4 * i], i) << i;
        ASSERT_EQ(bytes[25 + 4 * i], (i * 7) & 255) << i;
        ASSERT_EQ(bytes[26 + 4 * i], 255 - i) << i;
        ASSERT_EQ(bytes[27 + 4 * i], 0) << i;
    }
    EXPECT_EQ(bytes[1048] | bytes[1049] | bytes[1050] | bytes[1051], 0);

    cPalette back;
    ASSERT_TRUE(back.loadMsPal(path("ramp.pal").c_str()));
    unsigned char a[768], b[768];
    palette.getPalette(a);
    back.getPalette(b);
    EXPECT_EQ(memcmp(a, b, 768), 0);
}

TEST_F(PaletteFiles, RiffEntriesAreRedGreenBlueFlags)
{
    // A file as other programs write it: flags in the fourth byte of each entry.
    std::vector<unsigned char> file = {'R', 'I', 'F', 'F', 0x14, 0x04, 0, 0, 'P', 'A', 'L', ' ',
                                       'd', 'a', 't', 'a', 0x08, 0x04, 0, 0, 0x00, 0x03, 0x00, 0x01};
    // This file ends after the entries, without the 4 zeros saveMsPal adds, and sets flags on two
    // entries in three; neither may disturb the load.
    for (unsigned i = 0; i < 256; ++i) {
        const unsigned char entry[4] = {uint8_t(i), uint8_t(i / 2), uint8_t(255 - i), uint8_t(i % 3 ? 0x04 : 0)};
        file.insert(file.end(), entry, entry + 4);
    }
    write(path("other.pal"), file);
    cPalette palette;
    ASSERT_TRUE(palette.loadMsPal(path("other.pal").c_str()));
    for (unsigned i = 0; i < 256; ++i) {
        unsigned char r, g, b;
        palette.getEntry(uint16_t(i), r, g, b);
        ASSERT_EQ(r, i) << i;
        ASSERT_EQ(g, i / 2) << i;
        ASSERT_EQ(b, 255 - i) << i;
    }
}

TEST_F(PaletteFiles, BadPaletteFilesLeaveThePaletteUnchanged)
{
    const cPalette palette = ramp();
    ASSERT_TRUE(palette.saveMsPal(path("good.pal").c_str()));
    const auto good = read(path("good.pal"));
    struct sCase
    {
        const char* name;
        size_t offset;
        unsigned char value;
        size_t keep; // bytes kept of the file
    };
    // Where only the length is at fault, 'R' at offset 0 rewrites what is already there. A 2 in
    // byte 23 makes the count 512, and 600 bytes hold just 144 of the 256 entries.
    const sCase cases[] = {
        {"not RIFF", 0, 'X', 1052},      {"not PAL", 9, 'X', 1052},     {"not data", 12, 'X', 1052},
        {"version", 20, 0x01, 1052},
        {"count", 23, 0x02, 1052},       {"header cut", 0, 'R', 20},    {"entries cut", 0, 'R', 600},
        {"empty", 0, 'R', 0},
    };
    for (const sCase& c : cases) {
        auto bytes = good;
        if (c.offset < bytes.size())
            bytes[c.offset] = c.value;
        bytes.resize(c.keep);
        write(path("bad.pal"), bytes);
        cPalette target;
        // The grey table stands for the caller's earlier content. The ramp's entry 200 has blue
        // 55, so reading 200 there shows the old table was kept.
        target.setDefaultGrayscale();
        EXPECT_FALSE(target.loadMsPal(path("bad.pal").c_str())) << c.name;
        unsigned char entries[768];
        target.getPalette(entries);
        EXPECT_EQ(entries[3 * 40], 40) << c.name;
        EXPECT_EQ(entries[3 * 200 + 2], 200) << c.name;
    }
    cPalette target;
    EXPECT_FALSE(target.loadMsPal(path("missing.pal").c_str()));
    EXPECT_FALSE(target.loadMsPal(mFolder.string().c_str())) << "a folder";
    EXPECT_FALSE(target.loadMsPal(nullptr));
}

TEST_F(PaletteFiles, FailedWritesAreFailures)
{
    const cPalette palette = ramp();
    EXPECT_FALSE(palette.saveMsPal(path("no/such/folder.pal").c_str()));
    EXPECT_FALSE(palette.saveJascPal(path("no/such/folder.pal").c_str()));
    EXPECT_FALSE(palette.saveMsPal(nullptr));
    // A full device fails the write or the close.
    if (std::filesystem::exists("/dev/full")) {
        // Opening this device succeeds and writing to it fails for lack of space. Buffered output
        // may meet that only when flushed, so success cannot be reported before the close.
        EXPECT_FALSE(palette.saveMsPal("/dev/full"));
        EXPECT_FALSE(palette.saveJascPal("/dev/full"));
    }
}

TEST(PaletteSaving, SavingDestinations)
{
    // The same ramp goes through both savers; each lambda lets the helper choose the path and see
    // whether the save succeeded.
    const cPalette palette = ramp();
    kelTest::expectSavingDestinations([&](const std::string& path) { return palette.saveMsPal(path.c_str()); },
                                      "ramp.pal");
    kelTest::expectSavingDestinations([&](const std::string& path) { return palette.saveJascPal(path.c_str()); },
                                      "ramp.jasc");
}
