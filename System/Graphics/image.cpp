/*
 * Holds a picture as one owned block of pixels and copies, converts, crops, mirrors, filters and
 * derives bump maps from it. Canvases are made in setCanvas, which drops the old block before it
 * allocates; crop alone swaps in a block of its own. Pitch counts pixels, not bytes, and may
 * exceed the width, so the code walks the picture row by row through pixelAt. An empty picture has
 * a null block and zero sizes, which lets the bounds checks turn away access to it. Colour work
 * reads a pixel as an integer, splits it through the format's channel getters and packs it again
 * with buildPixel.
 */
#include "image.h"

#include "kelMath.h"

#include "MemMgr.h"

#include <climits>
#include <cstring>
#include <utility>

namespace Kel {

namespace {

// Pixel values are at most 32 bits; wider pixels carry zeros above.
unsigned readPixel(const unsigned char* p, size_t size)
{
    // The lowest byte comes first whatever the machine's byte order, and no alignment is needed:
    // bytes 34 12 (hex) read as 0x1234.
    unsigned value = 0;
    for (size_t i = 0; i < size && i < 4; ++i)
        value |= unsigned(p[i]) << (8 * i);
    return value;
}

void writePixel(unsigned char* p, size_t size, unsigned value)
{
    // Mirrors readPixel. A pixel narrower than four bytes takes only the low bytes of the value,
    // so two bytes of 0x12345678 store 78 56 (hex).
    for (size_t i = 0; i < size; ++i)
        p[i] = i < 4 ? static_cast<unsigned char>(value >> (8 * i)) : 0;
}

size_t bytesPerPixel(const cPixelFormat& format)
{
    // Formats under 8 bits, or with no positive size, give 0, which setCanvas refuses as a pixel
    // size.
    return format.getBPP() > 0 ? size_t(format.getBPP()) / 8 : 0;
}

// Rows top to bottom, as the filters are numbered from 1.
constexpr short kFilterKernels[9][5][5] = {
    {{0, 1, 2, 1, 0}, {1, 3, 10, 3, 1}, {2, 10, 90, 10, 2}, {1, 3, 10, 3, 1}, {0, 1, 2, 1, 0}},
    {{0, 0, 0, 0, 0}, {0, 1, 3, 1, 0}, {0, 3, 9, 3, 0}, {0, 1, 3, 1, 0}, {0, 0, 0, 0, 0}},
    {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}},
    {{0, 0, 0, 0, 0}, {0, -1, -3, -1, 0}, {0, -3, 41, -3, 0}, {0, -1, -3, -1, 0}, {0, 0, 0, 0, 0}},
    {{-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, 49, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}},
    {{0, 0, 0, 0, 0}, {0, 1, -2, 1, 0}, {0, -2, 5, -2, 0}, {0, 1, -2, 1, 0}, {0, 0, 0, 0, 0}},
    {{1, 0, 0, 0, 1}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 1}},
    {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 2, 3, 2, 1}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
    {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 1, 1, 1, 0}, {0, 0, 0, 0, 0}},
};

int clampChannel(int value)
{
    return value < 0 ? 0 : value > 255 ? 255 : value;
}

// Neighbour of i at offset -1 or +1 on a side of the given size, wrapping.
unsigned wrapped(unsigned i, int offset, unsigned size)
{
    // Lets a picture tile: on a side of 8, the neighbour before 0 is 7 and the one after 7 is 0.
    // On a side of 1 both are 0.
    return offset < 0 ? (i ? i - 1 : size - 1) : (i + 1 < size ? i + 1 : 0);
}

} // namespace

// The copy and move constructors start from this empty state, so that release and the swaps never
// meet an unset pointer.
cImage::cImage() : mData(nullptr), mWidth(0), mHeight(0), mPitch(0) {}

cImage::cImage(const cImage& other) : cImage()
{
    copyFrom(other);
}

cImage& cImage::operator=(const cImage& other)
{
    // Without this test, release would free the very pixels that copyFrom is about to read.
    if (this != &other) {
        // Needed here because copyFrom, given an empty source, only resets the sizes and does not
        // free the old block.
        release();
        copyFrom(other);
    }
    return *this;
}

cImage::cImage(cImage&& other) noexcept : cImage()
{
    *this = std::move(other);
}

