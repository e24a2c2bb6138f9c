#include "imageIO_tga.h"

#include "image.h"
#include "imageBytes.h"

#include <cstring>
#include <utility>
#include <vector>

namespace Kel {

using namespace imageBytes;

namespace {

constexpr size_t kHeaderBytes = 18;
constexpr unsigned kLongestPacket = 127;

void writeHeader(unsigned char* bytes, const cIO_tga::sHeaderTGA& header)
{
    bytes[0] = header.idLength;
    bytes[1] = header.colorMapType;
    bytes[2] = header.imageType;
    put16(bytes + 3, header.firstEntry);
    put16(bytes + 5, header.mapLength);
    bytes[7] = header.entrySize;
    put16(bytes + 8, header.xOrigin);
    put16(bytes + 10, header.yOrigin);
    put16(bytes + 12, header.width);
    put16(bytes + 14, header.height);
    bytes[16] = header.bitsPerPixel;
    bytes[17] = header.descriptor;
}

// Reads the header, skips the ID field and reads the colour map, leaving the
// stream at the pixel data. The map fills at most the 256 entries of the
// palette; larger maps are skipped past, and 32-bit entries lose their alpha.
bool readPrelude(cFile& file, cIO_tga::sHeaderTGA& header, cPalette& palette)
{
    unsigned char bytes[kHeaderBytes];
    if (!file.size() || !readExact(file, bytes, sizeof bytes))
        return false;
    header.idLength = bytes[0];
    header.colorMapType = bytes[1];
    header.imageType = bytes[2];
    header.firstEntry = le16(bytes + 3);
    header.mapLength = le16(bytes + 5);
    header.entrySize = bytes[7];
    header.xOrigin = le16(bytes + 8);
    header.yOrigin = le16(bytes + 10);
    header.width = le16(bytes + 12);
    header.height = le16(bytes + 14);
    header.bitsPerPixel = bytes[16];
    header.descriptor = bytes[17];
    if (!fitsSide(header.width) || !fitsSide(header.height) || remaining(file) < header.idLength ||
        !seekTo(file, file.tell() + size_t(header.idLength)))
        return false;
    const size_t entryBytes = (header.entrySize + 7u) / 8u;
    const size_t mapBytes = entryBytes * header.mapLength;
    if (remaining(file) < mapBytes)
        return false;
    std::vector<unsigned char> map(mapBytes);
    if (!readExact(file, map.data(), mapBytes))
        return false;
    unsigned char area[cPalette::kBytes] = {};
    if (entryBytes == 4) {
        for (size_t i = 0; i < header.mapLength && i < cPalette::kEntries; ++i)
            memcpy(area + 3 * i, map.data() + 4 * i, 3);
    } else if (mapBytes) {
        memcpy(area, map.data(), mapBytes < sizeof area ? mapBytes : sizeof area);
    }
    palette.setPalette(area);
    return true;
}

// The canvas for the header's size, filled with exactly `bytes` bytes from the
// stream, which must hold them.
bool readCanvas(cFile& file, const cIO_tga::sHeaderTGA& header, ePixelFormat format, const cPalette& palette,
                cImage& result)
{
    const size_t bytes = size_t(cPixelFormat(format).getBytePerPixel()) * header.width * header.height;
    return remaining(file) >= bytes && result.setCanvas(cPixelFormat(format), header.width, header.height, &palette) &&
           readExact(file, result.getData(), bytes);
}

// The layouts the true-colour types give their pictures, by depth.
bool trueColorLayout(const cIO_tga::sHeaderTGA& header, ePixelFormat& format)
{
    struct sLayout
    {
        uint8_t imageType, bitsPerPixel;
        ePixelFormat format;
    };
    static constexpr sLayout kLayouts[] = {
        {2, 16, PF_B5G6R5}, {2, 24, PF_B8G8R8}, {2, 32, PF_A8B8G8R8}, {10, 24, PF_B8G8R8}, {10, 32, PF_X8B8G8R8},
    };
    for (const sLayout& layout : kLayouts)
        if (layout.imageType == header.imageType && layout.bitsPerPixel == header.bitsPerPixel) {
            format = layout.format;
            return true;
        }
    return false;
}

} // namespace

int cIO_tga::read_header(cFile& file, sHeaderTGA& header, cPalette& palette)
{
    const unsigned start = file.tell();
    const bool whole = readPrelude(file, header, palette);
    file.seek(start);
    return whole ? 1 : 0;
}

bool cIO_tga::load(cFile& file, cImage& picture, unsigned)
{
    const unsigned start = file.tell();
    unsigned char bytes[kHeaderBytes];
    const bool whole = readExact(file, bytes, sizeof bytes);
    file.seek(start);
    if (!whole)
        return false;
    switch (bytes[2]) {
    case 1:
        return read_type1(file, picture);
    case 2:
        return read_type2(file, picture);
    case 3:
        return read_type3(file, picture);
    case 10:
        return read_type10(file, picture);
    default:
        return false;
    }
}

bool cIO_tga::read_type1(cFile& file, cImage& picture)
{
    sHeaderTGA header;
    cPalette palette;
    if (!readPrelude(file, header, palette) || header.bitsPerPixel != 8)
        return false;
    // The map stores blue, green, red.
    unsigned char area[cPalette::kBytes];
    palette.getPalette(area);
    for (unsigned i = 0; i < cPalette::kEntries; ++i)
        std::swap(area[3 * i], area[3 * i + 2]);
    palette.setPalette(area);
    cImage result;
    if (!readCanvas(file, header, PF_P8, palette, result) || !result.mirrorVertical())
        return false;
    picture = result;
    return true;
}

bool cIO_tga::read_type2(cFile& file, cImage& picture)
{
    sHeaderTGA header;
    cPalette palette;
    if (!readPrelude(file, header, palette))
        return false;
    ePixelFormat format;
    if (!trueColorLayout(header, format))
        return false;
    cImage result;
    if (!readCanvas(file, header, format, palette, result) || !result.mirrorVertical())
        return false;
    picture = result;
    return true;
}

bool cIO_tga::read_type3(cFile& file, cImage& picture)
{
    sHeaderTGA header;
    cPalette palette;
    if (!readPrelude(file, header, palette) || header.bitsPerPixel != 8)
        return false;
    const size_t count = size_t(header.width) * header.height;
    cImage result;
    if (remaining(file) < count || !result.setCanvas(cPixelFormat(PF_A8B8G8R8), header.width, header.height, &palette))
        return false;
    // Grey values fill the last quarter of the canvas and spread from there
    // to the front, so one buffer serves both.
    unsigned char* pixels = result.getData();
    unsigned char* grey = pixels + 3 * count;
    if (!readExact(file, grey, count))
        return false;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char value = grey[i];
        unsigned char* p = pixels + 4 * i;
        p[0] = p[1] = p[2] = value;
        p[3] = 255;
    }
    if (!result.mirrorVertical())
        return false;
    picture = result;
    return true;
}

