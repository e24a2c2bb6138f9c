// cIO_pcx: reads and writes version 5 run-length PCX files of 8 bits per
// plane: one plane with the 256-colour palette at the file's end, or three
// planes (red, green, blue) of true colour. Holds no data; each object to one thread at a time.
// Failure: false (empty, short or hostile header, truncated data, no pixels,
// failed write); a failed load leaves the picture as it was.
#pragma once

#include "imageIO.h"

#include <cstdint>

namespace Kel {

class cPalette;

class KEL_API cIO_pcx : public iImageIO
{
public:
    struct sHeaderPCX
    {
        uint8_t manufacturer, version, encoding, bitsPerPixel;
        int16_t xMin, yMin, xMax, yMax;
        uint8_t planes;
        uint16_t bytesPerLine;
    };

    bool load(cFile& file, cImage& picture, unsigned flags) override;
    bool save(cFile& file, cImage& picture, unsigned flags) override;
    const char* get_type() const override { return "PCX"; }

private:
    bool read_8bpp(cFile& file, cImage& picture);
    bool read_24bpp(cFile& file, cImage& picture);
    bool write_bitmap(cFile& file, cImage& picture);
    // Return the bytes written, 0 when a write failed.
    unsigned pcx_encode_line(const unsigned char* bytes, unsigned count, cFile& file);
    unsigned pcx_encode_line24(const unsigned char* row, unsigned width, unsigned plane, cFile& file);
    // 1 on success, else 0; the palette (when given) is the stream's last 768 bytes.
    int read_header(cFile& file, sHeaderPCX& header, cPalette* palette);
};

} // namespace Kel
