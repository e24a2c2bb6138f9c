// cIO_bmp: reads uncompressed and bit-field BMP files (1, 8, 16, 24 and 32
// bits, rows either way up, every info header size in use) and writes them
// so that other programs read the same pixels: uncompressed, or bit fields
// with the picture's masks. Holds no data; each object to one thread at a time.
// Failure: false (empty or truncated stream, wrong signature, a variant not
// read: 4 bits, run-length, masks no layout holds; bad sizes; an empty
// picture or one of a layout the format cannot hold; short write); a failed
// load leaves the picture as it was.
#pragma once

#include "imageIO.h"

namespace Kel {

class KEL_API cIO_bmp : public iImageIO
{
public:
    bool load(cFile& file, cImage& picture, unsigned flags) override;
    bool save(cFile& file, cImage& picture, unsigned flags) override;
    const char* get_type() const override { return "BMP"; }

private:
    bool read_type_rgb(cFile& file, cImage& picture);
    bool read_type_bw(cFile& file, cImage& picture);
    bool read_type_bf(cFile& file, cImage& picture);
    bool read_type_rle8(cFile& file, cImage& picture);
    bool save_type_rgb(cFile& file, cImage& picture);
    bool save_type_bw(cFile& file, cImage& picture);
    bool save_type_rle8(cFile& file, cImage& picture);
};

} // namespace Kel
