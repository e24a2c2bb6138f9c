// A ICO file from memory; a picture that loads is written and read back too.
#include "imageFuzz.h"
#include "imageIO_ico.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzImageReader<Kel::cIO_ico>(data, size, alwaysReadBack);
}
