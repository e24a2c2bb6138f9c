/*
 * Translates between pictures and run-length coded lines of 8-bit values. load reads the header to
 * pick a reader by plane count; since read_header puts the stream back where it was, that reader
 * can parse the header again from the same start. Both readers check sides and data length before
 * making a canvas, then draw values from a RunDecoder and hand over the result once the last line
 * is complete. Saving writes the header, then the lines through encodeLine, and for indexed
 * pictures the marker and palette last.
 */
#include "imageIO_pcx.h"

#include "image.h"
#include "imageBytes.h"

#include <cstring>
#include <vector>
#include <utility>

namespace Kel {

using namespace imageBytes;

namespace {

constexpr size_t kHeaderBytes = 128;
constexpr size_t kPaletteBytes = cPalette::kBytes;
// The count sits in the low six bits of a count byte, under the two set bits that mark it.
constexpr unsigned kLongestRun = 63;
constexpr unsigned char kPaletteMarker = 12;

// Planes hold red, green, blue: bytes 2, 1 and 0 of a PF_R8G8B8 pixel.
unsigned byteOfPlane(unsigned plane)
{
    return 2 - plane;
}

bool isCountByte(unsigned char byte)
{
    return byte >= 192;
}

// A run of 1 to 63 bytes: a single value below 192 goes bare.
void appendRun(std::vector<unsigned char>& out, unsigned char value, unsigned count)
{
    if (count == 0)
        return;
    if (count == 1 && !isCountByte(value)) {
        out.push_back(value);
        return;
    }
    // Five times 7 becomes 197, 7. A lone 200 becomes 193, 200, because bare it would be read as a
    // count.
    out.push_back(uint8_t(count | 192));
    out.push_back(value);
}

// Encodes count bytes taken every `stride` bytes into runs.
void encodeLine(const unsigned char* bytes, unsigned count, unsigned stride, std::vector<unsigned char>& out)
{
    unsigned run = 0;
    unsigned char value = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned char byte = bytes[size_t(i) * stride];
        if (run && byte == value) {
            // A run must be flushed at 63: 64 | 192 is 192 again, which reads back as a run of 0.
            // A hundred equal values therefore become runs of 63 and 37, with count bytes 255 and
            // 229.
            if (++run == kLongestRun) {
                appendRun(out, value, run);
                run = 0;
            }
            continue;
        }
        appendRun(out, value, run);
        value = byte;
        run = 1;
    }
    // The loop writes a run only when it is full or the value changes, so the last one is still
    // waiting here. With no input the count is 0 and nothing is added.
    appendRun(out, value, run);
}

unsigned writeLine(cFile& file, const std::vector<unsigned char>& line)
{
    // An empty line would also return 0 and look like a failure; write_bitmap refuses zero widths
    // before it gets here.
    return writeExact(file, line.data(), line.size()) ? unsigned(line.size()) : 0;
}

// Run-length values of one file; a run of 0 yields nothing and is passed over.
class RunDecoder
{
public:
    RunDecoder(cFile& file, size_t limit) : mReader(file, limit) {}

    // Gives one value per call and reads on only when the current run is used up. False means the
    // input ended, possibly between a count byte and its value.
    bool next(unsigned char& value)
    {
        while (!mPending) {
            unsigned char byte;
            if (!mReader.next(byte))
                return false;
            if (!isCountByte(byte)) {
                mValue = byte;
                mPending = 1;
            } else if (!mReader.next(mValue)) {
                return false;
            } else {
                mPending = byte & 63u;
            }
        }
        --mPending;
        value = mValue;
        return true;
    }

    void endRun() { mPending = 0; }

private:
    ByteReader mReader;
    unsigned mPending = 0;
    unsigned char mValue = 0;
};

bool sidesOf(const cIO_pcx::sHeaderPCX& header, uint16_t& width, uint16_t& height)
{
    // Corners are inclusive, so 0 to 319 is 320 pixels. The sums are done in int because -32768 to
    // 32767 spans 65536, too many for 16 bits.
    const int w = int(header.xMax) - header.xMin + 1, h = int(header.yMax) - header.yMin + 1;
    // Lines shorter than the width would leave pixels unread.
    if (!fitsSide(w) || !fitsSide(h) || header.bytesPerLine < w)
        return false;
    width = uint16_t(w);
    height = uint16_t(h);
    return true;
}

// Two bytes give at most 63 values, so a short file cannot ask for a canvas
// far beyond what it could fill.
bool couldHold(size_t dataBytes, const cIO_pcx::sHeaderPCX& header, unsigned height)
{
    const size_t values = size_t(header.bytesPerLine) * header.planes * height;
    // One plane of 640 x 480 has 307200 values; divided by 63 that asks for at least 4876 data
    // bytes. The test is a coarse lower bound, and the decoder still reports data that ends early.
    return values / kLongestRun <= dataBytes;
}

} // namespace