bool cIO_tga::read_type10(cFile& file, cImage& picture)
{
    sHeaderTGA header;
    cPalette palette;
    if (!readPrelude(file, header, palette))
        return false;
    ePixelFormat format;
    if (!trueColorLayout(header, format))
        return false;
    const size_t pixelBytes = header.bitsPerPixel / 8u;
    const size_t count = size_t(header.width) * header.height;
    // A run packet gives at most 128 pixels, so a short file cannot ask for a
    // canvas far beyond what it could fill.
    cImage result;
    if (count / 128 > remaining(file) / (1 + pixelBytes) ||
        !result.setCanvas(cPixelFormat(format), header.width, header.height, &palette))
        return false;
    unsigned char* out = result.getData();
    ByteReader reader(file, remaining(file));
    // Packets run over row ends; rows come bottom-up, turned at the end.
    for (size_t done = 0; done < count;) {
        unsigned char head;
        if (!reader.next(head))
            return false;
        size_t length = (head & 127u) + 1u;
        length = length < count - done ? length : count - done;
        unsigned char* first = out + done * pixelBytes;
        if (head & 128u) {
            if (!reader.take(first, pixelBytes))
                return false;
            for (size_t i = 1; i < length; ++i)
                memcpy(first + i * pixelBytes, first, pixelBytes);
        } else if (!reader.take(first, length * pixelBytes)) {
            return false;
        }
        done += length;
    }
    if (!result.mirrorVertical())
        return false;
    picture = result;
    return true;
}

bool cIO_tga::save(cFile& file, cImage& picture, unsigned flags)
{
    if (picture.getBitsPerPixel() == 8)
        return write_type1(file, picture);
    return flags == 1 ? write_type10(file, picture) : write_type2(file, picture);
}

namespace {

// Rows of a picture from the bottom one up, at its pitch, each width pixels.
template <typename Row>
bool forRowsBottomUp(const cImage& picture, Row row)
{
    const size_t rowBytes = size_t(picture.getWidth()) * picture.getBytesPerPixel();
    const size_t pitchBytes = size_t(picture.getPitch()) * picture.getBytesPerPixel();
    for (size_t r = picture.getHeight(); r-- > 0;)
        if (!row(picture.getData() + r * pitchBytes, rowBytes))
            return false;
    return true;
}

cIO_tga::sHeaderTGA trueColorHeader(const cImage& picture, uint8_t imageType)
{
    cIO_tga::sHeaderTGA header = {};
    header.imageType = imageType;
    header.width = uint16_t(picture.getWidth());
    header.height = uint16_t(picture.getHeight());
    header.bitsPerPixel = uint8_t(picture.getBitsPerPixel());
    return header;
}

bool hasPixels(const cImage& picture)
{
    return picture.getData() && picture.getWidth() && picture.getHeight();
}

bool isTrueColor(unsigned bits)
{
    return bits == 16 || bits == 24 || bits == 32;
}

} // namespace

