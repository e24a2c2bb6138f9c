/*
 * Exercises pictures through their public calls, from sizing the canvas to conversion, copying,
 * cropping and grey scale. Many tests take a picture from numbered(), change it, then ask tag()
 * which original position a pixel should have come from, so a shifted or mixed-up row shows as a
 * wrong number. Several canvases have a pitch wider than the picture, which catches code that
 * steps by the width where it needs the pitch. No test depends on another.
 */
#include "image.h"

#include "MemMgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using namespace Kel;

namespace {

// A picture whose every pixel names its own position: (y << 8 | x) plus a tag.
cImage numbered(ePixelFormat format, uint16_t width, uint16_t height, uint16_t pitch = 0)
{
    cImage image;
    const unsigned bytes = pitch ? image.setCanvas(cPixelFormat(format), width, height, pitch, nullptr)
                                 : image.setCanvas(cPixelFormat(format), width, height);
    EXPECT_NE(bytes, 0u);
    image.clrCanvas();
    // The loop stays inside the width, so padding up to the pitch gets no number. In PF_A8R8G8B8
    // the value reads as alpha 0xAB, red 0, green y, blue x.
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            image.setPixel(x, y, Color(0xAB000000u | y << 8 | x));
    return image;
}

// Gives the value numbered() left at x, y, cut to what a pixel of that many bytes holds: (3, 2) is
// 0xAB000203 in 4 bytes and 0x000203 in 3.
unsigned tag(unsigned x, unsigned y, unsigned bytes)
{
    const unsigned value = 0xAB000000u | y << 8 | x;
    // Four bytes must skip the mask, since shifting a 32-bit 1 by 32 is undefined.
    return bytes >= 4 ? value : value & ((1u << (8 * bytes)) - 1);
}

} // namespace

TEST(Image, DefaultIsAnEmptyArgbPicture)
{
    const cImage image;
    EXPECT_EQ(image.getData(), nullptr);
    EXPECT_EQ(image.getWidth(), 0u);
    EXPECT_EQ(image.getHeight(), 0u);
    EXPECT_EQ(image.getPitch(), 0u);
    EXPECT_EQ(image.getPixelFormat().getFormat(), PF_A8R8G8B8);
    EXPECT_EQ(image.getBitsPerPixel(), 32);
    EXPECT_EQ(image.getPixel(0, 0), 0u);
    EXPECT_EQ(image.getDataFP(), nullptr);
}

TEST(Image, CanvasSizesAndFailures)
{
    cImage image;
    // setCanvas returns the buffer's bytes, 10 x 4 x 3, while the pitch counts pixels. With a
    // pitch given, as below, the bytes follow it and not the width: 16 x 3 x 2 is 96.
    EXPECT_EQ(image.setCanvas(cPixelFormat(PF_R8G8B8), 10, 4), 120u);
    EXPECT_EQ(image.getPitch(), 10u);
    EXPECT_EQ(image.setCanvas(cPixelFormat(PF_R5G6B5), 10, 3, 16, nullptr), 96u);
    EXPECT_EQ(image.getWidth(), 10u);
    EXPECT_EQ(image.getPitch(), 16u);
    image.clrCanvas();
    image.setPixel(9, 2, Color(0xBEEF));
    EXPECT_EQ(image.getData()[(2 * 16 + 9) * 2], 0xEF);
    // The largest canvas: 65535 x 65535 pixels of 4 bytes would need 16 GiB.
    struct sCase
    {
        const char* name;
        cPixelFormat format;
        uint16_t width, height, pitch;
    };
    const sCase cases[] = {
        {"zero width", cPixelFormat(PF_A8R8G8B8), 0, 5, 0},
        {"zero height", cPixelFormat(PF_A8R8G8B8), 5, 0, 5},
        {"pitch below width", cPixelFormat(PF_A8R8G8B8), 8, 2, 4},
        {"4 GiB or more", cPixelFormat(PF_A8R8G8B8), 65535, 65535, 65535},
        {"4 GiB and 128 KiB, which 32 bits wrap to 128 KiB", cPixelFormat(PF_A8R8G8B8), 32768, 32769, 32768},
        {"no whole bytes per pixel", cPixelFormat(4, 0xF, 0, 0, 0), 4, 4, 4},
    };
    for (const sCase& c : cases) {
        // Starting from a filled picture shows that a refused canvas also drops the old one, and
        // that later calls cope with the empty picture left behind.
        cImage target = numbered(PF_A8R8G8B8, 3, 3);
        EXPECT_EQ(target.setCanvas(c.format, c.width, c.height, c.pitch, nullptr), 0u) << c.name;
        EXPECT_EQ(target.getData(), nullptr) << c.name;
        EXPECT_EQ(target.getWidth(), 0u) << c.name;
        EXPECT_EQ(target.getHeight(), 0u) << c.name;
        EXPECT_EQ(target.getPixel(0, 0), 0u) << c.name;
        EXPECT_FALSE(target.mirrorVertical()) << c.name;
        EXPECT_FALSE(target.crop(0, 0, 1, 1)) << c.name;
        EXPECT_EQ(target.getImage(cPixelFormat(PF_A8R8G8B8), nullptr), 0u) << c.name;
        const cImage copy(target);
        EXPECT_EQ(copy.getData(), nullptr) << c.name;
        EXPECT_EQ(copy.getWidth(), 0u) << c.name;
    }
}

