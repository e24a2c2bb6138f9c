// A PCX file from memory; a picture that loads is written and read back too.
#include "imageFuzz.h"
#include "imageIO_pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzImageReader<Kel::cIO_pcx>(data, size, alwaysReadBack);
}
