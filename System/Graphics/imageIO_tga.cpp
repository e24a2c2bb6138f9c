#include "imageIO_tga.h"

#include "image.h"
#include "imageBytes.h"

#include <cstring>
#include <vector>
#include <utility>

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

// Descriptor bits: the count of alpha bits per pixel, rows stored from the
// top, pixels stored from the right, and the interleaving no file uses today.
constexpr unsigned kAlphaBits = 0x0F, kTopOrigin = 0x20, kRightOrigin = 0x10, kInterleaved = 0xC0;

// Colour map entries hold blue, green, red (and alpha), or 1:5:5:5 in 15 and
// 16 bits; the map fills palette entries from the header's first entry on.
bool expandMap(const cIO_tga::sHeaderTGA& header, const unsigned char* map, cPalette& palette)
{
    const unsigned entryBytes = (header.entrySize + 7u) / 8u;
    if (header.entrySize != 15 && header.entrySize != 16 && header.entrySize != 24 && header.entrySize != 32)
        return false;
    for (size_t k = 0; k < header.mapLength && header.firstEntry + k < cPalette::kEntries; ++k) {
        const unsigned char* entry = map + k * entryBytes;
        const uint16_t index = uint16_t(header.firstEntry + k);
        if (entryBytes == 2) {
            const unsigned value = le16(entry);
            palette.setEntry(index, uint8_t((value & 31) << 3), uint8_t((value >> 5 & 31) << 3),
                             uint8_t((value >> 10 & 31) << 3));
        } else {
            palette.setEntry(index, entry[0], entry[1], entry[2]);
        }
    }
    return true;
}

// Reads the header, skips the ID field and reads the colour map into the
// palette, leaving the stream at the pixel data. A map the palette cannot
// hold (other entry sizes, or alpha the descriptor declares) is refused when
// the pixels index it and skipped otherwise.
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
    if (!fitsSide(header.width) || !fitsSide(header.height) || (header.descriptor & kInterleaved) ||
        remaining(file) < header.idLength || !seekTo(file, file.tell() + size_t(header.idLength)))
        return false;
    const bool indexed = header.imageType == 1;
    if (header.colorMapType != 1)
        return header.colorMapType == 0 && !indexed;
    const size_t mapBytes = size_t((header.entrySize + 7u) / 8u) * header.mapLength;
    if (remaining(file) < mapBytes)
        return false;
    std::vector<unsigned char> map(mapBytes);
    if (!readExact(file, map.data(), mapBytes))
        return false;
    if (!indexed)
        return true;
    const bool mapAlpha = (header.entrySize == 16 || header.entrySize == 32) && (header.descriptor & kAlphaBits);
    return header.mapLength && !mapAlpha && expandMap(header, map.data(), palette);
}

// Rows are stored from the bottom unless the descriptor says otherwise: the
// picture row a file row goes to, so rows land where they belong and no pass
// turns the picture afterwards.
size_t pictureRow(const cIO_tga::sHeaderTGA& header, size_t fileRow)
{
    return (header.descriptor & kTopOrigin) ? fileRow : header.height - 1u - fileRow;
}

// Pixels stored from the right are turned once the rows are in place.
bool toLeft(const cIO_tga::sHeaderTGA& header, cImage& result)
{
    return !(header.descriptor & kRightOrigin) || result.mirrorHorizontal();
}

// The canvas for the header's size, filled with exactly `bytes` bytes from the
// stream, which must hold them.
bool readCanvas(cFile& file, const cIO_tga::sHeaderTGA& header, ePixelFormat format, const cPalette& palette,
                cImage& result)
{
    const size_t row = size_t(cPixelFormat(format).getBytePerPixel()) * header.width;
    if (remaining(file) < row * header.height ||
        !result.setCanvas(cPixelFormat(format), header.width, header.height, &palette))
        return false;
    if (header.descriptor & kTopOrigin)
        return readExact(file, result.getData(), row * header.height) && toLeft(header, result);
    for (size_t r = 0; r < header.height; ++r)
        if (!readExact(file, result.getData() + pictureRow(header, r) * row, row))
            return false;
    return toLeft(header, result);
}

