/*
 * Loads a picture by first checking the header, then taking one of two routes chosen by the FourCC
 * flag. Uncompressed pixels are read straight into a new canvas. Compressed blocks go into a
 * temporary buffer, which decompress expands and crops to the picture's sides. Both routes compare
 * the needed bytes with what remains in the file before they allocate, and both fill a local image
 * that is moved to the caller's picture only at the end.
 */
#include "imageIO_dds.h"

#include "MemMgr.h"
#include "image.h"
#include "imageBytes.h"
#include "imageMasks.h"
#include "s3tc.h"

#include <cstring>
#include <utility>

namespace Kel {

using namespace imageBytes;

namespace {

// Counted after the 4-byte magic, so an offset into the header array is 4 less than the offset in
// the file.
constexpr size_t kHeaderBytes = 124;
constexpr uint32_t kLinearSizeValid = 0x80000;
constexpr uint32_t kPixelsHaveAlpha = 0x1, kPixelsFourCC = 0x4, kPixelsRgb = 0x40;

// The first character lands in the lowest byte, matching a code read with le32: "DXT1" gives
// 0x31545844.
constexpr uint32_t fourCC(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 | uint32_t(uint8_t(name[2])) << 16 |
           uint32_t(uint8_t(name[3])) << 24;
}

size_t blockBytes(uint32_t kind)
{
    return kind == 1 ? 8 : 16;
}

// Blocks cover 4 x 4 pixels; a side that is no multiple of 4 ends in a
// partly used block.
size_t blocksAcross(uint32_t side)
{
    return (size_t(side) + 3) / 4;
}

// In 64 bits: a surface of large sides passes 4 GiB, which a 32-bit size_t wraps.
uint64_t surfaceBytes(uint32_t kind, uint32_t width, uint32_t height)
{
    // A 5 x 5 picture touches 2 x 2 blocks: 32 bytes for kind 1, 64 for kinds 2 to 5.
    return uint64_t(blocksAcross(width)) * blocksAcross(height) * blockBytes(kind);
}

// An uncompressed surface: 32-bit pixels in rows of width, laid out as the
// masks say. Other depths, luminance and alpha-only surfaces are not read.
bool readUncompressed(cFile& file, const unsigned char* header, uint32_t width, uint32_t height, cImage& picture)
{
    const uint32_t pixelFlags = le32(header + 76);
    // The alpha mask counts only when its flag is set; otherwise whatever the field holds is
    // ignored.
    const uint32_t alpha = pixelFlags & kPixelsHaveAlpha ? le32(header + 100) : 0;
    cPixelFormat format;
    if (!(pixelFlags & kPixelsRgb) || le32(header + 84) != 32 ||
        !formatFromMasks(32, le32(header + 88), le32(header + 92), le32(header + 96), alpha, format))
        return false;
    const uint64_t bytes = uint64_t(width) * height * 4;
    cImage result;
    if (remaining(file) < bytes || !result.setCanvas(format, uint16_t(width), uint16_t(height)) ||
        !readExact(file, result.getData(), size_t(bytes)))
        return false;
    picture = std::move(result);
    return true;
}

} // namespace

uint32_t cIO_dds::decodePixelFormat(uint32_t code)
{
    if (code == 0)
        return 0;
    const uint32_t names[] = {fourCC("DXT1"), fourCC("DXT2"), fourCC("DXT3"), fourCC("DXT4"), fourCC("DXT5")};
    for (uint32_t i = 0; i < 5; ++i)
        if (code == names[i])
            return i + 1;
    return 6;
}

bool cIO_dds::decompress(const cIO_ddsInfo& info, cImage& picture)
{
    if (!info.surface || info.kind < 1 || info.kind > 5)
        return false;
    // The blocks are decoded whole, then cut to the picture's sides.
    const size_t across = blocksAcross(info.width) * 4, down = blocksAcross(info.height) * 4;
    // Covers whole blocks, as the decoders write them: a 5 x 5 picture needs room for 8 x 8
    // pixels.
    const size_t bytes = across * down * 4;
    auto* decoded = static_cast<unsigned*>(MemMgr::std_alloc(bytes, 0));
    cImage result;
    if (!decoded || !result.setCanvas(cPixelFormat(PF_A8R8G8B8), uint16_t(info.width), uint16_t(info.height))) {
        MemMgr::std_free(decoded, 0);
        return false;
    }
    const auto* blocks = reinterpret_cast<const unsigned short*>(info.surface);
    if (info.kind == 1)
        cS3TC::from_S3TC1(decoded, blocks, unsigned(across), unsigned(down));
    else if (info.kind <= 3)
        cS3TC::from_S3TC2or3(decoded, blocks, unsigned(across), unsigned(down));
    else
        cS3TC::from_S3TC4or5(decoded, blocks, unsigned(across), unsigned(down));
    const size_t pitchBytes = size_t(result.getPitch()) * 4;
    // The two row steps differ: decoded rows are across pixels apart, canvas rows one pitch apart.
    // At width 5 each copy takes 20 bytes and skips the 3 surplus pixels.
    for (size_t y = 0; y < info.height; ++y)
        memcpy(result.getData() + y * pitchBytes, decoded + y * across, size_t(info.width) * 4);
    MemMgr::std_free(decoded, 0);
    picture = std::move(result);
    return true;
}

bool cIO_dds::load(cFile& file, cImage& picture, unsigned)
{
    unsigned char magic[4];
    unsigned char header[kHeaderBytes];
    if (!file.size() || !readExact(file, magic, sizeof magic) || memcmp(magic, "DDS ", 4) != 0 ||
        !readExact(file, header, sizeof header))
        return false;
    const uint32_t flags = le32(header + 4);
    cIO_ddsInfo info;
    info.height = le32(header + 8);
    info.width = le32(header + 12);
    const uint32_t linearSize = le32(header + 16);
    info.hasMipMaps = le32(header + 24) > 0;
    const bool compressed = le32(header + 76) & kPixelsFourCC;
    info.kind = compressed ? decodePixelFormat(le32(header + 80)) : 0;
    info.surface = nullptr;
    // Kind 0 also results from a FourCC code of 0, so it is refused here for compressed files;
    // otherwise the test below would send them to the uncompressed reader.
    if (!fitsSide(info.width) || !fitsSide(info.height) || (compressed && (info.kind == 0 || info.kind == 6)))
        return false;
    if (info.kind == 0)
        return readUncompressed(file, header, info.width, info.height, picture);

    // The surface must hold every block before anything is allocated for it.
    const uint64_t bytes = surfaceBytes(info.kind, info.width, info.height);
    // The stated size matters only when its flag is set, and may exceed the need: 256 x 256 of
    // kind 1 takes 64 * 64 * 8 = 32768 bytes, and no more than that is read.
    if ((flags & kLinearSizeValid && linearSize < bytes) || remaining(file) < bytes)
        return false;
    auto* surface = static_cast<unsigned char*>(MemMgr::std_alloc(size_t(bytes), 0));
    if (!surface)
        return false;
    // The info only borrows the buffer; it is freed below whether or not decoding succeeds.
    info.surface = surface;
    const bool decoded = readExact(file, surface, size_t(bytes)) && decompress(info, picture);
    MemMgr::std_free(surface, 0);
    return decoded;
}

} // namespace Kel