bool cIO_tga::write_type1(cFile& file, cImage& picture)
{
    if (!hasPixels(picture))
        return false;
    sHeaderTGA header = trueColorHeader(picture, 1);
    header.colorMapType = 1;
    header.mapLength = 256;
    header.entrySize = 24;
    unsigned char bytes[kHeaderBytes + cPalette::kBytes];
    writeHeader(bytes, header);
    cPalette palette;
    picture.getPalette(palette);
    for (unsigned i = 0; i < cPalette::kEntries; ++i) {
        unsigned char* entry = bytes + kHeaderBytes + 3 * i;
        palette.getEntry(uint16_t(i), entry[2], entry[1], entry[0]);
    }
    return writeExact(file, bytes, sizeof bytes) &&
           forRowsBottomUp(picture, [&](const unsigned char* row, size_t n) { return writeExact(file, row, n); });
}

bool cIO_tga::write_type2(cFile& file, cImage& picture)
{
    if (!hasPixels(picture))
        return false;
    unsigned char bytes[kHeaderBytes];
    writeHeader(bytes, trueColorHeader(picture, 2));
    if (!writeExact(file, bytes, sizeof bytes) || !isTrueColor(picture.getBitsPerPixel()))
        return false;
    const auto writeRow = [&](const unsigned char* row, size_t n) { return writeExact(file, row, n); };
    const ePixelFormat format = picture.getPixelFormat().getFormat();
    if (format == PF_R5G6B5 || format == PF_B5G6R5) {
        cImage converted;
        return converted.setImage(cPixelFormat(PF_X1B5G5R5), picture) && forRowsBottomUp(converted, writeRow);
    }
    return forRowsBottomUp(picture, writeRow);
}

unsigned cIO_tga::getRLECount(const unsigned char* pixel, const unsigned char* end, unsigned bytesPerPixel)
{
    if (!bytesPerPixel || size_t(end - pixel) < bytesPerPixel)
        return 0;
    unsigned count = 1;
    for (const unsigned char* next = pixel + bytesPerPixel;
         count < kLongestPacket && size_t(end - next) >= bytesPerPixel && !memcmp(next, pixel, bytesPerPixel);
         next += bytesPerPixel)
        ++count;
    return count;
}

unsigned cIO_tga::getRawPixelCount(const unsigned char* pixel, const unsigned char* end, unsigned bytesPerPixel)
{
    unsigned count = 0;
    while (count < kLongestPacket) {
        const unsigned run = getRLECount(pixel, end, bytesPerPixel);
        if (run == 0 || run >= 4)
            break;
        // Pixels of a short run all go literal, unless one starts a longer run.
        ++count;
        pixel += bytesPerPixel;
    }
    return count;
}

bool cIO_tga::write_type10(cFile& file, cImage& picture)
{
    if (!hasPixels(picture))
        return false;
    unsigned char bytes[kHeaderBytes];
    writeHeader(bytes, trueColorHeader(picture, 10));
    const unsigned pixelBytes = picture.getBytesPerPixel();
    if (!writeExact(file, bytes, sizeof bytes) || !isTrueColor(picture.getBitsPerPixel()))
        return false;
    std::vector<unsigned char> pixels;
    pixels.reserve(size_t(pixelBytes) * picture.getWidth() * picture.getHeight());
    forRowsBottomUp(picture, [&](const unsigned char* row, size_t n) {
        pixels.insert(pixels.end(), row, row + n);
        return true;
    });
    std::vector<unsigned char> packets;
    packets.reserve(pixels.size() + pixels.size() / (kLongestPacket * pixelBytes) + 1);
    const unsigned char* end = pixels.data() + pixels.size();
    for (const unsigned char* p = pixels.data(); p < end;) {
        const unsigned run = getRLECount(p, end, pixelBytes);
        if (run >= 4) {
            packets.push_back(uint8_t((run - 1) | 128));
            packets.insert(packets.end(), p, p + pixelBytes);
            p += size_t(run) * pixelBytes;
            continue;
        }
        const unsigned literal = getRawPixelCount(p, end, pixelBytes);
        packets.push_back(uint8_t(literal - 1));
        packets.insert(packets.end(), p, p + size_t(literal) * pixelBytes);
        p += size_t(literal) * pixelBytes;
    }
    return writeExact(file, packets.data(), packets.size());
}

} // namespace Kel
