/*
 * Checks the 5 x 5 kernel filters of cImage and its conversion of heights into normal maps against
 * figures worked out by hand. Small builders make the inputs: flat colours, a single bright pixel,
 * or heights in the red channel, the last two built on the flat one. A filter changes the picture
 * it is called on, so a test that compares several kernels builds a new picture for each, while
 * bumpmap leaves its source alone and fills a separate target. Results are read either as pixel
 * values or as raw bytes, the latter where byte order or the space between width and pitch
 * matters.
 */
#include "image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Kel;

namespace {

const cPixelFormat kArgb(PF_A8R8G8B8);

// Every pixel the same colour, opaque unless the alpha says otherwise.
cImage flat(const cPixelFormat& format, uint16_t width, uint16_t height, unsigned r, unsigned g, unsigned b,
            unsigned a = 255, uint16_t pitch = 0)
{
    cImage image;
    // A pitch of 0 stands for rows as long as the width. The loops below stop at the width, so
    // they never write the columns between width and pitch.
    EXPECT_NE(image.setCanvas(format, width, height, pitch ? pitch : width, nullptr), 0u);
    image.clrCanvas();
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            image.setPixel(x, y, Color(format.buildPixel(r, g, b, a)));
    return image;
}

// A black opaque 7 x 7 picture with one pixel of red 200 at (3, 3).
cImage impulse()
{
    // Three black pixels surround the impulse on each side and a kernel reaches two, so the
    // response lies within 1..5 and the outer ring must stay 0.
    cImage image = flat(kArgb, 7, 7, 0, 0, 0);
    image.setPixel(3, 3, Color(kArgb.buildPixel(200u, 0u, 0u, 255u)));
    return image;
}

unsigned red(const cImage& image, unsigned x, unsigned y)
{
    return image.getPixelFormat().getRedBits(image.getPixel(x, y));
}

// The pitch counts pixels, so the scaling to bytes comes last. x may lie beyond the width to look
// at the unused end of a row, as long as it stays below the pitch.
const unsigned char* bytesAt(const cImage& image, unsigned x, unsigned y)
{
    return image.getData() + (size_t(y) * image.getPitch() + x) * image.getBytesPerPixel();
}

} // namespace

// The divisor stays the full kernel weight of 25 even where neighbours are missing, so the border
// darkens and its alpha drops with the colours.
TEST(ImageFilter, BoxBlurLeavesOutNeighboursBeyondTheEdge)
{
    cImage image = flat(kArgb, 5, 5, 100, 100, 100);
    ASSERT_TRUE(image.applyFilter(IMAGE_FILTER_BLUR_5X5));
    // Inside: 25 of 25 neighbours; a corner 9 (900 / 25); an edge's middle 15.
    EXPECT_EQ(image.getPixel(2, 2), 0xFF646464u);
    EXPECT_EQ(image.getPixel(0, 0), 0x5B242424u); // alpha 9 * 255 / 25 = 91
    EXPECT_EQ(image.getPixel(4, 4), 0x5B242424u);
    EXPECT_EQ(image.getPixel(2, 0), 0x993C3C3Cu); // 15 * 100 / 25 = 60, alpha 153
}

