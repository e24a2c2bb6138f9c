#include "imageIO_bmp.h"

#include "image.h"
#include "imageBytes.h"
#include "imageMasks.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <utility>

namespace Kel {

using namespace imageBytes;

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kCoreHeaderBytes = 12;
constexpr size_t kInfoHeaderBytes = 40;
constexpr size_t kV4HeaderBytes = 108;
constexpr size_t kLargestHeaderBytes = 124;
constexpr size_t kPaletteBytes = 1024;
constexpr uint32_t kRgb = 0, kBitFields = 3;
constexpr uint32_t kSrgbSpace = 0x73524742;

// What the reader takes from the file header and the info header, whichever
// of its sizes the file has.
struct sHeaderBMP
{
    unsigned start;
    uint32_t dataOffset;
    uint32_t infoBytes;
    int64_t width, height;
    bool topDown;
    uint16_t bitCount;
    uint32_t compression;
    // Red, green, blue, alpha; only bit-field files have them.
    uint32_t masks[4];
    // Where the colour table starts, relative to the file, and its entries.
    size_t paletteAt, paletteEntries, paletteEntryBytes;
};

// The twelve-byte header of the oldest files: sides of 16 bits, no
// compression field, three-byte colour table entries.
bool readCoreHeader(const unsigned char* info, sHeaderBMP& header)
{
    header.width = le16(info + 4);
    header.height = le16(info + 6);
    header.topDown = false;
    header.bitCount = le16(info + 10);
    header.compression = kRgb;
    header.paletteAt = kFileHeaderBytes + kCoreHeaderBytes;
    header.paletteEntryBytes = 3;
    header.paletteEntries = header.bitCount <= 8 ? size_t(1) << header.bitCount : 0;
    const unsigned bits = header.bitCount;
    return bits == 1 || bits == 4 || bits == 8 || bits == 24;
}

// The 40-byte header and its longer forms (52 and 56 bytes add the masks,
// 108 and 124 colour space data); a 40-byte bit-field file keeps its three
// masks right after the header.
bool readInfoHeader(cFile& file, const unsigned char* info, sHeaderBMP& header)
{
    header.width = int32_t(le32(info + 4));
    const int32_t height = int32_t(le32(info + 8));
    header.topDown = height < 0;
    header.height = header.topDown ? -int64_t(height) : height;
    header.bitCount = le16(info + 14);
    header.compression = le32(info + 16);
    header.paletteAt = kFileHeaderBytes + header.infoBytes;
    if (header.compression == kBitFields) {
        unsigned char masks[16] = {};
        if (header.infoBytes == kInfoHeaderBytes) {
            if (!seekTo(file, size_t(header.start) + header.paletteAt) || !readExact(file, masks, 12))
                return false;
            header.paletteAt += 12;
        } else {
            memcpy(masks, info + kInfoHeaderBytes, header.infoBytes == 52 ? 12 : 16);
        }
        for (int i = 0; i < 4; ++i)
            header.masks[i] = le32(masks + 4 * i);
    }
    header.paletteEntryBytes = 4;
    const size_t full = header.bitCount <= 8 ? size_t(1) << header.bitCount : 0;
    const uint32_t used = le32(info + 32);
    header.paletteEntries = used && used < full ? used : full;
    return true;
}

bool readHeaders(cFile& file, sHeaderBMP& header)
{
    unsigned char bytes[kFileHeaderBytes + kLargestHeaderBytes];
    header = {};
    header.start = file.tell();
    bool read = readExact(file, bytes, kFileHeaderBytes + 4) && bytes[0] == 'B' && bytes[1] == 'M';
    if (read) {
        header.dataOffset = le32(bytes + 10);
        header.infoBytes = le32(bytes + kFileHeaderBytes);
        const uint32_t size = header.infoBytes;
        // Other sizes belong to headers whose fields mean other things.
        read = (size == kCoreHeaderBytes || size == kInfoHeaderBytes || size == 52 || size == 56 ||
                size == kV4HeaderBytes || size == kLargestHeaderBytes) &&
               readExact(file, bytes + kFileHeaderBytes + 4, size - 4);
    }
    const unsigned char* info = bytes + kFileHeaderBytes;
    read = read && (header.infoBytes == kCoreHeaderBytes ? readCoreHeader(info, header)
                                                         : readInfoHeader(file, info, header));
    file.seek(header.start);
    // The pixels come after everything the headers describe.
    return read && header.dataOffset >= header.paletteAt + header.paletteEntries * header.paletteEntryBytes;
}

// The layout of the file's pixels, false for the variants not read: 4-bit
// and run-length files, bit fields other than 16 and 32 bits or with masks
// no layout holds, and depths the format does not have.
bool pixelLayout(const sHeaderBMP& header, cPixelFormat& format)
{
    if (header.compression == kBitFields) {
        if (header.bitCount != 16 && header.bitCount != 32)
            return false;
        return formatFromMasks(header.bitCount, header.masks[0], header.masks[1], header.masks[2], header.masks[3],
                               format);
    }
    if (header.compression != kRgb)
        return false;
    switch (header.bitCount) {
    case 1:
    case 8:
        format = cPixelFormat(PF_P8);
        return true;
    case 16:
        format = cPixelFormat(PF_X1R5G5B5);
        return true;
    case 24:
        format = cPixelFormat(PF_R8G8B8);
        return true;
    case 32:
        // The fourth byte of an uncompressed 32-bit pixel is not used.
        format = cPixelFormat(PF_X8R8G8B8);
        return true;
    default:
        return false;
    }
}

bool readPalette(cFile& file, const sHeaderBMP& header, cPalette& palette)
{
    const size_t bytes = header.paletteEntries * header.paletteEntryBytes;
    std::vector<unsigned char> table(bytes);
    if (!seekTo(file, size_t(header.start) + header.paletteAt) || !readExact(file, table.data(), bytes))
        return false;
    for (size_t i = 0; i < header.paletteEntries; ++i) {
        const unsigned char* entry = table.data() + i * header.paletteEntryBytes;
        // Entries are blue, green, red, which is the order setEntry takes.
        palette.setEntry(uint16_t(i), entry[0], entry[1], entry[2]);
    }
    return true;
}

// Reads the rows into a new canvas of the format; one-bit rows become
// palette indices. Every row must be in the stream, so a short file fails
// before the caller's picture is touched.
bool readRows(cFile& file, const sHeaderBMP& header, const cPixelFormat& format, const cPalette& palette,
              cImage& picture)
{
    if (!fitsSide(header.width) || !fitsSide(header.height))
        return false;
    const size_t width = size_t(header.width), height = size_t(header.height);
    const unsigned bitsPerPixel = header.bitCount;
    // Rows are padded to whole 32-bit words.
    const size_t rowSize = (width * bitsPerPixel + 31) / 32 * 4;
    const size_t used = (width * bitsPerPixel + 7) / 8;
    const size_t offset = size_t(header.start) + header.dataOffset;
    const size_t needed = rowSize * (height - 1) + used;
    if (offset > file.size() || file.size() - offset < needed || !seekTo(file, offset))
        return false;
    cImage result;
    if (!result.setCanvas(format, uint16_t(width), uint16_t(height), &palette))
        return false;
    // Rows of whole bytes go straight to their place in the canvas; only
    // one-bit rows pass through a buffer to be spread.
    std::vector<unsigned char> bits(bitsPerPixel == 1 ? used : 0);
    const size_t pitchBytes = size_t(result.getPitch()) * result.getBytesPerPixel();
    for (size_t r = 0; r < height; ++r) {
        unsigned char* target = result.getData() + (header.topDown ? r : height - 1 - r) * pitchBytes;
        unsigned char* row = bitsPerPixel == 1 ? bits.data() : target;
        if (!seekTo(file, offset + r * rowSize) || !readExact(file, row, used))
            return false;
        if (bitsPerPixel == 1)
            for (size_t x = 0; x < width; ++x)
                target[x] = (row[x / 8] >> (7 - x % 8)) & 1;
    }
    picture = std::move(result);
    return true;
}

// The file layout a picture is written in: uncompressed where the format's
// own 16- and 32-bit layouts fit, else bit fields with the picture's masks.
// 24-bit pictures are written as blue, green, red bytes.
struct sWriteLayout
{
    unsigned bits;
    uint32_t compression;
    cPixelFormat rows;
};

bool writeLayout(const cPixelFormat& format, sWriteLayout& layout)
{
    layout.bits = unsigned(format.getBPP());
    layout.compression = kRgb;
    layout.rows = format;
    if (format.getFormat() == PF_P8)
        return true;
    if (format.getFormat() == PF_FLOAT)
        return false;
    if (layout.bits == 24) {
        layout.rows = cPixelFormat(PF_R8G8B8);
        return format.getRedMask() | format.getGreenMask() | format.getBlueMask();
    }
    if (layout.bits != 16 && layout.bits != 32)
        return false;
    if (format == cPixelFormat(PF_X1R5G5B5) || format == cPixelFormat(PF_X8R8G8B8))
        return true;
    layout.compression = kBitFields;
    cPixelFormat checked;
    return formatFromMasks(int(layout.bits), format.getRedMask(), format.getGreenMask(), format.getBlueMask(),
                           format.getAlphaMask(), checked);
}

} // namespace

