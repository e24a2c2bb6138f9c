// A PCX file from memory; a picture that loads is written and must read back
// with the same colours.
#include "imageFuzz.h"
#include "imageIO_pcx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzImageRoundTrip<Kel::cIO_pcx>(data, size);
}
