// cIO_dds: reads the top surface of a DDS file, DXT1 to DXT5 (decoded into
// 32-bit ARGB) or uncompressed 32-bit in the layout of its masks; writes
// nothing. Holds no data; each object to one thread at a time. Failure: false
// (wrong magic, unknown FourCC, other uncompressed depths, masks no layout
// holds, bad sizes, a surface shorter than its blocks, truncated data, no
// memory); a failed load leaves the picture as it was.
#pragma once

#include "imageIO.h"

#include <cstdint>

namespace Kel {

class KEL_API cIO_dds : public iImageIO
{
public:
    struct cIO_ddsInfo
    {
        uint32_t height, width;
        // 0 for FourCC 0, 1 to 5 for "DXT1" to "DXT5", 6 for any other.
        uint32_t kind;
        bool hasMipMaps;
        const unsigned char* surface;
    };

    bool load(cFile& file, cImage& picture, unsigned flags) override;
    bool save(cFile&, cImage&, unsigned) override { return false; }
    const char* get_type() const override { return "DDS"; }

private:
    static uint32_t decodePixelFormat(uint32_t fourCC);
    // The surface must hold every block the width and height touch.
    static bool decompress(const cIO_ddsInfo& info, cImage& picture);
};

} // namespace Kel