TEST(Image, PixelAccessByFormat)
{
    cImage image = numbered(PF_R8G8B8, 4, 3);
    EXPECT_EQ(image.getPixel(3, 2), tag(3, 2, 3));
    EXPECT_EQ(image.getPixel(4, 0), 0u);
    EXPECT_EQ(image.getPixel(0, 3), 0u);
    image.setPixelPal(1, 1, 7);
    EXPECT_EQ(image.getPixel(1, 1), tag(1, 1, 3)) << "setPixelPal outside PF_P8";

    cPalette palette;
    cImage indexed;
    ASSERT_EQ(indexed.setCanvas(cPixelFormat(PF_P8), 4, 4, &palette), 16u);
    indexed.clrCanvas();
    // Each setter works on its own kind of picture and is ignored on the other, so the cleared 0
    // must survive.
    indexed.setPixel(1, 1, Color(9));
    EXPECT_EQ(indexed.getPixel(1, 1), 0u) << "setPixel on PF_P8";
    // Indices are cut to a byte, so 0x105 stores 5.
    indexed.setPixelPal(1, 1, 0x105);
    EXPECT_EQ(indexed.getPixel(1, 1), 5u);

    cImage floats;
    ASSERT_EQ(floats.setCanvas(cPixelFormat(PF_FLOAT), 2, 2), 12u);
    EXPECT_EQ(floats.getDataFP(), reinterpret_cast<float*>(floats.getData()));
}

TEST(Image, GetImageThroughThePaletteAndTheConverter)
{
    cImage indexed;
    ASSERT_EQ(indexed.setCanvas(cPixelFormat(PF_P8), 10, 4), 40u);
    // Without a destination getImage just returns the bytes needed, 10 x 4 x 4, so a caller can
    // size its buffer first.
    EXPECT_EQ(indexed.getImage(cPixelFormat(PF_A8R8G8B8), nullptr), 160u);
    cPalette palette;
    // setEntry takes blue, green, red. Entry 5 is pure green, the colour key, and entry 6 is red
    // 0x10, green 0x20, blue 0x30.
    palette.setEntry(5, 0, 255, 0);
    palette.setEntry(6, 0x30, 0x20, 0x10); // red 0x10
    indexed.setPalette(palette);
    for (unsigned y = 0; y < 4; ++y)
        for (unsigned x = 0; x < 10; ++x)
            indexed.setPixelPal(x, y, x % 2 ? 5 : 6);
    std::vector<unsigned char> out(160);
    EXPECT_EQ(indexed.getImage(cPixelFormat(PF_A8R8G8B8), out.data()), 160u);
    uint32_t first, second;
    memcpy(&first, &out[0], 4);
    memcpy(&second, &out[4], 4);
    // Column 0 uses entry 6 and comes out opaque; column 1 uses entry 5, and the colour key gets
    // alpha 0.
    EXPECT_EQ(first, 0xFF102030u);
    EXPECT_EQ(second, 0x0000FF00u);

    // Rows are read at the pitch and written packed.
    const cImage padded = numbered(PF_A8R8G8B8, 3, 2, 5);
    std::vector<unsigned char> rgb(18);
    EXPECT_EQ(padded.getImage(cPixelFormat(PF_B8G8R8), rgb.data()), 18u);
    // Packed rows put (1, 1) at pixel 1 x 3 + 1 = 4; stepping the output by the source's pitch of
    // 5 would put it at 6.
    EXPECT_EQ(rgb[3 * 4 + 0], 0x00); // (1, 1): red 0 in byte 0
    EXPECT_EQ(rgb[3 * 4 + 1], 0x01); // green = y
    EXPECT_EQ(rgb[3 * 4 + 2], 0x01); // blue = x
}