bool cIO_bmp::load(cFile& file, cImage& picture, unsigned)
{
    sHeaderBMP header;
    if (!file.size() || !readHeaders(file, header))
        return false;
    if (header.compression == kRgb)
        return read_type_rgb(file, picture);
    if (header.compression == kBitFields)
        return read_type_bf(file, picture);
    return false;
}

bool cIO_bmp::read_type_rgb(cFile& file, cImage& picture)
{
    sHeaderBMP header;
    cPixelFormat format;
    if (!readHeaders(file, header) || !pixelLayout(header, format))
        return false;
    if (header.bitCount == 1)
        return read_type_bw(file, picture);
    cPalette palette;
    if (header.bitCount == 8 && !readPalette(file, header, palette))
        return false;
    return readRows(file, header, format, palette, picture);
}

bool cIO_bmp::read_type_bw(cFile& file, cImage& picture)
{
    sHeaderBMP header;
    cPalette palette;
    if (!readHeaders(file, header) || header.bitCount != 1 || !readPalette(file, header, palette))
        return false;
    return readRows(file, header, cPixelFormat(PF_P8), palette, picture);
}

bool cIO_bmp::read_type_bf(cFile& file, cImage& picture)
{
    sHeaderBMP header;
    cPixelFormat format;
    if (!readHeaders(file, header) || !pixelLayout(header, format))
        return false;
    return readRows(file, header, format, cPalette(), picture);
}

