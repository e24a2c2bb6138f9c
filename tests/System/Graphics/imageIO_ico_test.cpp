/*
 * Tests cIO_ico on icon files that icoFile assembles from a list of Icon descriptions, and on
 * reference files. Pixels and colours follow formulas in the position and the seed, so expectIcon
 * can work out the expected picture again from the same Icon without storing it. The rejection
 * cases are mostly a good file with one field changed at a fixed offset, so those offsets depend
 * on the layout icoFile writes.
 */
#include "imageIO_ico.h"

#include "imageFileTesting.h"
#include "imageReferences.h"

#include <gtest/gtest.h>

using namespace Kel;
using namespace imageFileTesting;
using namespace imageReferences;

namespace {

// The seed shifts the colour indices, so that images in one file differ in content as well as in
// size.
struct Icon
{
    unsigned width, height, bits;
    unsigned char seed;
};

// An icon file: directory, entries, then per image the info header, the
// colour table (entry i = (i, 2i, 3i) as red, green, blue), the bitmap and the
// mask. Pixel (x, y) of an image has index (seed + x + 3y) mod colours.
Bytes icoFile(const std::vector<Icon>& icons)
{
    // The directory takes 6 bytes and each entry 16. Of an entry only the image offset is filled
    // in, so the reader must get sides and depth from the info header.
    Bytes file(6 + 16 * icons.size(), 0);
    put16(file, 2, 1);
    put16(file, 4, unsigned(icons.size()));
    for (size_t n = 0; n < icons.size(); ++n) {
        const Icon& icon = icons[n];
        const size_t colors = icon.bits <= 8 ? size_t(1) << icon.bits : 0;
        // Rows are rounded up to whole bytes and then to a multiple of 4: 5 pixels of 4 bits are
        // 20 bits, so 3 bytes, stored as 4.
        const size_t padded = ((icon.bits * icon.width + 7) / 8 + 3) / 4 * 4;
        // The mask has one bit a pixel, in rows padded to 32 bits.
        const size_t maskRow = (icon.width + 31) / 32 * 4;
        Bytes image(40 + 4 * colors + padded * icon.height + maskRow * icon.height, 0);
        put32(image, 0, 40);
        put32(image, 4, icon.width);
        // The info header of an icon counts the rows of bitmap and mask together, hence twice the
        // height.
        put32(image, 8, icon.height * 2);
        put16(image, 12, 1);
        put16(image, 14, icon.bits);
        for (size_t i = 0; i < colors; ++i) {
            // Table entries are stored as blue, green, red and a fourth byte left at zero.
            image[40 + 4 * i] = uint8_t(3 * i);
            image[41 + 4 * i] = uint8_t(2 * i);
            image[42 + 4 * i] = uint8_t(i);
        }
        unsigned char* bitmap = image.data() + 40 + 4 * colors;
        // Deeper images keep a bitmap of zeros.
        for (unsigned y = 0; y < icon.height && colors; ++y)
            for (unsigned x = 0; x < icon.width; ++x) {
                const unsigned index = (icon.seed + x + 3 * y) % colors;
                // Rows are stored bottom first, so y = 0 goes into the last one.
                unsigned char* row = bitmap + (icon.height - 1 - y) * padded;
                // At 4 bits an even column takes the high half of the byte. A 1-bit image matches
                // neither branch and keeps a zero bitmap.
                if (icon.bits == 8)
                    row[x] = uint8_t(index);
                else if (icon.bits == 4)
                    row[x / 2] |= uint8_t(index << (x % 2 ? 0 : 4));
            }
        // The offset must be taken before the image is appended, while the file's size is still
        // the place where the image will begin.
        put32(file, 6 + 16 * n + 12, uint32_t(file.size()));
        file.insert(file.end(), image.begin(), image.end());
    }
    return file;
}

void expectIcon(const cImage& picture, const Icon& icon, const char* name)
{
    ASSERT_EQ(picture.getPixelFormat().getFormat(), PF_P8) << name;
    ASSERT_EQ(picture.getWidth(), icon.width) << name;
    ASSERT_EQ(picture.getHeight(), icon.height) << name;
    const unsigned colors = 1u << icon.bits;
    for (unsigned y = 0; y < icon.height; ++y)
        for (unsigned x = 0; x < icon.width; ++x)
            ASSERT_EQ(picture.getPixel(x, y), (icon.seed + x + 3 * y) % colors) << name << " at " << x << ", " << y;
    cPalette palette;
    picture.getPalette(palette);
    // Entries past the image's own colours must be black. The casts wrap as in icoFile: entry 200
    // has green 400 - 256 = 144.
    for (unsigned i = 0; i < 256; ++i) {
        unsigned char r, g, b;
        palette.getEntry(uint16_t(i), r, g, b);
        const bool used = i < colors;
        EXPECT_EQ(r, used ? uint8_t(i) : 0) << name << " entry " << i;
        EXPECT_EQ(g, used ? uint8_t(2 * i) : 0) << name << " entry " << i;
        EXPECT_EQ(b, used ? uint8_t(3 * i) : 0) << name << " entry " << i;
    }
}

} // namespace