// Exchanges the two pictures, so no pixel is copied and each block keeps exactly one owner. The
// old picture lives on in the other object until that is changed or destroyed.
cImage& cImage::operator=(cImage&& other) noexcept
{
    std::swap(mFormat, other.mFormat);
    std::swap(mPalette, other.mPalette);
    std::swap(mData, other.mData);
    std::swap(mWidth, other.mWidth);
    std::swap(mHeight, other.mHeight);
    std::swap(mPitch, other.mPitch);
    return *this;
}

cImage::~cImage()
{
    release();
}

void cImage::copyFrom(const cImage& other)
{
    mPalette = other.mPalette;
    if (!other.mData) {
        // Sizes left over from an earlier picture would index the null buffer.
        mFormat = other.mFormat;
        mWidth = mHeight = mPitch = 0;
        return;
    }
    // Taking over the source's pitch gives both blocks the same layout, so one memcpy moves them
    // whole, padding included. If the canvas cannot be made, the result is 0 and this picture
    // stays empty.
    const unsigned bytes = setCanvas(other.mFormat, other.mWidth, other.mHeight, other.mPitch, nullptr);
    if (bytes)
        memcpy(mData, other.mData, bytes);
}

// Frees the block but leaves the sizes alone: a caller must then set new ones or zero them, since
// pixel access is checked against the sizes and not against the pointer.
void cImage::release()
{
    if (mData)
        MemMgr::std_free(mData, 0);
    mData = nullptr;
}

bool cImage::allocdata(size_t bytes)
{
    // The old block goes first, so old and new are not held together; a failed allocation
    // therefore loses the old pixels.
    release();
    mData = static_cast<unsigned char*>(MemMgr::std_alloc(bytes, 0));
    return mData != nullptr;
}

float* cImage::getDataFP() const
{
    return mFormat.getFormat() == PF_FLOAT ? reinterpret_cast<float*>(mData) : nullptr;
}

unsigned cImage::setCanvas(const cPixelFormat& format, uint16_t width, uint16_t height, const cPalette* palette)
{
    return setCanvas(format, width, height, width, palette);
}

// Returns the byte size of the new canvas, or 0 on failure. The earlier picture is gone either
// way, while format and palette change only on success. A null palette keeps the present one.
unsigned cImage::setCanvas(const cPixelFormat& format, uint16_t width, uint16_t height, uint16_t pitch,
                           const cPalette* palette)
{
    release();
    const size_t pixel = bytesPerPixel(format);
    // Kept below 4 GiB, the byte size being an unsigned result; counted in 64
    // bits, which a 32-bit size_t would wrap.
    const uint64_t bytes = uint64_t(pixel) * pitch * height;
    // Bounding the pixel size keeps a wrapped 64-bit product from passing as a small one. At 4
    // bytes per pixel, 256 x 256 needs 262144 bytes and passes; 65535 x 65535 needs 17179344900
    // and is refused.
    const bool fits = width && height && pitch >= width && pixel && pixel <= 0xFFFF && bytes <= UINT_MAX;
    if (!fits || !allocdata(size_t(bytes))) {
        mWidth = mHeight = mPitch = 0;
        return 0;
    }
    if (palette)
        mPalette = *palette;
    mFormat = format;
    mWidth = width;
    mHeight = height;
    mPitch = pitch;
    return unsigned(bytes);
}

void cImage::clrCanvas()
{
    if (mData)
        memset(mData, 0, rowBytes() * mHeight);
}

// The colour's value is stored as it is, without conversion, so it must already be packed for this
// picture's format. Palette and float pictures and points outside are ignored silently.
void cImage::setPixel(unsigned x, unsigned y, Color color)
{
    const ePixelFormat id = mFormat.getFormat();
    if (id == PF_P8 || id == PF_FLOAT || x >= mWidth || y >= mHeight)
        return;
    writePixel(pixelAt(x, y), getBytesPerPixel(), color.value);
}

void cImage::setPixelPal(unsigned x, unsigned y, int index)
{
    // Only palette pictures take an index, and only its low 8 bits are kept: 256 stores 0.
    if (mFormat.getFormat() != PF_P8 || x >= mWidth || y >= mHeight)
        return;
    *pixelAt(x, y) = static_cast<unsigned char>(index);
}

