// cIO_tga: reads colour-mapped (1), true-colour (2), run-length true-colour
// (10) and 8-bit grey (3) TGA files in either row order, and writes types 1,
// 2 and 10 (flags 1 asks for run-length) bottom-up, converting true-colour
// pictures to the file's blue, green, red (alpha) order. Holds no data; each
// object to one thread at a time. Failure: false (short or hostile header,
// truncated data, a type, depth or colour map it does not read, short write);
// a failed load leaves the picture as it was.
#pragma once

#include "imageIO.h"

#include <cstdint>

namespace Kel {

class cPalette;

class KEL_API cIO_tga : public iImageIO
{
public:
    struct sHeaderTGA
    {
        uint8_t idLength, colorMapType, imageType;
        uint16_t firstEntry, mapLength;
        uint8_t entrySize;
        uint16_t xOrigin, yOrigin, width, height;
        uint8_t bitsPerPixel, descriptor;
    };

    bool load(cFile& file, cImage& picture, unsigned flags) override;
    bool save(cFile& file, cImage& picture, unsigned flags) override;
    const char* get_type() const override { return "TGA"; }

private:
    bool read_type1(cFile& file, cImage& picture);
    bool read_type2(cFile& file, cImage& picture);
    bool read_type3(cFile& file, cImage& picture);
    bool read_type10(cFile& file, cImage& picture);
    bool write_type1(cFile& file, cImage& picture);
    bool write_type2(cFile& file, cImage& picture);
    bool write_type10(cFile& file, cImage& picture);
    static unsigned getRLECount(const unsigned char* pixel, const unsigned char* end, unsigned bytesPerPixel);
    static unsigned getRawPixelCount(const unsigned char* pixel, const unsigned char* end, unsigned bytesPerPixel);
    int read_header(cFile& file, sHeaderTGA& header, cPalette& palette);
};

} // namespace Kel