int cIO_pcx::read_header(cFile& file, sHeaderPCX& header, cPalette* palette)
{
    const unsigned start = file.tell();
    // Zeroed so that the fields below have defined values even when the read falls short.
    unsigned char bytes[kHeaderBytes] = {};
    bool good = readExact(file, bytes, sizeof bytes);
    header.manufacturer = bytes[0];
    header.version = bytes[1];
    header.encoding = bytes[2];
    header.bitsPerPixel = bytes[3];
    header.xMin = int16_t(le16(bytes + 4));
    header.yMin = int16_t(le16(bytes + 6));
    header.xMax = int16_t(le16(bytes + 8));
    header.yMax = int16_t(le16(bytes + 10));
    header.planes = bytes[65];
    header.bytesPerLine = le16(bytes + 66);
    good = good && header.manufacturer == 10 && header.version == 5 && header.encoding == 1 &&
           header.bitsPerPixel == 8;
    if (good && palette) {
        unsigned char area[kPaletteBytes];
        // The size is compared first because the unsigned subtraction would wrap for a file
        // smaller than the palette.
        good = file.size() >= kPaletteBytes && seekTo(file, file.size() - kPaletteBytes) &&
               readExact(file, area, sizeof area);
        if (good)
            palette->setPalette(area);
    }
    // Done on failure too: callers take their offsets from this position and may call again.
    file.seek(start);
    return good ? 1 : 0;
}

bool cIO_pcx::load(cFile& file, cImage& picture, unsigned)
{
    sHeaderPCX header;
    if (!file.size() || !read_header(file, header, nullptr))
        return false;
    if (header.planes == 1)
        return read_8bpp(file, picture);
    if (header.planes == 3)
        return read_24bpp(file, picture);
    return false;
}

bool cIO_pcx::read_8bpp(cFile& file, cImage& picture)
{
    sHeaderPCX header;
    cPalette palette;
    uint16_t width, height;
    const size_t start = file.tell();
    // The lines lie between the header and the marker byte before the palette;
    // a file without the marker has no palette to read.
    const size_t dataStart = start + kHeaderBytes, tail = kPaletteBytes + 1;
    unsigned char marker = 0;
    // The order matters: the header must be filled before its sides are used, and the size test
    // must pass before the subtraction in the next argument, which would otherwise wrap.
    if (!read_header(file, header, &palette) || header.planes != 1 || !sidesOf(header, width, height) ||
        file.size() < dataStart + tail || !couldHold(file.size() - tail - dataStart, header, height) ||
        !seekTo(file, file.size() - tail) || !readExact(file, &marker, 1) || marker != kPaletteMarker ||
        !seekTo(file, dataStart))
        return false;
    cImage result;
    if (!result.setCanvas(cPixelFormat(PF_P8), width, height, &palette))
        return false;
    // The limit leaves out the marker and palette, which are not line data.
    RunDecoder decoder(file, file.size() - tail - dataStart);
    unsigned char* out = result.getData();
    // Runs carry over from one line to the next.
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < header.bytesPerLine; ++x) {
            unsigned char value;
            if (!decoder.next(value))
                return false;
            // Padding is decoded but not stored: with width 5 and 6 bytes per line, every sixth
            // value is dropped.
            if (x < width)
                *out++ = value;
        }
    picture = std::move(result);
    return true;
}

