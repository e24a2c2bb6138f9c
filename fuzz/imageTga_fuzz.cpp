// A TGA file from memory; a picture that loads is written and read back too.
#include "imageFuzz.h"
#include "imageIO_tga.h"

// Run-length files of 16 bits are written but not read.
static bool readableTga(const Kel::cImage& picture, unsigned flags)
{
    return !(flags == 1 && picture.getBitsPerPixel() == 16);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzImageReader<Kel::cIO_tga>(data, size, readableTga);
}
