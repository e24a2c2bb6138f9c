// A TGA file from memory; a picture that loads is written and must read back
// with the same colours (flags 1 writes run-length).
#include "imageFuzz.h"
#include "imageIO_tga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzImageRoundTrip<Kel::cIO_tga>(data, size);
}