TEST(Image, SetImageConvertsEvenFromItself)
{
    cImage source = numbered(PF_A8R8G8B8, 5, 3, 8);
    cImage target;
    // setImage returns the pixel count, 5 x 3, and not bytes as setCanvas and getImage do. The
    // result is packed although the source has a pitch of 8.
    EXPECT_EQ(target.setImage(cPixelFormat(PF_R5G6B5), source), 15u);
    EXPECT_EQ(target.getPitch(), 5u);
    EXPECT_EQ(target.getPixel(4, 2), cPixelFormat(PF_R5G6B5).buildPixel(0u, 2u, 4u, 0xABu));
    // Source and target are one object here, so the old pixels must be read before their buffer is
    // replaced. Pixel (4, 2) has blue 4 and green 2, which the new layout holds as 0xAB040200.
    EXPECT_EQ(source.setImage(cPixelFormat(PF_A8B8G8R8), source), 15u);
    EXPECT_EQ(source.getPixel(4, 2), 0xAB040200u);
    cImage empty;
    EXPECT_EQ(target.setImage(cPixelFormat(PF_R5G6B5), empty), 0u);
    EXPECT_EQ(target.getData(), nullptr);
}

TEST(Image, CopyAndAssignment)
{
    const cImage source = numbered(PF_A8R8G8B8, 3, 2, 4);
    cImage copy(source);
    EXPECT_EQ(copy.getWidth(), 3u);
    EXPECT_EQ(copy.getPitch(), 4u);
    EXPECT_NE(copy.getData(), source.getData());
    EXPECT_EQ(memcmp(copy.getData(), source.getData(), 4 * 4 * 2), 0);
    cImage assigned = numbered(PF_R8G8B8, 9, 9);
    assigned = source;
    EXPECT_EQ(assigned.getPixel(2, 1), tag(2, 1, 4));
    // Self-assignment must keep the buffer: freeing it before copying would lose the pixels.
    const unsigned char* before = assigned.getData();
    assigned = assigned;
    EXPECT_EQ(assigned.getData(), before);
    EXPECT_EQ(assigned.getPixel(2, 1), tag(2, 1, 4));
}

// A reader hands its finished picture over without copying the pixels.
TEST(Image, MoveHandsTheBufferOver)
{
    cImage source = numbered(PF_A8R8G8B8, 3, 2, 4);
    // Equal pixels would not tell a move from a copy, so the buffer's address is remembered and
    // compared.
    const unsigned char* pixels = source.getData();
    cImage target = numbered(PF_R8G8B8, 9, 9);
    target = std::move(source);
    EXPECT_EQ(target.getData(), pixels);
    EXPECT_EQ(target.getWidth(), 3u);
    EXPECT_EQ(target.getHeight(), 2u);
    EXPECT_EQ(target.getPitch(), 4u);
    EXPECT_EQ(target.getPixelFormat().getFormat(), PF_A8R8G8B8);
    EXPECT_EQ(target.getPixel(2, 1), tag(2, 1, 4));
    const cImage built(std::move(target));
    EXPECT_EQ(built.getData(), pixels);
    EXPECT_EQ(built.getPixel(2, 1), tag(2, 1, 4));
}

TEST(Image, Mirrors)
{
    cImage image = numbered(PF_A8R8G8B8, 3, 3, 4);
    EXPECT_TRUE(image.mirrorVertical());
    EXPECT_EQ(image.getPixel(1, 0), tag(1, 2, 4));
    EXPECT_EQ(image.getPixel(1, 1), tag(1, 1, 4));
    EXPECT_TRUE(image.mirrorHorizontal());
    // After both flips the corner holds (2, 2). Mirroring over the pitch of 4 would bring padding
    // into column 0.
    EXPECT_EQ(image.getPixel(0, 0), tag(2, 2, 4));

    cImage floats;
    ASSERT_NE(floats.setCanvas(cPixelFormat(PF_FLOAT), 2, 1), 0u);
    const unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
    memcpy(floats.getData(), bytes, 6);
    EXPECT_TRUE(floats.mirrorHorizontal());
    // A PF_FLOAT pixel takes 3 bytes here, and pixels swap as whole units with their bytes in
    // order.
    const unsigned char swapped[6] = {4, 5, 6, 1, 2, 3};
    EXPECT_EQ(memcmp(floats.getData(), swapped, 6), 0);

    cImage wide;
    ASSERT_NE(wide.setCanvas(cPixelFormat(64, 0xFF, 0, 0, 0), 2, 2), 0u);
    EXPECT_FALSE(wide.mirrorHorizontal());
}