TEST(ImageFilter, ImpulseResponsesReadTheUnchangedPicture)
{
    // Output at (x, y) collects the weight whose neighbour is the impulse: the
    // kernel appears mirrored about its centre. Writing in place would smear
    // the impulse along the row (filter 8) or upward (filter 9).
    struct sCase
    {
        const char* name;
        eImageFilter filter;
        // Red values indexed row first, as [y][x], so each table below looks like the picture.
        unsigned expected[7][7];
    };
    // Quotients are cut off, not rounded. The horizontal row matches weights 1, 2, 3, 2, 1 over 9:
    // 200 * 3 / 9 = 66.7 is expected as 66. The 3 x 3 blur matches 1 at the corners, 3 at the
    // sides and 9 in the centre over 25, which gives 8, 24 and 72.
    const sCase cases[] = {
        {"row below",
         IMAGE_FILTER_ROW_BELOW,
         {{0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 0, 50, 50, 50, 0, 0},
          {0, 0, 0, 50, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0}}},
        {"horizontal",
         IMAGE_FILTER_BLUR_HORIZONTAL,
         {{0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 22, 44, 66, 44, 22, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0}}},
        {"corners",
         IMAGE_FILTER_CORNERS,
         {{0, 0, 0, 0, 0, 0, 0},
          {0, 50, 0, 0, 0, 50, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 50, 0, 0, 0, 50, 0},
          {0, 0, 0, 0, 0, 0, 0}}},
        {"3 x 3 blur",
         IMAGE_FILTER_BLUR_3X3,
         {{0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 0, 8, 24, 8, 0, 0},
          {0, 0, 24, 72, 24, 0, 0},
          {0, 0, 8, 24, 8, 0, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0}}},
        // 200 * 90 / 158 = 113.9; the ring of 10s gives 12, the 3s 3, the 2s 2, the 1s 1.
        {"soft blur",
         IMAGE_FILTER_SOFT_BLUR,
         {{0, 0, 0, 0, 0, 0, 0},
          {0, 0, 1, 2, 1, 0, 0},
          {0, 1, 3, 12, 3, 1, 0},
          {0, 2, 12, 113, 12, 2, 0},
          {0, 1, 3, 12, 3, 1, 0},
          {0, 0, 1, 2, 1, 0, 0},
          {0, 0, 0, 0, 0, 0, 0}}},
        // Negative sums clamp to 0; the centre 200 * 5 = 1000 to 255.
        {"unit sharpen",
         IMAGE_FILTER_SHARPEN_UNIT,
         {{0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 0, 200, 0, 200, 0, 0},
          {0, 0, 0, 255, 0, 0, 0},
          {0, 0, 200, 0, 200, 0, 0},
          {0, 0, 0, 0, 0, 0, 0},
          {0, 0, 0, 0, 0, 0, 0}}},
    };
    for (const sCase& c : cases) {
        // The filter overwrites its picture, so each kernel needs a fresh impulse.
        cImage image = impulse();
        ASSERT_TRUE(image.applyFilter(c.filter)) << c.name;
        for (unsigned y = 0; y < 7; ++y)
            for (unsigned x = 0; x < 7; ++x)
                EXPECT_EQ(red(image, x, y), c.expected[y][x]) << c.name << " at " << x << ", " << y;
        // In this layout the low 16 bits are green and blue; a channel mixed up with red would
        // show here.
        EXPECT_EQ(image.getPixel(3, 3) & 0xFFFFu, 0u) << c.name << ": green and blue stay 0";
    }
}

TEST(ImageFilter, SharpeningAnEdgeClampsBothSides)
{
    // Columns 0..2 black, 3..5 white, opaque.
    struct sCase
    {
        const char* name;
        eImageFilter filter;
    };
    const sCase cases[] = {{"sharpen", IMAGE_FILTER_SHARPEN}, {"strong sharpen", IMAGE_FILTER_SHARPEN_STRONG}};
    for (const sCase& c : cases) {
        cImage image = flat(kArgb, 6, 5, 0, 0, 0);
        for (unsigned y = 0; y < 5; ++y)
            for (unsigned x = 3; x < 6; ++x)
                image.setPixel(x, y, Color(0xFFFFFFFFu));
        ASSERT_TRUE(image.applyFilter(c.filter)) << c.name;
        // Columns 2 and 3 are the two sides of the edge, where sharpening pushes black below 0 and
        // white above 255. The first and last row are included, where part of the kernel hangs
        // outside the picture and alpha must still come out as 255.
        for (unsigned y = 0; y < 5; ++y) {
            EXPECT_EQ(image.getPixel(2, y), 0xFF000000u) << c.name << " row " << y;
            EXPECT_EQ(image.getPixel(3, y), 0xFFFFFFFFu) << c.name << " row " << y;
        }
    }
}