unsigned cImage::getPixel(unsigned x, unsigned y) const
{
    // An empty picture has zero sizes, so this test also keeps the null block from being read. The
    // 0 returned here cannot be told from a pixel whose value is 0.
    if (x >= mWidth || y >= mHeight || mFormat.getBPP() < 8)
        return 0;
    return readPixel(pixelAt(x, y), getBytesPerPixel());
}

// With a null buffer this only reports the bytes needed, so a caller can ask first and allocate
// after. The buffer must hold that many; rows are written without padding. A size beyond unsigned
// gives 0.
unsigned cImage::getImage(const cPixelFormat& target, unsigned char* buffer) const
{
    const size_t targetPixel = bytesPerPixel(target);
    const size_t size = targetPixel * mWidth * mHeight;
    if (size > UINT_MAX)
        return 0;
    if (!buffer || !size)
        return unsigned(size);
    const size_t targetRow = targetPixel * mWidth;
    if (mFormat.getBPP() == 8) {
        unsigned char* out = buffer;
        for (unsigned y = 0; y < mHeight; ++y)
            for (unsigned x = 0; x < mWidth; ++x, out += targetPixel) {
                unsigned char r = 0, g = 0, b = 0;
                mPalette.getEntry(*pixelAt(x, y), r, g, b);
                // Pure green in the palette is the transparent colour: 0, 255, 0 gets alpha 0,
                // every other entry 255.
                const unsigned alpha = (r == 0 && g == 255 && b == 0) ? 0 : 255;
                writePixel(out, targetPixel, target.buildPixel(unsigned(r), unsigned(g), unsigned(b), alpha));
            }
    } else {
        const size_t sourceRow = size_t(getBytesPerPixel()) * mWidth;
        // Converted a row at a time because the source rows may be padded to the pitch while the
        // target rows are not.
        for (unsigned y = 0; y < mHeight; ++y)
            cPixelFormat::convertStream(target, buffer + y * targetRow, unsigned(targetRow), mFormat, pixelAt(0, y),
                                        unsigned(sourceRow));
    }
    return unsigned(size);
}

// Returns the number of pixels, not bytes: 320 x 200 gives 64000, and 0 means failure.
unsigned cImage::setImage(const cPixelFormat& format, const cImage& source)
{
    // setCanvas frees this picture's block before converting, so a picture converted onto itself
    // must be read from a copy.
    if (&source == this) {
        const cImage copy(*this);
        return setImage(format, copy);
    }
    if (!setCanvas(format, source.mWidth, source.mHeight) || !source.mData)
        return 0;
    const size_t targetRow = size_t(getBytesPerPixel()) * mWidth;
    const size_t sourceRow = size_t(source.getBytesPerPixel()) * mWidth;
    for (unsigned y = 0; y < mHeight; ++y)
        cPixelFormat::convertStream(mFormat, pixelAt(0, y), unsigned(targetRow), source.mFormat, source.pixelAt(0, y),
                                    unsigned(sourceRow));
    return unsigned(mWidth) * mHeight;
}

bool cImage::mirrorVertical()
{
    if (!mData)
        return false;
    const size_t bytes = size_t(getBytesPerPixel()) * mWidth;
    auto* row = static_cast<unsigned char*>(MemMgr::std_alloc(bytes, 0));
    if (!row)
        return false;
    // Swaps rows from the outside in through the one-row buffer. With 5 rows, 0 trades with 4 and
    // 1 with 3, while row 2 stays.
    for (unsigned i = 0; i < mHeight / 2u; ++i) {
        unsigned char* top = pixelAt(0, i);
        unsigned char* bottom = pixelAt(0, mHeight - 1u - i);
        memcpy(row, top, bytes);
        memcpy(top, bottom, bytes);
        memcpy(bottom, row, bytes);
    }
    MemMgr::std_free(row, 0);
    return true;
}

bool cImage::mirrorHorizontal()
{
    const unsigned pixel = getBytesPerPixel();
    // The swap buffer holds four bytes, so wider pixels are refused.
    if (!mData || pixel < 1 || pixel > 4)
        return false;
    unsigned char swap[4];
    for (unsigned y = 0; y < mHeight; ++y)
        for (unsigned j = 0; j < mWidth / 2u; ++j) {
            unsigned char* left = pixelAt(j, y);
            unsigned char* right = pixelAt(mWidth - 1u - j, y);
            memcpy(swap, left, pixel);
            memcpy(left, right, pixel);
            memcpy(right, swap, pixel);
        }
    return true;
}

