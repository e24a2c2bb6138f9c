/*
 * Describes a pixel layout by one bit mask per channel and converts runs of pixels from one layout
 * to another. setFormat derives each channel's shift and width from its mask, and packing and
 * conversion rely on those derived values. convertStream tries the cheapest way first: a plain
 * copy, then a byte shuffle, then loops with fixed pixel sizes, then a general loop.
 * convertStreamFS instead carries each channel's rounding remainder along the row. Pixel values
 * are assembled lowest byte first, whatever the byte order of the processor.
 */
#include "pixelFormat.h"

#include <cstring>

namespace Kel {

namespace {

// One predefined layout: the bits a pixel takes in memory and the mask of each channel, where a
// zero mask means the channel is absent.
struct sLayout
{
    int bits;
    unsigned red, green, blue, alpha;
};

// setFormat indexes this table with the ePixelFormat value, so the rows must stay in the order of
// that enum. A mask may lie outside the stored bytes, as the alpha of the seventh row does: with
// 24 bits per pixel, its fourth byte is neither read nor written.
constexpr sLayout kLayouts[16] = {
    {16, 0x7C00, 0x03E0, 0x001F, 0},
    {16, 0xF800, 0x07E0, 0x001F, 0},
    {24, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {32, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {16, 0x7800, 0x03C0, 0x001E, 0x8000},
    {24, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000},
    {32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000},
    {16, 0x001F, 0x03E0, 0x7C00, 0},
    {16, 0x001F, 0x07E0, 0xF800, 0},
    {24, 0x0000FF, 0x00FF00, 0xFF0000, 0},
    {32, 0x0000FF, 0x00FF00, 0xFF0000, 0},
    {32, 0x0000FF, 0x00FF00, 0xFF0000, 0xFF000000},
    {16, 0x001E, 0x03C0, 0x7800, 0x8000},
    {8, 0, 0, 0, 0},
    {24, 0, 0, 0, 0},
};

// Shifts go through 64 bits: an absent channel has shift 32 and a custom
// channel may be wider than 8 bits.
inline uint64_t placeChannel(unsigned value, unsigned mask, unsigned shift, unsigned bits)
{
    // The input counts as an 8-bit value and is scaled by shifting: 255 for a 5-bit channel gives
    // 31, and at shift 11 that is 0xF800. For a 10-bit channel it gives 1020, not 1023. Values
    // above 255 are not clamped; the mask cuts off what spills over.
    const uint64_t v = bits <= 8 ? uint64_t(value) >> (8 - bits) : uint64_t(value) << (bits - 8);
    return (v << shift) & mask;
}

inline uint64_t placeChannel(float value, unsigned mask)
{
    // Written as a negated test so that a NaN also ends up as zero; converting it to an integer
    // would be undefined.
    if (!(value > 0.0f))
        return 0;
    if (value > 1.0f)
        value = 1.0f;
    // float(0xFFFFFFFF) rounds up to 2^32: held in 64 bits and capped, 1.0
    // still gives the full mask.
    const uint64_t scaled = uint64_t(float(mask) * value);
    // Scaling the mask itself puts the value in position without a shift, and the final mask drops
    // the fraction below the channel. With mask 0x07E0 and 0.5, 2016 becomes 1008 (0x3F0), which
    // masks to 0x3E0, or 31 of 63.
    return (scaled < mask ? scaled : mask) & mask;
}

inline unsigned readPixel(const unsigned char* p, unsigned size)
{
    unsigned value = 0;
    // The value holds four bytes, so later bytes of a wider pixel are skipped.
    for (unsigned i = 0; i < size && i < 4; ++i)
        value |= unsigned(p[i]) << (8 * i);
    return value;
}

inline void writePixel(unsigned char* p, unsigned size, unsigned value)
{
    // Bytes past the fourth are set to zero, so no part of a wide pixel keeps old contents.
    for (unsigned i = 0; i < size; ++i)
        p[i] = i < 4 ? static_cast<unsigned char>(value >> (8 * i)) : 0;
}

// The size is a template argument so that the loop has a fixed length. It must be 1 to 4, since a
// fifth byte would need a shift by the full width of the value.
template <unsigned Size>
inline unsigned readFixed(const unsigned char* p)
{
    unsigned value = 0;
    for (unsigned i = 0; i < Size; ++i)
        value |= unsigned(p[i]) << (8 * i);
    return value;
}

template <unsigned Size>
inline void writeFixed(unsigned char* p, unsigned value)
{
    for (unsigned i = 0; i < Size; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

unsigned pixelBytes(const cPixelFormat& format)
{
    // Bits that do not fill a byte are dropped, so 15 bits count as 1 byte. Zero or negative
    // depths give 0, which both stream converters take as a reason to write nothing.
    return format.getBPP() > 0 ? unsigned(format.getBPP()) / 8 : 0;
}

// Every bit of the pixel belongs to a channel of at most 8 bits: converting
// such a layout to itself changes nothing, so bytes can be copied.
bool isIdentity(const cPixelFormat& destination, const cPixelFormat& source)
{
    if (destination != source)
        return false;
    const unsigned size = pixelBytes(source);
    if (size < 1 || size > 4 || source.getBPP() != int(size * 8))
        return false;
    // Four-byte pixels shift by 32 here, which needs the 64-bit type.
    const uint64_t all = (uint64_t(1) << (size * 8)) - 1;
    const uint64_t used = uint64_t(source.getRedMask()) | source.getGreenMask() | source.getBlueMask() |
                          source.getAlphaMask();
    // The 0xF800, 0x07E0 and 0x001F masks together give 0xFFFF, so that layout can be copied. With
    // 0x7C00, 0x03E0 and 0x001F the top bit is unused; a copy would carry it over, whereas a
    // conversion writes it as zero.
    return used == all && source.getRedNumBits() <= 8 && source.getGreenNumBits() <= 8 &&
           source.getBlueNumBits() <= 8 && source.getAlphaNumBits() <= 8;
}

// Byte map of a conversion between layouts whose channels are whole bytes:
// entry i names the source byte (0-3) or a constant (4: zero, 5: 255) for
// destination byte i. False when a channel is not a whole byte.
constexpr unsigned kZeroByte = 4, kFullByte = 5;

// An absent channel is a success with byte -1; false is kept for channels that a byte shuffle
// cannot express.
bool channelByte(unsigned mask, unsigned shift, unsigned bits, int& byte)
{
    if (!mask) {
        byte = -1;
        return true;
    }
    // The width alone is not enough, because getBits counts only the lowest run of ones. Mask
    // 0xFF00FF also has width 8 and shift 0, and only the comparison with 0xFF rejects it.
    if (bits != 8 || shift % 8 || mask != 0xFFu << shift)
        return false;
    byte = int(shift / 8);
    return true;
}

bool byteMap(const cPixelFormat& destination, const cPixelFormat& source, unsigned char map[4])
{
    const unsigned dstSize = pixelBytes(destination), srcSize = pixelBytes(source);
    // Pixels of one or two bytes are left to the field converters, and so are depths that are not
    // exactly 24 or 32 bits.
    if (dstSize < 3 || dstSize > 4 || srcSize < 3 || srcSize > 4 || destination.getBPP() != int(dstSize * 8) ||
        source.getBPP() != int(srcSize * 8))
        return false;
    int dst[4], src[4];
    if (!channelByte(destination.getRedMask(), destination.getRedShift(), destination.getRedNumBits(), dst[0]) ||
        !channelByte(destination.getGreenMask(), destination.getGreenShift(), destination.getGreenNumBits(), dst[1]) ||
        !channelByte(destination.getBlueMask(), destination.getBlueShift(), destination.getBlueNumBits(), dst[2]) ||
        !channelByte(destination.getAlphaMask(), destination.getAlphaShift(), destination.getAlphaNumBits(), dst[3]) ||
        !channelByte(source.getRedMask(), source.getRedShift(), source.getRedNumBits(), src[0]) ||
        !channelByte(source.getGreenMask(), source.getGreenShift(), source.getGreenNumBits(), src[1]) ||
        !channelByte(source.getBlueMask(), source.getBlueShift(), source.getBlueNumBits(), src[2]) ||
        !channelByte(source.getAlphaMask(), source.getAlphaShift(), source.getAlphaNumBits(), src[3]))
        return false;
    // Destination bytes that belong to no channel, such as the fourth byte of a 32-bit layout
    // without alpha, keep this value and come out as zero.
    for (unsigned i = 0; i < 4; ++i)
        map[i] = kZeroByte;
    for (unsigned channel = 0; channel < 4; ++channel) {
        const int at = dst[channel];
        // The destination has no such channel, or the channel lies past the stored bytes, so there
        // is nowhere to write it.
        if (at < 0 || at >= int(dstSize))
            continue;
        const int from = src[channel];
        // A missing source alpha becomes opaque and a missing colour becomes zero. From 32-bit red
        // 0xFF0000 without alpha to red 0x0000FF with alpha, the channel bytes are 2, 1, 0, -1 and
        // 0, 1, 2, 3, so the map becomes 2, 1, 0, 5.
        if (from < 0)
            map[at] = channel == 3 ? kFullByte : kZeroByte;
        else
            map[at] = from < int(srcSize) ? static_cast<unsigned char>(from) : kZeroByte;
    }
    return true;
}

template <unsigned SrcSize, unsigned DstSize>
unsigned char* convertBytes(unsigned char* destination, const unsigned char* source, size_t count,
                            const unsigned char map[4])
{
    for (size_t i = 0; i < count; ++i, source += SrcSize, destination += DstSize) {
        // The slots follow the map's numbering: 0 to 3 are the source bytes, 4 is zero and 5 is
        // 255. For three-byte pixels slot 3 is zero, so the next pixel's first byte is not picked
        // up. The pixel is copied out before its destination is written.
        const unsigned char bytes[6] = {source[0], source[1], source[2], SrcSize > 3 ? source[SrcSize - 1] : (unsigned char)0,
                                        0, 255};
        for (unsigned b = 0; b < DstSize; ++b)
            destination[b] = bytes[map[b]];
    }
    return destination;
}

template <unsigned SrcSize, unsigned DstSize>
unsigned char* convertFields(const cPixelFormat& dstFormat, unsigned char* destination, const cPixelFormat& srcFormat,
                             const unsigned char* source, size_t count)
{
    for (size_t i = 0; i < count; ++i, source += SrcSize, destination += DstSize) {
        // The whole pixel is read before its destination is written, so source and destination may
        // start at the same address when pixels do not grow.
        const unsigned pixel = readFixed<SrcSize>(source);
        writeFixed<DstSize>(destination,
                            dstFormat.buildPixel(srcFormat.getRedBits(pixel), srcFormat.getGreenBits(pixel),
                                                 srcFormat.getBlueBits(pixel), srcFormat.getAlphaBits(pixel)));
    }
    return destination;
}

using FieldConverter = unsigned char* (*)(const cPixelFormat&, unsigned char*, const cPixelFormat&,
                                          const unsigned char*, size_t);

// One row per source size and one column per destination size, both indexed by size minus one, so
// the sizes are chosen once per stream and not once per pixel.
template <unsigned SrcSize>
constexpr FieldConverter kFieldRow[4] = {convertFields<SrcSize, 1>, convertFields<SrcSize, 2>,
                                         convertFields<SrcSize, 3>, convertFields<SrcSize, 4>};
constexpr const FieldConverter* kFieldConverters[4] = {kFieldRow<1>, kFieldRow<2>, kFieldRow<3>, kFieldRow<4>};

} // namespace

cPixelFormat::cPixelFormat(ePixelFormat format) : mFormat(PF_CUSTOM)
{
    // An out-of-range format makes the next call change nothing. The fields then keep these zeros,
    // with mFormat at PF_CUSTOM, and the stream converters write nothing for such a format.
    setFormat(0, 0, 0, 0, 0);
    setFormat(format);
}

cPixelFormat::cPixelFormat(int bitsPerPixel, unsigned redMask, unsigned greenMask, unsigned blueMask,
                           unsigned alphaMask)
    : mFormat(PF_CUSTOM)
{
    setFormat(bitsPerPixel, redMask, greenMask, blueMask, alphaMask);
}

bool cPixelFormat::setFormat(ePixelFormat format)
{
    // As an unsigned number a negative value turns large, so one comparison covers both ends of
    // the table. A refused format leaves the object as it was.
    const unsigned id = unsigned(format);
    if (id >= 16)
        return false;
    const sLayout& layout = kLayouts[id];
    setFormat(layout.bits, layout.red, layout.green, layout.blue, layout.alpha);
    mFormat = format;
    return true;
}

void cPixelFormat::setFormat(int bitsPerPixel, unsigned redMask, unsigned greenMask, unsigned blueMask,
                             unsigned alphaMask)
{
    // The shifts and widths must be recomputed whenever a mask changes. For mask 0x07E0 the shift
    // is 5 and the width 6; for an empty mask they are 32 and 0. The masks are not checked against
    // the depth or against each other.
    mBitsPerPixel = bitsPerPixel;
    mRedMask = redMask;
    mGreenMask = greenMask;
    mBlueMask = blueMask;
    mAlphaMask = alphaMask;
    mRedShift = getShiftBits(redMask);
    mGreenShift = getShiftBits(greenMask);
    mBlueShift = getShiftBits(blueMask);
    mAlphaShift = getShiftBits(alphaMask);
    mRedBits = getBits(redMask);
    mGreenBits = getBits(greenMask);
    mBlueBits = getBits(blueMask);
    mAlphaBits = getBits(alphaMask);
}

unsigned cPixelFormat::getShiftBits(unsigned mask)
{
    // The builtin is undefined for zero, so an empty mask gets 32, one past the highest bit
    // position.
    return mask ? unsigned(__builtin_ctz(mask)) : 32u;
}

unsigned cPixelFormat::getBits(unsigned mask)
{
    if (!mask)
        return 0;
    // Inverting the shifted mask turns the end of the lowest run of ones into the first set bit:
    // 0x07E0 becomes 0x3F, then 0xFFFFFFC0, with 6 trailing zeros. A mask of all ones inverts to
    // zero, which the builtin cannot take, hence the separate 32.
    const unsigned run = ~(mask >> getShiftBits(mask));
    return run ? unsigned(__builtin_ctz(run)) : 32u;
}

unsigned cPixelFormat::buildPixel(unsigned r, unsigned g, unsigned b, unsigned a) const
{
    return unsigned(placeChannel(r, mRedMask, mRedShift, mRedBits) |
                    placeChannel(g, mGreenMask, mGreenShift, mGreenBits) |
                    placeChannel(b, mBlueMask, mBlueShift, mBlueBits) |
                    placeChannel(a, mAlphaMask, mAlphaShift, mAlphaBits));
}

unsigned cPixelFormat::buildPixel(unsigned char r, unsigned char g, unsigned char b, unsigned char a) const
{
    // The casts select the unsigned overload; without them this function would call itself.
    return buildPixel(unsigned(r), unsigned(g), unsigned(b), unsigned(a));
}

unsigned cPixelFormat::buildPixel(float r, float g, float b, float a) const
{
    return unsigned(placeChannel(r, mRedMask) | placeChannel(g, mGreenMask) | placeChannel(b, mBlueMask) |
                    placeChannel(a, mAlphaMask));
}

bool cPixelFormat::operator==(const cPixelFormat& other) const
{
    // The shifts and widths follow from the masks and need no comparison. mFormat is left out, so
    // a custom format equals a predefined one with the same depth and masks.
    return mBitsPerPixel == other.mBitsPerPixel && mRedMask == other.mRedMask && mGreenMask == other.mGreenMask &&
           mBlueMask == other.mBlueMask && mAlphaMask == other.mAlphaMask;
}

// Returns the number of destination bytes left unwritten. With 10 destination bytes at 16 bits and
// 12 source bytes at 24 bits, 5 pixels fit but 4 are available, so 8 bytes are written and 2 is
// returned.
unsigned cPixelFormat::convertStream(const cPixelFormat& destinationFormat, unsigned char* destination,
                                     unsigned destinationBytes, const cPixelFormat& sourceFormat,
                                     const unsigned char* source, unsigned sourceBytes)
{
    const unsigned dstSize = pixelBytes(destinationFormat), srcSize = pixelBytes(sourceFormat);
    if (!dstSize || !srcSize)
        return destinationBytes;
    const size_t dstCount = destinationBytes / dstSize, srcCount = sourceBytes / srcSize;
    // The shorter buffer decides, and an incomplete pixel at the end of either one is not touched.
    const size_t count = dstCount < srcCount ? dstCount : srcCount;
    if (!count)
        return destinationBytes;
    const unsigned left = destinationBytes - unsigned(count * dstSize);

    if (isIdentity(destinationFormat, sourceFormat)) {
        // memmove allows the two buffers to overlap.
        memmove(destination, source, count * dstSize);
        return left;
    }
    unsigned char map[4];
    // A true result means that both sizes are 3 or 4, so the four branches cover every case.
    if (byteMap(destinationFormat, sourceFormat, map)) {
        if (srcSize == 4 && dstSize == 4)
            convertBytes<4, 4>(destination, source, count, map);
        else if (srcSize == 4)
            convertBytes<4, 3>(destination, source, count, map);
        else if (dstSize == 4)
            convertBytes<3, 4>(destination, source, count, map);
        else
            convertBytes<3, 3>(destination, source, count, map);
        return left;
    }
    if (dstSize <= 4 && srcSize <= 4) {
        kFieldConverters[srcSize - 1][dstSize - 1](destinationFormat, destination, sourceFormat, source, count);
        return left;
    }
    // Reached only when one of the pixels is wider than four bytes, which the table of fixed sizes
    // does not cover.
    for (size_t i = 0; i < count; ++i, source += srcSize, destination += dstSize) {
        const unsigned pixel = readPixel(source, srcSize);
        writePixel(destination, dstSize,
                   destinationFormat.buildPixel(sourceFormat.getRedBits(pixel), sourceFormat.getGreenBits(pixel),
                                                sourceFormat.getBlueBits(pixel), sourceFormat.getAlphaBits(pixel)));
    }
    return left;
}

namespace {

// One channel's path from source to destination in convertStreamFS. It holds no running state; the
// caller keeps the carry, one per channel.
struct sDiffusedChannel
{
    unsigned srcMask, srcShift, srcBits;
    unsigned dstMask, dstShift, dstBits;
    bool alpha;

    // Quantises field + carry to the destination's width and keeps the
    // remainder, in source units, for the next pixel of the row.
    uint64_t place(unsigned pixel, unsigned& carry) const
    {
        if (!dstMask)
            return 0;
        uint64_t value;
        if (!srcMask) {
            // With no source field to read, alpha is filled with ones across the destination width
            // and a colour gives zero. The carry stays as it was.
            value = alpha ? (uint64_t(1) << dstBits) - 1 : 0;
        } else {
            const uint64_t top = (uint64_t(1) << srcBits) - 1;
            uint64_t v = ((pixel & srcMask) >> srcShift) + uint64_t(carry);
            // Without this cap a bright field plus its carry could exceed the channel and wrap
            // round to a dark value.
            if (v > top)
                v = top;
            if (dstBits < srcBits) {
                // From 8 to 5 bits, a field of 103 gives 12 and leaves 103 - 96 = 7. If the next
                // field is also 103, it counts as 110 and gives 13 with 6 left, so the row's
                // average stays close to the source.
                value = v >> (srcBits - dstBits);
                carry = unsigned(v - (value << (srcBits - dstBits)));
            } else {
                // An equal or wider destination loses nothing, so there is no remainder. The low
                // bits are filled with zeros: 31 in 5 bits becomes 248 in 8.
                value = v << (dstBits - srcBits);
                carry = 0;
            }
        }
        return (value << dstShift) & dstMask;
    }
};

} // namespace

// No buffer lengths are passed: both buffers must hold width times height pixels, with the rows
// following each other without padding. The result is 1 on every path, including the one that
// writes nothing.
unsigned cPixelFormat::convertStreamFS(const cPixelFormat& destinationFormat, unsigned char* destination,
                                       const cPixelFormat& sourceFormat, const unsigned char* source, unsigned width,
                                       unsigned height)
{
    const unsigned dstSize = pixelBytes(destinationFormat), srcSize = pixelBytes(sourceFormat);
    if (!dstSize || !srcSize)
        return 1;
    const cPixelFormat& d = destinationFormat;
    const cPixelFormat& s = sourceFormat;
    // An entry's position here is also its index into carry, so each channel keeps its own
    // remainder.
    const sDiffusedChannel channels[4] = {
        {s.mAlphaMask, s.mAlphaShift, s.mAlphaBits, d.mAlphaMask, d.mAlphaShift, d.mAlphaBits, true},
        {s.mRedMask, s.mRedShift, s.mRedBits, d.mRedMask, d.mRedShift, d.mRedBits, false},
        {s.mGreenMask, s.mGreenShift, s.mGreenBits, d.mGreenMask, d.mGreenShift, d.mGreenBits, false},
        {s.mBlueMask, s.mBlueShift, s.mBlueBits, d.mBlueMask, d.mBlueShift, d.mBlueBits, false},
    };
    for (unsigned row = 0; row < height; ++row) {
        // Each row starts afresh, so the remainder from the right edge does not show up at the
        // left edge of the next row.
        unsigned carry[4] = {0, 0, 0, 0};
        for (unsigned x = 0; x < width; ++x, source += srcSize, destination += dstSize) {
            const unsigned pixel = readPixel(source, srcSize);
            uint64_t value = 0;
            for (unsigned c = 0; c < 4; ++c)
                value |= channels[c].place(pixel, carry[c]);
            writePixel(destination, dstSize, unsigned(value));
        }
    }
    return 1;
}

} // namespace Kel