bool cIO_bmp::read_type_rle8(cFile&, cImage&)
{
    return false;
}

bool cIO_bmp::save(cFile& file, cImage& picture, unsigned)
{
    return save_type_rgb(file, picture);
}

bool cIO_bmp::save_type_rgb(cFile& file, cImage& picture)
{
    const size_t width = picture.getWidth(), height = picture.getHeight();
    sWriteLayout layout;
    if (!width || !height || !picture.getData() || !writeLayout(picture.getPixelFormat(), layout))
        return false;
    const bool fields = layout.compression == kBitFields;
    const size_t infoBytes = fields ? kV4HeaderBytes : kInfoHeaderBytes;
    const size_t rowBytes = width * layout.bits / 8;
    const size_t paddedRow = (rowBytes + 3) / 4 * 4;
    const size_t offset = kFileHeaderBytes + infoBytes + (layout.bits == 8 ? kPaletteBytes : 0);
    const size_t imageSize = paddedRow * height;
    if (offset + imageSize > UINT32_MAX)
        return false;
    unsigned char headers[kFileHeaderBytes + kV4HeaderBytes] = {'B', 'M'};
    put32(headers + 2, uint32_t(offset + imageSize));
    put32(headers + 10, uint32_t(offset));
    unsigned char* info = headers + kFileHeaderBytes;
    put32(info, uint32_t(infoBytes));
    put32(info + 4, uint32_t(width));
    put32(info + 8, uint32_t(height));
    put16(info + 12, 1);
    put16(info + 14, layout.bits);
    put32(info + 16, layout.compression);
    put32(info + 20, uint32_t(imageSize));
    if (fields) {
        const cPixelFormat& format = picture.getPixelFormat();
        put32(info + 40, format.getRedMask());
        put32(info + 44, format.getGreenMask());
        put32(info + 48, format.getBlueMask());
        put32(info + 52, format.getAlphaMask());
        put32(info + 56, kSrgbSpace);
    }
    if (!writeExact(file, headers, kFileHeaderBytes + infoBytes))
        return false;
    if (layout.bits == 8) {
        unsigned char bytes[kPaletteBytes] = {};
        cPalette palette;
        picture.getPalette(palette);
        for (unsigned i = 0; i < cPalette::kEntries; ++i)
            palette.getEntry(uint16_t(i), bytes[4 * i + 2], bytes[4 * i + 1], bytes[4 * i]);
        if (!writeExact(file, bytes, sizeof bytes))
            return false;
    }
    std::vector<unsigned char> row(paddedRow, 0);
    const size_t pixelBytes = picture.getBytesPerPixel();
    const size_t pitchBytes = size_t(picture.getPitch()) * pixelBytes;
    const cPixelFormat& format = picture.getPixelFormat();
    const bool convert = layout.rows != format;
    // Bits outside every channel go out as zero: some readers take the
    // unused byte of a 32-bit pixel for alpha.
    const uint32_t used = format.getRedMask() | format.getGreenMask() | format.getBlueMask() | format.getAlphaMask();
    const bool clearUnused = (layout.bits == 16 || layout.bits == 32) && used != (uint32_t(-1) >> (32 - layout.bits));
    for (size_t r = height; r-- > 0;) {
        const unsigned char* source = picture.getData() + r * pitchBytes;
        if (convert)
            cPixelFormat::convertStream(layout.rows, row.data(), unsigned(rowBytes), format, source,
                                        unsigned(width * pixelBytes));
        else
            memcpy(row.data(), source, rowBytes);
        for (size_t at = 0; clearUnused && at < rowBytes; ++at)
            row[at] &= uint8_t(used >> (8 * (at % pixelBytes)));
        if (!writeExact(file, row.data(), paddedRow))
            return false;
    }
    return true;
}

bool cIO_bmp::save_type_bw(cFile&, cImage&)
{
    return false;
}

bool cIO_bmp::save_type_rle8(cFile&, cImage&)
{
    return false;
}

} // namespace Kel