bool cIO_pcx::read_24bpp(cFile& file, cImage& picture)
{
    sHeaderPCX header;
    uint16_t width, height;
    const size_t start = file.tell(), dataStart = start + kHeaderBytes;
    if (!read_header(file, header, nullptr) || header.planes != 3 || !sidesOf(header, width, height))
        return false;
    // The palette plays no part in true colour; a file too short for one keeps zeros.
    cPalette palette;
    // This second pass is only for the palette. Its result is ignored, as the header has already
    // been accepted.
    if (file.size() >= dataStart + kPaletteBytes)
        read_header(file, header, &palette);
    if (file.size() < dataStart || !couldHold(file.size() - dataStart, header, height) || !seekTo(file, dataStart))
        return false;
    cImage result;
    if (!result.setCanvas(cPixelFormat(PF_R8G8B8), width, height, &palette))
        return false;
    RunDecoder decoder(file, file.size() - dataStart);
    for (unsigned y = 0; y < height; ++y) {
        unsigned char* row = result.getData() + size_t(y) * width * 3;
        // Padding after the width is skipped, and no run reaches into the next
        // plane line.
        for (unsigned plane = 0; plane < 3; ++plane) {
            for (unsigned x = 0; x < header.bytesPerLine; ++x) {
                unsigned char value;
                if (!decoder.next(value))
                    return false;
                // Each plane line fills one byte of every pixel in the row: the red value of pixel
                // 4 goes to row[14].
                if (x < width)
                    row[3 * x + byteOfPlane(plane)] = value;
            }
            decoder.endRun();
        }
    }
    picture = std::move(result);
    return true;
}

bool cIO_pcx::save(cFile& file, cImage& picture, unsigned)
{
    return write_bitmap(file, picture);
}

unsigned cIO_pcx::pcx_encode_line(const unsigned char* bytes, unsigned count, cFile& file)
{
    std::vector<unsigned char> line;
    // Twice the count is the worst case, reached when no neighbours are equal and every value is
    // 192 or more.
    line.reserve(size_t(count) * 2);
    encodeLine(bytes, count, 1, line);
    return writeLine(file, line);
}

unsigned cIO_pcx::pcx_encode_line24(const unsigned char* row, unsigned width, unsigned plane, cFile& file)
{
    std::vector<unsigned char> line;
    line.reserve(size_t(width) * 2);
    // Starts at the plane's byte and steps 3, so the row must already be in PF_R8G8B8 order.
    encodeLine(row + byteOfPlane(plane), width, 3, line);
    return writeLine(file, line);
}

bool cIO_pcx::write_bitmap(cFile& file, cImage& picture)
{
    const unsigned width = picture.getWidth(), height = picture.getHeight();
    // The corners are signed 16-bit: wider pictures could not be read back.
    if (!picture.getData() || !width || !height || width > 32768 || height > 32768)
        return false;
    const bool indexed = picture.getBitsPerPixel() == 8;
    // The remaining bytes are zero, which puts the upper left corner at 0, 0; the other corner is
    // inclusive, so a width of 320 is stored as 319.
    unsigned char header[kHeaderBytes] = {10, 5, 1, 8};
    put16(header + 8, width - 1);
    put16(header + 10, height - 1);
    header[65] = indexed ? 1 : 3;
    put16(header + 66, width);
    if (!writeExact(file, header, sizeof header))
        return false;
    const size_t pixelBytes = picture.getBytesPerPixel();
    // The pitch counts pixels, hence the factor; rows may lie further apart than their width.
    const size_t pitchBytes = size_t(picture.getPitch()) * pixelBytes;
    if (indexed) {
        for (unsigned y = 0; y < height; ++y)
            if (!pcx_encode_line(picture.getData() + y * pitchBytes, width, file))
                return false;
        unsigned char tail[1 + kPaletteBytes] = {kPaletteMarker};
        cPalette palette;
        picture.getPalette(palette);
        palette.getPalette(tail + 1);
        return writeExact(file, tail, sizeof tail);
    }
    std::vector<unsigned char> row(size_t(width) * 3, 0);
    const cPixelFormat target(PF_R8G8B8);
    for (unsigned y = 0; y < height; ++y) {
        // Only the width's pixels are converted, not what the pitch adds.
        cPixelFormat::convertStream(target, row.data(), unsigned(row.size()), picture.getPixelFormat(),
                                    picture.getData() + y * pitchBytes, unsigned(width * pixelBytes));
        // Each plane line is encoded on its own, so no run crosses into the next, just as
        // read_24bpp expects.
        for (unsigned plane = 0; plane < 3; ++plane)
            if (!pcx_encode_line24(row.data(), width, plane, file))
                return false;
    }
    return true;
}

} // namespace Kel