TEST(Image, CropNormalisesAndCutsTheRectangle)
{
    struct sCase
    {
        const char* name;
        int x, y, w, h;
        bool ok;
        unsigned left, top, width, height;
    };
    // Overhang is cut off, but a requested width above the picture's is refused. Starting at -3
    // with width 5 leaves columns 0 and 1, and -2 with height 6 leaves 4 rows.
    const sCase cases[] = {
        {"negative size swaps the corners", 10, 10, -5, -5, true, 5, 5, 5, 5},
        {"plain", 2, 3, 4, 5, true, 2, 3, 4, 5},
        {"whole", 0, 0, 20, 20, true, 0, 0, 20, 20},
        {"zero width", 3, 3, 0, 4, false, 0, 0, 20, 20},
        {"wider than the picture", 0, 0, 21, 4, false, 0, 0, 20, 20},
        {"reaching past the right edge", 15, 0, 10, 4, true, 15, 0, 5, 4},
        {"starting left of the picture", -3, -2, 5, 6, true, 0, 0, 2, 4},
        {"wholly outside", 40, 40, 5, 5, false, 0, 0, 20, 20},
    };
    for (const sCase& c : cases) {
        cImage image = numbered(PF_A8R8G8B8, 20, 20, 24);
        EXPECT_EQ(image.crop(c.x, c.y, c.w, c.h), c.ok) << c.name;
        EXPECT_EQ(image.getWidth(), c.width) << c.name;
        EXPECT_EQ(image.getHeight(), c.height) << c.name;
        if (!c.ok)
            continue;
        // A crop repacks the rows, so even the whole-picture case goes from pitch 24 to 20.
        EXPECT_EQ(image.getPitch(), c.width) << c.name;
        EXPECT_EQ(image.getPixel(0, 0), tag(c.left, c.top, 4)) << c.name;
        EXPECT_EQ(image.getPixel(c.width - 1, c.height - 1), tag(c.left + c.width - 1, c.top + c.height - 1, 4))
            << c.name;
    }
}

TEST(Image, AlphaBoxAndAlphaTest)
{
    cImage image;
    ASSERT_NE(image.setCanvas(cPixelFormat(PF_A8R8G8B8), 10, 10), 0u);
    image.clrCanvas();
    int x, y, w, h;
    EXPECT_FALSE(image.hasAlpha());
    // With alpha 0 everywhere the box is the whole picture. Width and height are last minus first
    // position, so 10 columns give 9 and the single pixel set below gives 0.
    EXPECT_TRUE(image.cropAlphaBox(x, y, w, h));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 9);
    EXPECT_EQ(h, 9);
    image.setPixel(3, 7, Color(0x01000000u));
    EXPECT_TRUE(image.hasAlpha());
    EXPECT_TRUE(image.cropAlphaBox(x, y, w, h));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    image.setPixel(8, 2, Color(0xFF000000u));
    EXPECT_TRUE(image.cropAlphaBox(x, y, w, h));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 2);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 5);

    // The pixels hold 0xAB in the top byte, but this layout has no alpha, so that byte must not
    // count.
    cImage opaque = numbered(PF_X8R8G8B8, 4, 4);
    x = y = w = h = 5;
    EXPECT_FALSE(opaque.cropAlphaBox(x, y, w, h));
    EXPECT_EQ(x + y + w + h, 0);
    EXPECT_FALSE(opaque.hasAlpha());
}