TEST(ImageIco, TheFlagsPickTheImage)
{
    const std::vector<Icon> icons = {{16, 16, 4, 1}, {5, 3, 8, 40}};
    const Bytes file = icoFile(icons);
    cIO_ico ico;
    cImage picture;
    ASSERT_TRUE(load(ico, file, picture, 0));
    expectIcon(picture, icons[0], "first");
    ASSERT_TRUE(load(ico, file, picture, 1));
    expectIcon(picture, icons[1], "second");
    cImage kept = marker();
    // Two images have indices 0 and 1, so 2 is the first that does not exist.
    EXPECT_FALSE(load(ico, file, kept, 2));
    EXPECT_TRUE(isMarker(kept));
}

TEST(ImageIco, ReadsWhatOtherProgramsWrite)
{
    expectReferencesMatch<cIO_ico>("ico");
}

TEST(ImageIco, TheColorTableHoldsTheColorsUsed)
{
    // Three colours of a 4-bit image: the bitmap follows the third.
    Bytes file = icoFile({{5, 3, 4, 0}});
    // 22 is the directory plus a single entry, 6 + 16.
    const size_t image = 22, table = image + 40;
    put32(file, image + 32, 3);
    // Entries 3 to 15 are cut out, 52 bytes, so the bitmap directly follows the third colour. The
    // image offset still holds because it points at the info header before the cut.
    file.erase(file.begin() + long(table + 3 * 4), file.begin() + long(table + 16 * 4));
    cIO_ico ico;
    cImage picture;
    ASSERT_TRUE(load(ico, file, picture));
    // Indices reach 4 + 3 x 2 = 10, beyond the three stored colours, and must still come through
    // unchanged.
    for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 5; ++x)
            ASSERT_EQ(picture.getPixel(x, y), (x + 3 * y) % 16) << x << ", " << y;
    unsigned char r, g, b;
    cPalette palette;
    picture.getPalette(palette);
    palette.getEntry(2, r, g, b);
    // Entry 2 is the last one in the file, with blue 3 x 2. Entry 3 has been removed and must read
    // as black.
    EXPECT_EQ(b, 6);
    palette.getEntry(3, r, g, b);
    EXPECT_EQ(r + g + b, 0);
}

TEST(ImageIco, RejectsBadFilesAndKeepsThePicture)
{
    const Bytes good = icoFile({{4, 4, 8, 0}});
    // The good copies are changed by index further down, so the order matters. The truncated
    // bitmap loses the 16 mask bytes and two bytes more, which cuts into the bitmap itself.
    std::vector<HostileFile> cases = {
        {"empty", {}},
        {"1-bit image", icoFile({{8, 8, 1, 0}})},
        {"24-bit image", icoFile({{4, 4, 24, 0}})},
        {"32-bit image", icoFile({{4, 4, 32, 0}})},
        {"a PNG image", good},
        {"a 108-byte header", good},
        {"run-length compression", good},
        {"more colours used than the depth gives", good},
        {"reserved", good},
        {"type 3", good},
        {"count beyond the entries", good},
        {"offset beyond the end", good},
        {"width 0", good},
        {"height 1 (no image rows)", good},
        {"negative width", good},
        {"truncated bitmap", Bytes(good.begin(), good.begin() + long(good.size() - 16 - 2))},
        {"directory only", Bytes(good.begin(), good.begin() + 6)},
    };
    // A PNG signature and the start of its first chunk, put where the info header would begin.
    const uint8_t png[16] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    std::copy(png, png + 16, cases[4].file.begin() + 22);
    put32(cases[5].file, 22, 108);
    put32(cases[6].file, 22 + 16, 1);
    put32(cases[7].file, 22 + 32, 257);
    cases[8].file[0] = 1;
    cases[9].file[2] = 3;
    put16(cases[10].file, 4, 300);
    // Adding the 40 header bytes and the 1024 of the colour table to this offset passes 2^32, so a
    // 32-bit sum would wrap to a small value.
    put32(cases[11].file, 6 + 12, 0xFFFFFF00u);
    put32(cases[12].file, 22 + 4, 0);
    // Halving a stored height of 1 leaves no rows.
    put32(cases[13].file, 22 + 8, 1);
    put32(cases[14].file, 22 + 4, uint32_t(-4));
    expectRejected<cIO_ico>(cases);
    cIO_ico ico;
    cImage picture;
    // The unchanged file must load, which shows that the cases made from it fail because of their
    // changes.
    EXPECT_TRUE(load(ico, good, picture));
}