TEST(ImageFilter, CallersKernels)
{
    struct sCase
    {
        const char* name;
        // Row first, with the centre at [2][2]; [2][1] therefore weights the left neighbour.
        short kernel[5][5];
        unsigned corner, edge, inside; // red of a flat 50 at (0, 0), (2, 0), (2, 2)
    };
    // The zero-sum kernel on a flat 50: the corner has two of the four neighbours, 200 - 100 =
    // 100; the top edge has three, 200 - 150 = 50; inside, 200 - 200 = 0. With the wrapped sum the
    // edge is 15 * 3000 * 50 / 9464 = 237, and the inside would be 396 and is clamped to 255.
    const sCase cases[] = {
        // Summing to 0: applied undivided; missing neighbours leave a rim.
        {"zero sum",
         {{0, 0, 0, 0, 0}, {0, 0, -1, 0, 0}, {0, -1, 4, -1, 0}, {0, 0, -1, 0, 0}, {0, 0, 0, 0, 0}},
         100,
         50,
         0},
        // Sum -1: (50 - 2 * 50) / -1 = 50 where the left neighbour is there,
        // 50 / -1 clamped to 0 where it is not.
        {"negative sum", {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, -2, 1, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}, 0,
         50, 50},
        // 25 * 3000 wraps the 16-bit sum to 9464: a corner is 9 * 3000 * 50 / 9464.
        {"16-bit sum",
         {{3000, 3000, 3000, 3000, 3000},
          {3000, 3000, 3000, 3000, 3000},
          {3000, 3000, 3000, 3000, 3000},
          {3000, 3000, 3000, 3000, 3000},
          {3000, 3000, 3000, 3000, 3000}},
         142,
         237,
         255},
    };
    for (const sCase& c : cases) {
        cImage image = flat(kArgb, 5, 5, 50, 50, 50);
        ASSERT_TRUE(image.applyFilter(c.kernel)) << c.name;
        EXPECT_EQ(red(image, 0, 0), c.corner) << c.name;
        EXPECT_EQ(red(image, 2, 0), c.edge) << c.name;
        EXPECT_EQ(red(image, 2, 2), c.inside) << c.name;
    }
}

TEST(ImageFilter, EveryChannelLayoutButIndexedAndFloat)
{
    // A lone centre weight of 1 also sums to 1, so filtering must give back the same bytes; a
    // channel taken apart and packed wrongly shows up as a difference.
    const short identity[5][5] = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
    // The last layout is built from masks and has no blue bits at all, so an empty channel passes
    // through the filter too.
    const cPixelFormat formats[] = {
        cPixelFormat(PF_X1R5G5B5),    cPixelFormat(PF_R5G6B5),      cPixelFormat(PF_R8G8B8),
        cPixelFormat(PF_X8R8G8B8),    cPixelFormat(PF_A1R5G5B5),    cPixelFormat(PF_A1R4G4B4),
        cPixelFormat(PF_A8R8G8B8_24), cPixelFormat(PF_A8R8G8B8),    cPixelFormat(PF_X1B5G5R5),
        cPixelFormat(PF_B5G6R5),      cPixelFormat(PF_B8G8R8),      cPixelFormat(PF_X8B8G8R8),
        cPixelFormat(PF_A8B8G8R8),    cPixelFormat(PF_A1B4G4R4),    cPixelFormat(32, 0xFF, 0xFF00, 0, 0xFF0000),
    };
    for (const cPixelFormat& format : formats) {
        // Channel values every layout holds exactly: the top bits only.
        cImage image = flat(format, 4, 3, 0x80, 0xC0, 0x40, 0x80, 6);
        // (1, 1) has its eight neighbours inside the 4 x 3 picture, so a 3 x 3 blur of a flat
        // colour must not change it. Border pixels do change, which is why only this one is
        // compared after the blur.
        const unsigned pixel = image.getPixel(1, 1);
        // Copies whole rows of 6 pixels, including the 2 beyond the width, so the comparisons also
        // notice writes outside the picture.
        const std::vector<unsigned char> before(image.getData(), image.getData() + 6 * 3 * image.getBytesPerPixel());
        ASSERT_TRUE(image.applyFilter(identity)) << format.getFormat();
        EXPECT_EQ(memcmp(image.getData(), before.data(), before.size()), 0) << format.getFormat();
        ASSERT_TRUE(image.applyFilter(IMAGE_FILTER_BLUR_3X3)) << format.getFormat();
        EXPECT_EQ(image.getPixel(1, 1), pixel) << format.getFormat() << ": the interior of a flat picture";
        // Pixels between the width and the pitch are not the picture's.
        EXPECT_EQ(memcmp(bytesAt(image, 4, 2), &before[(2 * 6 + 4) * image.getBytesPerPixel()],
                         2 * image.getBytesPerPixel()),
                  0)
            << format.getFormat();
    }

    // Indexed and float pictures must be refused by both overloads. The fill of 0x5A makes a write
    // visible; in the one-byte layout byte 4 is the centre pixel.
    for (ePixelFormat refused : {PF_P8, PF_FLOAT}) {
        cImage image;
        ASSERT_NE(image.setCanvas(cPixelFormat(refused), 3, 3), 0u);
        memset(image.getData(), 0x5A, 3 * 3 * image.getBytesPerPixel());
        EXPECT_FALSE(image.applyFilter(IMAGE_FILTER_BLUR_3X3)) << refused;
        EXPECT_FALSE(image.applyFilter(identity)) << refused;
        EXPECT_EQ(image.getData()[4], 0x5A) << refused;
    }
    cImage image = flat(kArgb, 2, 2, 1, 2, 3);
    // The casts produce filter numbers outside the accepted ones, and a refusal has to leave the
    // pixels as they were.
    EXPECT_FALSE(image.applyFilter(eImageFilter(0)));
    EXPECT_FALSE(image.applyFilter(eImageFilter(10)));
    EXPECT_EQ(image.getPixel(1, 1), 0xFF010203u);
    cImage empty;
    // An empty picture counts as success, as there is nothing to filter.
    EXPECT_TRUE(empty.applyFilter(IMAGE_FILTER_BLUR_3X3));
}