TEST(Image, CopyPartCutsTheBlockToBothPictures)
{
    const cImage rgb = numbered(PF_R8G8B8, 4, 4);
    cImage target = numbered(PF_A8R8G8B8, 6, 6);
    EXPECT_FALSE(target.copyPart(rgb, 0, 0, 2, 2, 0, 0)) << "different layouts";

    struct sCase
    {
        const char* name;
        uint16_t sx, sy, w, h, dx, dy;
        unsigned width, height; // of the block actually copied
    };
    // The copied width is the smallest of the one asked for, what is left of the 5-wide source and
    // what is left of the 6-wide target. The last case gives min(65535, 3, 5) = 3, where 2 + 65535
    // in 16 bits would wrap to 1.
    const sCase cases[] = {
        {"inside", 1, 1, 2, 2, 3, 3, 2, 2},
        {"past the source", 3, 2, 5, 5, 0, 0, 2, 3},
        {"past the target", 0, 0, 4, 4, 4, 5, 2, 1},
        {"start outside the source", 9, 0, 2, 2, 0, 0, 0, 0},
        {"start outside the target", 0, 0, 2, 2, 6, 0, 0, 0},
        {"wrapping sizes", 2, 2, 65535, 65535, 1, 1, 3, 3},
    };
    for (const sCase& c : cases) {
        const cImage source = numbered(PF_A8R8G8B8, 5, 5);
        cImage image;
        ASSERT_NE(image.setCanvas(cPixelFormat(PF_A8R8G8B8), 6, 6, 7, nullptr), 0u);
        image.clrCanvas();
        // A block cut down to nothing still counts as success.
        EXPECT_TRUE(image.copyPart(source, c.sx, c.sy, c.w, c.h, c.dx, c.dy)) << c.name;
        for (unsigned y = 0; y < 6; ++y)
            for (unsigned x = 0; x < 6; ++x) {
                const bool inside = x >= c.dx && x < c.dx + c.width && y >= c.dy && y < c.dy + c.height;
                const unsigned expected = inside ? tag(c.sx + x - c.dx, c.sy + y - c.dy, 4) : 0u;
                ASSERT_EQ(image.getPixel(x, y), expected) << c.name << " at " << x << ", " << y;
            }
    }
}

TEST(Image, CopyPartWithinOnePicture)
{
    // The two blocks overlap, once moving down and right, once up and left. Going down, writing
    // (0, 0) to (2, 2) before (2, 2) is read would leave the wrong number in (4, 4).
    for (int direction = 0; direction < 2; ++direction) {
        cImage image = numbered(PF_A8R8G8B8, 8, 8);
        const uint16_t from = direction ? 2 : 0, to = direction ? 0 : 2;
        EXPECT_TRUE(image.copyPart(image, from, from, 5, 5, to, to));
        for (unsigned y = 0; y < 5; ++y)
            for (unsigned x = 0; x < 5; ++x)
                ASSERT_EQ(image.getPixel(to + x, to + y), tag(from + x, from + y, 4))
                    << "direction " << direction << " at " << x << ", " << y;
    }
}

TEST(Image, GreyScale)
{
    cImage image;
    ASSERT_NE(image.setCanvas(cPixelFormat(PF_A8R8G8B8), 2, 1), 0u);
    image.setPixel(0, 0, Color(0x80102030u));
    image.setPixel(1, 0, Color(0x00FF0001u));
    // Grey is the truncated mean of the three colours and alpha stays: (0x10 + 0x20 + 0x30) / 3 =
    // 0x20, and (255 + 0 + 1) / 3 = 85 = 0x55.
    EXPECT_TRUE(image.applyAction(IMAGE_GRAYSCALE));
    EXPECT_EQ(image.getPixel(0, 0), 0x80202020u);
    EXPECT_EQ(image.getPixel(1, 0), 0x00555555u);
    EXPECT_FALSE(image.applyAction(eImageCommand(1)));

    cImage rgb565;
    ASSERT_NE(rgb565.setCanvas(cPixelFormat(PF_R5G6B5), 1, 1), 0u);
    rgb565.setPixel(0, 0, Color(0xF800)); // red 248
    EXPECT_TRUE(rgb565.applyAction(IMAGE_GRAYSCALE));
    const unsigned grey = 248 / 3;
    EXPECT_EQ(rgb565.getPixel(0, 0), cPixelFormat(PF_R5G6B5).buildPixel(grey, grey, grey, 255u));

    cImage indexed;
    ASSERT_NE(indexed.setCanvas(cPixelFormat(PF_P8), 1, 1), 0u);
    // An indexed picture is refused, as its pixels are palette indices and not colours; an empty
    // one succeeds with nothing to do.
    EXPECT_FALSE(indexed.applyAction(IMAGE_GRAYSCALE));
    EXPECT_TRUE(cImage().applyAction(IMAGE_GRAYSCALE)) << "an empty picture";
}

TEST(Image, BuffersComeFromTheMemoryManager)
{
    cImage image;
    ASSERT_EQ(image.setCanvas(cPixelFormat(PF_A8R8G8B8), 16, 16), 1024u);
    image.clrCanvas();
    EXPECT_TRUE(image.crop(0, 0, 8, 8));
    EXPECT_TRUE(image.mirrorVertical());
    cImage copy(image);
    EXPECT_EQ(copy.getPixel(7, 7), 0u);
}