// True-colour pixels are stored blue, green, red, alpha from the lowest byte;
// 16-bit pixels are 1:5:5:5 with alpha in the top bit when the descriptor
// declares one alpha bit. A 32-bit pixel keeps its fourth byte as alpha even
// when the descriptor declares none, as other programs read it.
bool trueColorLayout(const cIO_tga::sHeaderTGA& header, ePixelFormat& format)
{
    const unsigned alphaBits = header.descriptor & kAlphaBits;
    switch (header.bitsPerPixel) {
    case 16:
        format = alphaBits == 0 ? PF_X1R5G5B5 : PF_A1R5G5B5;
        return alphaBits <= 1;
    case 24:
        format = PF_R8G8B8;
        return true;
    case 32:
        format = PF_A8R8G8B8;
        return true;
    default:
        return false;
    }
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
    cImage result;
    if (!readCanvas(file, header, PF_P8, palette, result))
        return false;
    picture = std::move(result);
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
    if (!readCanvas(file, header, format, palette, result))
        return false;
    picture = std::move(result);
    return true;
}

bool cIO_tga::read_type3(cFile& file, cImage& picture)
{
    sHeaderTGA header;
    cPalette palette;
    if (!readPrelude(file, header, palette) || header.bitsPerPixel != 8)
        return false;
    const size_t width = header.width;
    cImage result;
    if (remaining(file) < width * header.height ||
        !result.setCanvas(cPixelFormat(PF_A8B8G8R8), header.width, header.height, &palette))
        return false;
    std::vector<unsigned char> grey(width);
    for (size_t r = 0; r < header.height; ++r) {
        if (!readExact(file, grey.data(), width))
            return false;
        unsigned char* p = result.getData() + pictureRow(header, r) * width * 4;
        for (size_t x = 0; x < width; ++x, p += 4) {
            p[0] = p[1] = p[2] = grey[x];
            p[3] = 255;
        }
    }
    if (!toLeft(header, result))
        return false;
    picture = std::move(result);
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
    const size_t width = header.width;
    const size_t count = width * header.height;
    // A run packet gives at most 128 pixels, so a short file cannot ask for a
    // canvas far beyond what it could fill.
    cImage result;
    if (count / 128 > remaining(file) / (1 + pixelBytes) ||
        !result.setCanvas(cPixelFormat(format), header.width, header.height, &palette))
        return false;
    ByteReader reader(file, remaining(file));
    // Packets run over row ends: each is split there, its pieces going to
    // their own picture rows.
    for (size_t done = 0; done < count;) {
        unsigned char head;
        if (!reader.next(head))
            return false;
        size_t length = (head & 127u) + 1u;
        length = length < count - done ? length : count - done;
        const unsigned char* value = nullptr;
        while (length) {
            const size_t x = done % width;
            const size_t piece = length < width - x ? length : width - x;
            unsigned char* first = result.getData() + (pictureRow(header, done / width) * width + x) * pixelBytes;
            if (!(head & 128u)) {
                if (!reader.take(first, piece * pixelBytes))
                    return false;
            } else {
                size_t i = 0;
                if (!value) {
                    if (!reader.take(first, pixelBytes))
                        return false;
                    value = first;
                    i = 1;
                }
                for (; i < piece; ++i)
                    memcpy(first + i * pixelBytes, value, pixelBytes);
            }
            done += piece;
            length -= piece;
        }
    }
    if (!toLeft(header, result))
        return false;
    picture = std::move(result);
    return true;
}