namespace {

// A normal as its three bytes lie in memory: the slope along x, the slope along y, then the part
// pointing up.
struct sNormal
{
    unsigned char b0, b1, b2;
};

sNormal normalAt(const cImage& map, unsigned x, unsigned y)
{
    const unsigned char* p = bytesAt(map, x, y);
    return {p[0], p[1], p[2]};
}

// Heights in the red channel of a PF_R8G8B8 picture.
cImage heightField(uint16_t width, uint16_t height, unsigned (*h)(unsigned x, unsigned y), uint16_t pitch = 0)
{
    // h is a plain function pointer, so lambdas passed here cannot capture. Heights have to stay
    // within 0..255 to fit the red channel.
    const cPixelFormat format(PF_R8G8B8);
    cImage image = flat(format, width, height, 0, 0, 0, 255, pitch);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            image.setPixel(x, y, Color(format.buildPixel(h(x, y), 0u, 0u, 0u)));
    return image;
}

} // namespace

TEST(ImageBumpmap, FlatPicturesInEveryAcceptedLayout)
{
    const ePixelFormat formats[] = {PF_X1R5G5B5, PF_R5G6B5,  PF_R8G8B8,   PF_X8R8G8B8,   PF_A1R5G5B5, PF_A1R4G4B4,
                                    PF_A8R8G8B8_24, PF_A8R8G8B8, PF_X1B5G5R5, PF_B5G6R5, PF_B8G8R8, PF_X8B8G8R8,
                                    PF_A8B8G8R8, PF_A1B4G4R4, PF_FLOAT};
    for (ePixelFormat id : formats)
        for (uint16_t side : {uint16_t(1), uint16_t(3)}) {
            cImage source;
            ASSERT_NE(source.setCanvas(cPixelFormat(id), side, side, uint16_t(side + 2), nullptr), 0u);
            // One byte value throughout makes the heights equal in whatever layout they are read,
            // float included. The fill covers the two extra columns of the pitch as well.
            memset(source.getData(), 0xA5, size_t(side + 2) * side * source.getBytesPerPixel());
            cImage map;
            ASSERT_TRUE(source.bumpmap(map, BUMPMAP_UNSIGNED)) << id;
            EXPECT_EQ(map.getPixelFormat().getFormat(), PF_R8G8B8);
            EXPECT_EQ(map.getWidth(), side);
            EXPECT_EQ(map.getPitch(), side) << "rows packed";
            // In a 1 x 1 picture the wrapped neighbours are the pixel itself, so it is as flat as
            // the 3 x 3 one. No slope is 127 in unsigned form and straight up is 255.
            const sNormal up = normalAt(map, side - 1u, side - 1u);
            EXPECT_EQ(up.b0, 127) << id;
            EXPECT_EQ(up.b1, 127) << id;
            EXPECT_EQ(up.b2, 255) << id;
            ASSERT_TRUE(source.bumpmap(map, BUMPMAP_SIGNED)) << id;
            const sNormal zero = normalAt(map, 0, 0);
            // The signed form stores 0 in the third byte too, so the three can be tested together.
            EXPECT_EQ(zero.b0 | zero.b1 | zero.b2, 0) << id;
        }
}