bool cImage::crop(int x, int y, int w, int h)
{
    // Summed in 64 bits, as x + w could overflow an int. A negative size reaches back from the
    // start: x = 10 with w = -4 covers 6 to 10 after the swap.
    int64_t left = x, right = int64_t(x) + w, top = y, bottom = int64_t(y) + h;
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    // A box larger than the picture is refused, not cut. One that fits but sticks out is cut
    // below: on a width of 100, x = -5 with w = 20 leaves columns 0 to 14.
    if (right == left || right - left > mWidth || bottom == top || bottom - top > mHeight || !mData)
        return false;
    // Cut to the picture, so no row is read from outside the buffer.
    left = left < 0 ? 0 : left;
    top = top < 0 ? 0 : top;
    right = right > mWidth ? mWidth : right;
    bottom = bottom > mHeight ? mHeight : bottom;
    if (right <= left || bottom <= top)
        return false;
    const unsigned width = unsigned(right - left), height = unsigned(bottom - top);
    const size_t row = size_t(getBytesPerPixel()) * width;
    // Allocated while the old block still stands, so a failure leaves the picture unchanged.
    auto* data = static_cast<unsigned char*>(MemMgr::std_alloc(row * height, 0));
    if (!data)
        return false;
    for (unsigned r = 0; r < height; ++r)
        memcpy(data + r * row, pixelAt(unsigned(left), unsigned(top) + r), row);
    release();
    mData = data;
    // The new rows were packed without padding, so the pitch must drop to the width along with it.
    mWidth = mPitch = uint16_t(width);
    mHeight = uint16_t(height);
    return true;
}

bool cImage::cropAlphaBox(int& x, int& y, int& w, int& h) const
{
    // Cleared first, so a false result leaves all four at 0.
    x = y = w = h = 0;
    const unsigned mask = mFormat.getAlphaMask();
    if (!mask || !mData)
        return false;
    // The bounds start inverted, so the first pixel with any alpha bit set pulls both ends onto
    // itself.
    int smallestX = int(mWidth) - 1, smallestY = int(mHeight) - 1, largestX = 0, largestY = 0;
    for (unsigned py = 0; py < mHeight; ++py)
        for (unsigned px = 0; px < mWidth; ++px)
            if (getPixel(px, py) & mask) {
                smallestX = int(px) < smallestX ? int(px) : smallestX;
                smallestY = int(py) < smallestY ? int(py) : smallestY;
                largestX = int(px) > largestX ? int(px) : largestX;
                largestY = int(py) > largestY ? int(py) : largestY;
            }
    // Once a pixel has matched, the bounds are in order. This swap acts when none did, and the box
    // then runs from 0 to the last column.
    if (smallestX > largestX)
        std::swap(smallestX, largestX);
    if (smallestY > largestY)
        std::swap(smallestY, largestY);
    x = smallestX;
    y = smallestY;
    w = largestX - smallestX;
    h = largestY - smallestY;
    return true;
}

bool cImage::hasAlpha() const
{
    const unsigned mask = mFormat.getAlphaMask();
    if (!mask)
        return false;
    // Any nonzero alpha bit counts, so a fully opaque picture also answers true; the scan stops at
    // the first such pixel.
    for (unsigned py = 0; py < mHeight; ++py)
        for (unsigned px = 0; px < mWidth; ++px)
            if (getPixel(px, py) & mask)
                return true;
    return false;
}

