#include "imageIO_dds.h"

#include "MemMgr.h"
#include "image.h"
#include "imageBytes.h"
#include "s3tc.h"

#include <cstring>

namespace Kel {

using namespace imageBytes;

namespace {

constexpr size_t kHeaderBytes = 124;
constexpr uint32_t kLinearSizeValid = 0x80000;

constexpr uint32_t fourCC(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 | uint32_t(uint8_t(name[2])) << 16 |
           uint32_t(uint8_t(name[3])) << 24;
}

size_t blockBytes(uint32_t kind)
{
    return kind == 1 ? 8 : 16;
}

// The bytes the decoders read: whole 4 x 4 blocks only.
size_t surfaceBytes(uint32_t kind, uint32_t width, uint32_t height)
{
    return size_t(width / 4) * (height / 4) * blockBytes(kind);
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
    cImage result;
    if (!result.setCanvas(cPixelFormat(PF_A8R8G8B8), uint16_t(info.width), uint16_t(info.height)))
        return false;
    // Pixels outside whole blocks are not decoded.
    result.clrCanvas();
    auto* pixels = reinterpret_cast<unsigned*>(result.getData());
    const auto* blocks = reinterpret_cast<const unsigned short*>(info.surface);
    if (info.kind == 1)
        cS3TC::from_S3TC1(pixels, blocks, info.width, info.height);
    else if (info.kind <= 3)
        cS3TC::from_S3TC2or3(pixels, blocks, info.width, info.height);
    else
        cS3TC::from_S3TC4or5(pixels, blocks, info.width, info.height);
    picture = result;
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
    info.kind = decodePixelFormat(le32(header + 80));
    info.surface = nullptr;
    const bool linearValid = flags & kLinearSizeValid;
    if (!fitsSide(info.width) || !fitsSide(info.height) || info.kind == 6)
        return false;

    if (info.kind == 0) {
        const size_t canvasBytes = size_t(info.width) * info.height * 4;
        // A linear size beyond the canvas is cut to it.
        const size_t bytes = linearValid && linearSize < canvasBytes ? linearSize : canvasBytes;
        cImage result;
        if (remaining(file) < bytes ||
            !result.setCanvas(cPixelFormat(PF_A8R8G8B8), uint16_t(info.width), uint16_t(info.height)))
            return false;
        result.clrCanvas();
        if (!readExact(file, result.getData(), bytes))
            return false;
        picture = result;
        return true;
    }

    // Only the whole blocks are read, whatever the header says beyond them; a
    // surface too short for them fails.
    const size_t bytes = surfaceBytes(info.kind, info.width, info.height);
    if ((linearValid && linearSize < bytes) || remaining(file) < bytes)
        return false;
    auto* surface = static_cast<unsigned char*>(MemMgr::std_alloc(bytes ? bytes : 16, 0));
    if (!surface)
        return false;
    info.surface = surface;
    const bool decoded = readExact(file, surface, bytes) && decompress(info, picture);
    MemMgr::std_free(surface, 0);
    return decoded;
}

} // namespace Kel