TEST(ImageBumpmap, RampsWrapAtTheEdges)
{
    // Heights 10 x along a row: inside, the difference is 4 * -20 = -80; at
    // both ends the wrapped neighbour sees the jump of 70, giving +240.
    struct sCase
    {
        const char* name;
        int mode;
        sNormal inside, wrapped;
    };
    // The figures fit a normal of (-80, 0, 255) scaled to length 1, about 267.3: -80 / 267.3 =
    // -0.299, times 127 is -38 signed, and (1 - 0.299) * 127.5 = 89 unsigned. At the wrapped ends,
    // 240 / 350.2 = 0.685 gives 87 and 214.
    const sCase cases[] = {
        {"unsigned", BUMPMAP_UNSIGNED, {89, 127, 249}, {214, 127, 220}},
        {"signed", BUMPMAP_SIGNED, {uint8_t(-38), 0, 0}, {87, 0, 0}},
    };
    // The pitch of 11 on a width of 8 makes wrapping at the pitch instead of the width fail.
    const cImage rows = heightField(8, 3, [](unsigned x, unsigned) { return 10 * x; }, 11);
    const cImage columns = heightField(3, 8, [](unsigned, unsigned y) { return 10 * y; });
    for (const sCase& c : cases) {
        cImage map;
        ASSERT_TRUE(rows.bumpmap(map, c.mode)) << c.name;
        for (unsigned y = 0; y < 3; ++y) {
            for (unsigned x : {0u, 7u}) {
                const sNormal n = normalAt(map, x, y);
                EXPECT_EQ(n.b0, c.wrapped.b0) << c.name << " " << x << ", " << y;
                EXPECT_EQ(n.b1, c.wrapped.b1) << c.name << " " << x << ", " << y;
                EXPECT_EQ(n.b2, c.wrapped.b2) << c.name << " " << x << ", " << y;
            }
            const sNormal n = normalAt(map, 4, y);
            EXPECT_EQ(n.b0, c.inside.b0) << c.name;
            EXPECT_EQ(n.b1, c.inside.b1) << c.name;
            EXPECT_EQ(n.b2, c.inside.b2) << c.name;
        }
        // Down the columns the slope lands in the second byte, with the sign
        // turned: heights growing downward give +80.
        ASSERT_TRUE(columns.bumpmap(map, c.mode)) << c.name;
        const sNormal n = normalAt(map, 1, 4);
        // The unsigned mode is 0, so the condition picks the signed figure first.
        EXPECT_EQ(n.b0, c.mode ? 0 : 127) << c.name;
        EXPECT_EQ(n.b1, c.mode ? 38 : 165) << c.name;
        EXPECT_EQ(n.b2, c.inside.b2) << c.name;
    }
}

TEST(ImageBumpmap, SphereNormalsPointOutward)
{
    const cImage sphere = heightField(9, 9, [](unsigned x, unsigned y) {
        // A half ball of radius 4 around (4, 4), scaled so that its top is 255; outside the circle
        // the height is 0 rather than the root of a negative number.
        const double dx = double(x) - 4, dy = double(y) - 4, r2 = 16 - dx * dx - dy * dy;
        return unsigned(r2 > 0 ? std::lround(std::sqrt(r2) * 255 / 4) : 0);
    });
    cImage map;
    ASSERT_TRUE(sphere.bumpmap(map, BUMPMAP_SIGNED));
    // The signed bytes are stored as unsigned char, so they go through int8_t to get their sign
    // back.
    auto nx = [&](unsigned x, unsigned y) { return int(int8_t(normalAt(map, x, y).b0)); };
    auto ny = [&](unsigned x, unsigned y) { return int(int8_t(normalAt(map, x, y).b1)); };
    EXPECT_EQ(nx(4, 4), 0);
    EXPECT_EQ(ny(4, 4), 0);
    for (unsigned d = 1; d <= 3; ++d)
        for (unsigned y = 2; y <= 6; ++y) {
            EXPECT_LT(nx(4 - d, y), 0) << "the left side faces left, " << d << ", " << y;
            EXPECT_EQ(nx(4 - d, y), -nx(4 + d, y)) << d << ", " << y;
            // Swapping x and y leaves the ball unchanged, but the second byte has its sign turned,
            // so the upper side matches the right side and not the left.
            EXPECT_EQ(ny(y, 4 - d), nx(4 + d, y)) << "symmetric under transposing, " << d << ", " << y;
            EXPECT_EQ(ny(y, 4 - d), -ny(y, 4 + d)) << d << ", " << y;
        }
}