// False means an empty target or differing formats. A copy with nothing to move still counts as
// done.
bool cImage::copyPart(const cImage& source, uint16_t sx, uint16_t sy, uint16_t w, uint16_t h, uint16_t dx,
                      uint16_t dy)
{
    if (!mWidth || !mHeight || mFormat != source.mFormat)
        return false;
    // Start points outside either picture copy nothing.
    if (sx >= source.mWidth || sy >= source.mHeight || dx >= mWidth || dy >= mHeight)
        return true;
    unsigned width = w, height = h;
    // The start points lie inside both pictures by now, so these differences are at least 1. With
    // a source 64 wide, sx = 60 and w = 10 leave 4 columns.
    width = width < unsigned(source.mWidth - sx) ? width : unsigned(source.mWidth - sx);
    height = height < unsigned(source.mHeight - sy) ? height : unsigned(source.mHeight - sy);
    width = width < unsigned(mWidth - dx) ? width : unsigned(mWidth - dx);
    height = height < unsigned(mHeight - dy) ? height : unsigned(mHeight - dy);
    if (!width || !height)
        return true;
    const size_t bytes = size_t(getBytesPerPixel()) * width;
    // Within one picture, rows moving down are copied from the bottom up.
    const bool upward = source.mData == mData && dy > sy;
    for (unsigned i = 0; i < height; ++i) {
        // Moving rows 0 and 1 down by one copies 1 to 2 first, then 0 to 1; the other order would
        // overwrite row 1 before it is read. memmove covers overlap within a row.
        const unsigned r = upward ? height - 1 - i : i;
        memmove(pixelAt(dx, dy + r), source.pixelAt(sx, sy + r), bytes);
    }
    return true;
}

bool cImage::applyAction(eImageCommand command)
{
    return command == IMAGE_GRAYSCALE ? applyGrayscale() : false;
}

bool cImage::applyGrayscale()
{
    const ePixelFormat id = mFormat.getFormat();
    if (id == PF_P8 || id == PF_FLOAT)
        return false;
    const size_t pixel = getBytesPerPixel();
    for (unsigned y = 0; y < mHeight; ++y)
        for (unsigned x = 0; x < mWidth; ++x) {
            unsigned char* p = pixelAt(x, y);
            const unsigned value = readPixel(p, pixel);
            // A plain average without weights: 90, 120 and 30 become 80. Alpha is carried over as
            // it was.
            const unsigned grey =
                (mFormat.getRedBits(value) + mFormat.getGreenBits(value) + mFormat.getBlueBits(value)) / 3;
            writePixel(p, pixel, mFormat.buildPixel(grey, grey, grey, unsigned(mFormat.getAlphaBits(value))));
        }
    return true;
}

bool cImage::applyFilter(eImageFilter filter)
{
    if (filter < IMAGE_FILTER_SOFT_BLUR || filter > IMAGE_FILTER_ROW_BELOW)
        return false;
    // The distance from the first filter picks the kernel, so the table must stay in the enum's
    // order.
    return applyFilter(kFilterKernels[filter - IMAGE_FILTER_SOFT_BLUR]);
}

// Replaces each pixel by the weighted sum of its 5 x 5 neighbourhood, divided by the sum of the
// weights. Row 0 of the kernel is two rows above the pixel, column 0 two columns to its left.
bool cImage::applyFilter(const short kernel[5][5])
{
    const ePixelFormat id = mFormat.getFormat();
    if (id == PF_P8 || id == PF_FLOAT)
        return false;
    if (!mData)
        return true;

    struct sTap
    {
        int dx, dy, weight;
    };
    // Only nonzero weights are listed, which shortens the inner loop: the second kernel needs 9 of
    // the 25 entries.
    sTap taps[25];
    int tapCount = 0;
    int16_t sum = 0;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            sum = int16_t(sum + kernel[i][j]);
            if (kernel[i][j])
                taps[tapCount++] = {j - 2, i - 2, kernel[i][j]};
        }
    // A kernel summing to 0 (an edge finder) is applied undivided.
    const int divisor = sum ? sum : 1;

    // The unchanged picture, as four 8-bit channels per pixel.
    const size_t pixel = getBytesPerPixel();
    const size_t count = size_t(mWidth) * mHeight;
    // Results are written into the picture while neighbours are still being read, so the reads
    // must come from this copy.
    auto* source = static_cast<unsigned char*>(MemMgr::std_alloc(count * 4, 0));
    if (!source)
        return false;
    unsigned char* channel = source;
    for (unsigned y = 0; y < mHeight; ++y)
        for (unsigned x = 0; x < mWidth; ++x, channel += 4) {
            const unsigned value = readPixel(pixelAt(x, y), pixel);
            channel[0] = uint8_t(mFormat.getRedBits(value));
            channel[1] = uint8_t(mFormat.getGreenBits(value));
            channel[2] = uint8_t(mFormat.getBlueBits(value));
            channel[3] = uint8_t(mFormat.getAlphaBits(value));
        }

    // Signed, so that a neighbour left of or above the picture shows as negative in the test
    // below.
    const int width = mWidth, height = mHeight;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sums[4] = {0, 0, 0, 0};
            for (int t = 0; t < tapCount; ++t) {
                const int nx = x + taps[t].dx, ny = y + taps[t].dy;
                // Neighbours outside add nothing, yet the divisor stays the full sum. With the
                // all-ones kernel a corner has 9 of 25 taps, so a flat 200 gives 1800 / 25 = 72
                // there.
                if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                    continue;
                const unsigned char* neighbour = source + (size_t(ny) * width + nx) * 4;
                for (int c = 0; c < 4; ++c)
                    sums[c] += taps[t].weight * neighbour[c];
            }
            // Negative weights can push a channel out of range, hence the clamp before packing. On
            // a flat area of 100 the fourth kernel gives 2500 / 25 = 100, unchanged.
            writePixel(pixelAt(unsigned(x), unsigned(y)), pixel,
                       mFormat.buildPixel(unsigned(clampChannel(sums[0] / divisor)),
                                          unsigned(clampChannel(sums[1] / divisor)),
                                          unsigned(clampChannel(sums[2] / divisor)),
                                          unsigned(clampChannel(sums[3] / divisor))));
        }
    MemMgr::std_free(source, 0);
    return true;
}

