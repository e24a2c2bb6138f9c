// S3TC block codec: encodes 32-bit ARGB pixels into DXT1, DXT1 with 1-bit
// alpha, DXT2/3 and DXT4/5 blocks and decodes them back. The encoders' output
// is fixed to the bit: exhaustive endpoint search, ties to the first candidate.
// No state: the lookup tables are constants, so any thread may encode or decode.
// Failure: an encoder returns 0 and writes nothing when the sizes do not fit.
#pragma once

#include "kelExport.h"

namespace Kel {

enum eS3TC { S3TC_DXT1 = 0, S3TC_DXT1A = 1, S3TC_DXT2OR3 = 2, S3TC_DXT4OR5 = 3 };

class KEL_API cS3TC
{
public:
    static const char* getS3TC_name(eS3TC format);

    // Pixels are rows of `pitch` bytes; each returns the summed error of its
    // blocks. Blocks go out left to right, block rows top to bottom.
    static unsigned to_S3TC1(unsigned short* destination, const unsigned* source, unsigned pitch, unsigned width,
                             unsigned height);
    static unsigned to_S3TC1a(unsigned short* destination, const unsigned* source, unsigned pitch, unsigned width,
                              unsigned height);
    static unsigned to_S3TC2or3(unsigned short* destination, const unsigned* source, unsigned pitch, unsigned width,
                                unsigned height);
    static unsigned to_S3TC4or5(unsigned short* destination, const unsigned* source, unsigned pitch, unsigned width,
                                unsigned height);
    // Explicit or interpolated alpha, whichever errs less; *choice gets 2 or 4.
    static unsigned to_S3TC2or3vs4or5(unsigned short* destination, const unsigned* source, unsigned pitch,
                                      unsigned width, unsigned height, unsigned* choice);

    // Destination rows are `width` pixels.
    static void from_S3TC1(unsigned* destination, const unsigned short* source, unsigned width, unsigned height);
    static void from_S3TC2or3(unsigned* destination, const unsigned short* source, unsigned width, unsigned height);
    static void from_S3TC4or5(unsigned* destination, const unsigned short* source, unsigned width, unsigned height);

};

} // namespace Kel
