// cIO_bmp: reads uncompressed and bit-field BMP files (1, 8, 16, 24 and 32
// bits, rows bottom-up) and writes uncompressed ones with the picture's pixels
// as they are. Holds no data; each object to one thread at a time.
// Failure: false (empty or truncated stream, wrong signature, unsupported
// compression, bad sizes, empty picture, short write); the picture is kept.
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
