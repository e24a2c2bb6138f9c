#include "imageIO_bmp.h"

#include "image.h"
#include "imageBytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Kel {

using namespace imageBytes;

namespace {

constexpr size_t kHeadersBytes = 54;
constexpr size_t kPaletteBytes = 1024;

// The fields of the file header and the info header that the reader uses.
struct sHeaderBMP
{
    unsigned start;
    uint32_t dataOffset;
    int32_t width, height;
    uint16_t bitCount;
    uint32_t compression, imageSize;
};

bool readHeaders(cFile& file, sHeaderBMP& header)
{
    unsigned char bytes[kHeadersBytes];
    header.start = file.tell();
    const bool whole = readExact(file, bytes, sizeof bytes);
    file.seek(header.start);
    if (!whole || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    header.dataOffset = le32(bytes + 10);
    header.width = int32_t(le32(bytes + 18));
    header.height = int32_t(le32(bytes + 22));
    header.bitCount = le16(bytes + 28);
    header.compression = le32(bytes + 30);
    header.imageSize = le32(bytes + 34);
    return true;
}

// Reads the rows, bottom row first, into a new canvas of the format; one-bit
// rows become palette indices. Every row must be in the stream, so a short
// file fails before the caller's picture is touched.
bool readRows(cFile& file, const sHeaderBMP& header, const cPixelFormat& format, const cPalette& palette,
              unsigned bitsPerPixel, cImage& picture)
{
    // Top-down files (negative height) are not read.
    if (!fitsSide(header.width) || !fitsSide(header.height))
        return false;
    const size_t width = size_t(header.width), height = size_t(header.height);
    size_t rowSize = header.imageSize / height;
    // An image size of 0 is allowed for uncompressed files: rows are then as
    // the width and bit count pad them.
    if (rowSize == 0)
        rowSize = (width * bitsPerPixel + 31) / 32 * 4;
    const size_t packed = (width * bitsPerPixel + 7) / 8;
    const size_t used = std::min(packed, rowSize);
    const size_t offset = size_t(header.start) + header.dataOffset;
    const size_t needed = rowSize * (height - 1) + used;
    if (offset > file.size() || file.size() - offset < needed || !seekTo(file, offset))
        return false;
    cImage result;
    if (!result.setCanvas(format, uint16_t(width), uint16_t(height), &palette))
        return false;
    result.clrCanvas();
    // Only the used part of a row is held; the rest of it is passed over.
    std::vector<unsigned char> row(used);
    const size_t pitchBytes = size_t(result.getPitch()) * result.getBytesPerPixel();
    for (size_t r = 0; r < height; ++r) {
        if (!seekTo(file, offset + r * rowSize) || !readExact(file, row.data(), used))
            return false;
        unsigned char* target = result.getData() + (height - 1 - r) * pitchBytes;
        if (bitsPerPixel == 1) {
            for (size_t x = 0; x < width && x / 8 < used; ++x)
                target[x] = (row[x / 8] >> (7 - x % 8)) & 1;
        } else {
            memcpy(target, row.data(), used);
        }
    }
    picture = result;
    return true;
}

} // namespace

bool cIO_bmp::load(cFile& file, cImage& picture, unsigned)
{
    sHeaderBMP header;
    if (!file.size() || !readHeaders(file, header))
        return false;
    if (header.compression == 0)
        return read_type_rgb(file, picture);
    if (header.compression == 3)
        return read_type_bf(file, picture);
    return false;
}

bool cIO_bmp::read_type_rgb(cFile& file, cImage& picture)
{
    sHeaderBMP header;
    if (!readHeaders(file, header) || header.height == 0)
        return false;
    cPalette palette;
    switch (header.bitCount) {
    case 1:
        return read_type_bw(file, picture);
    case 8: {
        // A file with a shorter colour table keeps zeros in the missing entries.
        unsigned char bytes[kPaletteBytes] = {};
        file.seek(unsigned(header.start + kHeadersBytes));
        if (file.tell() == header.start + kHeadersBytes)
            file.read(bytes, sizeof bytes);
        file.seek(header.start);
        for (unsigned i = 0; i < cPalette::kEntries; ++i)
            palette.setEntry(uint16_t(i), bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2]);
        return readRows(file, header, cPixelFormat(PF_P8), palette, 8, picture);
    }
    case 16:
        return readRows(file, header, cPixelFormat(PF_X1R5G5B5), palette, 16, picture);
    case 24:
        return readRows(file, header, cPixelFormat(PF_R8G8B8), palette, 24, picture);
    case 32:
        return readRows(file, header, cPixelFormat(PF_A8R8G8B8), palette, 32, picture);
    default:
        // No canvas and no pixels: the picture stays as it was.
        return true;
    }
}

bool cIO_bmp::read_type_bw(cFile& file, cImage& picture)
{
    sHeaderBMP header;
    if (!readHeaders(file, header))
        return false;
    cPalette palette;
    palette.setEntry(0, 255, 255, 255);
    return readRows(file, header, cPixelFormat(PF_P8), palette, 1, picture);
}

bool cIO_bmp::read_type_bf(cFile& file, cImage& picture)
{
    sHeaderBMP header;
    if (!readHeaders(file, header) || header.height == 0)
        return false;
    // The three masks after the info header are not used.
    const cPalette palette;
    if (header.bitCount == 16)
        return readRows(file, header, cPixelFormat(PF_B5G6R5), palette, 16, picture);
    if (header.bitCount == 32)
        return readRows(file, header, cPixelFormat(PF_A8R8G8B8), palette, 32, picture);
    return true;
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
    if (!width || !height)
        return false;
    const unsigned bits = picture.getBitsPerPixel();
    const size_t pixelBytes = bits / 8;
    const size_t rowBytes = width * pixelBytes;
    const size_t paddedRow = (rowBytes + 3) / 4 * 4;
    const size_t offset = bits == 8 ? kHeadersBytes + kPaletteBytes : kHeadersBytes;
    const size_t imageSize = paddedRow * height;
    if (offset + imageSize > UINT32_MAX)
        return false;
    unsigned char headers[kHeadersBytes] = {'B', 'M'};
    put32(headers + 2, uint32_t(offset + imageSize));
    put32(headers + 10, uint32_t(offset));
    put32(headers + 14, 40);
    put32(headers + 18, uint32_t(width));
    put32(headers + 22, uint32_t(height));
    put16(headers + 26, 1);
    put16(headers + 28, bits);
    put32(headers + 34, uint32_t(imageSize));
    if (!writeExact(file, headers, sizeof headers))
        return false;
    if (bits == 1)
        return true;
    if (bits == 8) {
        unsigned char bytes[kPaletteBytes] = {};
        cPalette palette;
        picture.getPalette(palette);
        for (unsigned i = 0; i < cPalette::kEntries; ++i)
            palette.getEntry(uint16_t(i), bytes[4 * i + 2], bytes[4 * i + 1], bytes[4 * i]);
        if (!writeExact(file, bytes, sizeof bytes))
            return false;
    }
    if (!picture.getData())
        return true;
    std::vector<unsigned char> row(paddedRow, 0);
    const size_t pitchBytes = size_t(picture.getPitch()) * pixelBytes;
    for (size_t r = height; r-- > 0;) {
        memcpy(row.data(), picture.getData() + r * pitchBytes, rowBytes);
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