namespace {

bool hasColorChannels(const cPixelFormat& format)
{
    return format.getRedMask() || format.getGreenMask() || format.getBlueMask();
}

// The layout a picture is written in and the alpha bits its descriptor
// declares: 1:5:5:5 for 16-bit pictures whose channels fit it, else 32 bits
// for pictures with alpha or of 32 bits, else 24. 5:6:5 pictures go to 24
// bits, which keeps every green bit.
bool fileLayoutFor(const cPixelFormat& format, ePixelFormat& layout, uint8_t& alphaBits)
{
    if (!hasColorChannels(format) || format.getBPP() % 8 || format.getBPP() < 8 || format.getBPP() > 32)
        return false;
    const bool alpha = format.getAlphaMask() != 0;
    const bool fitsFive = format.getRedNumBits() <= 5 && format.getGreenNumBits() <= 5 &&
                          format.getBlueNumBits() <= 5 && format.getAlphaNumBits() <= 1;
    if (format.getBPP() == 16 && fitsFive)
        layout = alpha ? PF_A1R5G5B5 : PF_X1R5G5B5;
    else
        layout = alpha || format.getBPP() == 32 ? PF_A8R8G8B8 : PF_R8G8B8;
    alphaBits = uint8_t(cPixelFormat(layout).getAlphaNumBits());
    return true;
}

// The pixels of every row from the bottom one up, in the given layout.
std::vector<unsigned char> filePixels(const cImage& picture, const cPixelFormat& layout)
{
    const cPixelFormat& own = picture.getPixelFormat();
    const size_t ownRow = size_t(picture.getWidth()) * own.getBytePerPixel();
    const size_t fileRow = size_t(picture.getWidth()) * layout.getBytePerPixel();
    const size_t pitchBytes = size_t(picture.getPitch()) * own.getBytePerPixel();
    std::vector<unsigned char> pixels(fileRow * picture.getHeight());
    unsigned char* out = pixels.data();
    for (size_t r = picture.getHeight(); r-- > 0; out += fileRow) {
        const unsigned char* row = picture.getData() + r * pitchBytes;
        if (own == layout)
            memcpy(out, row, fileRow);
        else
            cPixelFormat::convertStream(layout, out, unsigned(fileRow), own, row, unsigned(ownRow));
    }
    return pixels;
}

bool hasPixels(const cImage& picture)
{
    return picture.getData() && picture.getWidth() && picture.getHeight();
}

cIO_tga::sHeaderTGA fileHeader(const cImage& picture, uint8_t imageType, ePixelFormat layout, uint8_t alphaBits)
{
    cIO_tga::sHeaderTGA header = {};
    header.imageType = imageType;
    header.width = uint16_t(picture.getWidth());
    header.height = uint16_t(picture.getHeight());
    header.bitsPerPixel = uint8_t(cPixelFormat(layout).getBPP());
    header.descriptor = alphaBits;
    return header;
}

bool writeWithHeader(cFile& file, const cIO_tga::sHeaderTGA& header, const std::vector<unsigned char>& body)
{
    unsigned char bytes[kHeaderBytes];
    writeHeader(bytes, header);
    return writeExact(file, bytes, sizeof bytes) && writeExact(file, body.data(), body.size());
}

} // namespace

bool cIO_tga::save(cFile& file, cImage& picture, unsigned flags)
{
    if (picture.getBitsPerPixel() == 8 && !hasColorChannels(picture.getPixelFormat()))
        return write_type1(file, picture);
    return flags == 1 ? write_type10(file, picture) : write_type2(file, picture);
}

bool cIO_tga::write_type1(cFile& file, cImage& picture)
{
    if (!hasPixels(picture))
        return false;
    sHeaderTGA header = fileHeader(picture, 1, PF_P8, 0);
    header.colorMapType = 1;
    header.mapLength = 256;
    header.entrySize = 24;
    cPalette palette;
    picture.getPalette(palette);
    std::vector<unsigned char> body(cPalette::kBytes);
    for (unsigned i = 0; i < cPalette::kEntries; ++i) {
        unsigned char* entry = body.data() + 3 * i;
        palette.getEntry(uint16_t(i), entry[2], entry[1], entry[0]);
    }
    const std::vector<unsigned char> pixels = filePixels(picture, picture.getPixelFormat());
    body.insert(body.end(), pixels.begin(), pixels.end());
    return writeWithHeader(file, header, body);
}

bool cIO_tga::write_type2(cFile& file, cImage& picture)
{
    ePixelFormat layout;
    uint8_t alphaBits;
    if (!hasPixels(picture) || !fileLayoutFor(picture.getPixelFormat(), layout, alphaBits))
        return false;
    return writeWithHeader(file, fileHeader(picture, 2, layout, alphaBits), filePixels(picture, cPixelFormat(layout)));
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
    ePixelFormat layout;
    uint8_t alphaBits;
    if (!hasPixels(picture) || !fileLayoutFor(picture.getPixelFormat(), layout, alphaBits))
        return false;
    const unsigned pixelBytes = cPixelFormat(layout).getBytePerPixel();
    const std::vector<unsigned char> pixels = filePixels(picture, cPixelFormat(layout));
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
    return writeWithHeader(file, fileHeader(picture, 10, layout, alphaBits), packets);
}

} // namespace Kel