TEST(ImageBumpmap, HeightsAreRedWidenedToEightBits)
{
    // Red fields 0, 1, 0 of five bits are the heights 0, 8, 0.
    const cPixelFormat narrow(PF_R5G6B5);
    cImage source = flat(narrow, 3, 1, 0, 0, 0);
    // The green field is filled completely to show that it does not count as height.
    source.setPixel(1, 0, Color(1u << narrow.getRedShift() | 0x7E0u));
    const cImage wide = heightField(3, 1, [](unsigned x, unsigned) { return x == 1 ? 8u : 0u; });
    cImage fromNarrow, fromWide;
    ASSERT_TRUE(source.bumpmap(fromNarrow, BUMPMAP_SIGNED));
    ASSERT_TRUE(wide.bumpmap(fromWide, BUMPMAP_SIGNED));
    // The left neighbour wraps to height 0 and the right one is 8, so the difference is 4 * -8 =
    // -32; -32 / 257 * 127 is -15.8, cut to -15.
    EXPECT_EQ(int8_t(normalAt(fromNarrow, 0, 0).b0), -15);
    EXPECT_EQ(memcmp(fromNarrow.getData(), fromWide.getData(), 9), 0);
}

TEST(ImageBumpmap, RefusalsLeaveTheTargetAndSelfAsTarget)
{
    cImage target = flat(kArgb, 2, 2, 1, 2, 3);
    // The address is kept as well as the pixels, so a refused call that replaces the canvas is
    // noticed.
    const unsigned char* before = target.getData();
    const cImage source = heightField(4, 4, [](unsigned x, unsigned y) { return 30 * x + 7 * y; });
    EXPECT_FALSE(source.bumpmap(target, 2));
    EXPECT_FALSE(source.bumpmap(target, -1));
    cImage indexed;
    ASSERT_NE(indexed.setCanvas(cPixelFormat(PF_P8), 2, 2), 0u);
    EXPECT_FALSE(indexed.bumpmap(target, BUMPMAP_UNSIGNED));
    // An empty source is refused here, unlike in applyFilter, where an empty picture succeeds.
    EXPECT_FALSE(cImage().bumpmap(target, BUMPMAP_UNSIGNED));
    EXPECT_EQ(target.getData(), before);
    EXPECT_EQ(target.getPixel(1, 1), 0xFF010203u);

    cImage expected, self(source);
    ASSERT_TRUE(source.bumpmap(expected, BUMPMAP_UNSIGNED));
    // With source and target the same, normals written too early would be read back as heights;
    // the result has to equal the one made into a separate picture.
    ASSERT_TRUE(self.bumpmap(self, BUMPMAP_UNSIGNED));
    EXPECT_EQ(memcmp(self.getData(), expected.getData(), 4 * 4 * 3), 0);
}

TEST(Image, AssigningAnEmptyPictureEmptiesIt)
{
    cImage image = flat(kArgb, 4, 4, 1, 2, 3);
    image = cImage();
    EXPECT_EQ(image.getWidth(), 0u);
    EXPECT_EQ(image.getHeight(), 0u);
    // Reading a pixel of an empty picture gives 0, and filtering it still succeeds.
    EXPECT_EQ(image.getPixel(0, 0), 0u);
    EXPECT_TRUE(image.applyFilter(IMAGE_FILTER_BLUR_3X3));
}