// Takes the red channel as height and writes one normal per pixel into the target, which becomes
// an R8G8B8 picture of the same size.
bool cImage::bumpmap(cImage& target, int mode) const
{
    if (mFormat.getFormat() == PF_P8 || (mode != BUMPMAP_UNSIGNED && mode != BUMPMAP_SIGNED) || !mData)
        return false;
    // Heights are read before the target's canvas is made: the target may be
    // this picture.
    const unsigned width = mWidth, height = mHeight;
    auto* heights = static_cast<unsigned char*>(MemMgr::std_alloc(size_t(width) * height, 0));
    if (!heights)
        return false;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            heights[size_t(y) * width + x] = uint8_t(mFormat.getRedBits(getPixel(x, y)));
    if (!target.setCanvas(cPixelFormat(PF_R8G8B8), uint16_t(width), uint16_t(height))) {
        MemMgr::std_free(heights, 0);
        return false;
    }

    auto h = [&](unsigned x, unsigned y) { return int(heights[size_t(y) * width + x]); };
    unsigned char* out = target.getData();
    for (unsigned y = 0; y < height; ++y) {
        // Wrapping at the borders lets the slopes of opposite edges meet when the map is tiled.
        const unsigned up = wrapped(y, -1, height), down = wrapped(y, +1, height);
        for (unsigned x = 0; x < width; ++x, out += 3) {
            const unsigned left = wrapped(x, -1, width), right = wrapped(x, +1, width);
            // Compares the left and right columns, the middle row counting double. With 255 on the
            // left and 0 on the right this is 1020 / 255 = 4, the largest slope.
            float nx = float((h(left, up) + 2 * h(left, y) + h(left, down)) -
                             (h(right, up) + 2 * h(right, y) + h(right, down))) /
                       255.0f;
            float ny = float((h(left, down) + 2 * h(x, down) + h(right, down)) -
                             (h(left, up) + 2 * h(x, up) + h(right, up))) /
                       255.0f;
            float nz = 1.0f;
            // The added 1 is nz squared, so the length is at least 1 and the divisions cannot meet
            // zero.
            const float length = cMath::sqrt(nx * nx + ny * ny + 1.0f);
            nx /= length;
            ny /= length;
            nz /= length;
            if (mode == BUMPMAP_UNSIGNED) {
                // Maps -1..1 to 0..255, cutting the fraction: flat ground gives 127, 127, 255, and
                // the slope of 4 above gives 251, 127, 158.
                out[0] = uint8_t(int((nx + 1.0f) * 127.5f));
                out[1] = uint8_t(int((ny + 1.0f) * 127.5f));
                out[2] = uint8_t(int((nz + 1.0f) * 127.5f));
            } else {
                // Stored as two's complement bytes: the slope of 4 gives 123, its opposite -123,
                // which is byte 133. The third byte stays 0, so z is not stored in this mode.
                out[0] = uint8_t(int8_t(int(nx * 127.0f)));
                out[1] = uint8_t(int8_t(int(ny * 127.0f)));
                out[2] = 0;
            }
        }
    }
    MemMgr::std_free(heights, 0);
    return true;
}

} // namespace Kel
