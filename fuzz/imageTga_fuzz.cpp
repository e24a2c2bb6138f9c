// A TGA file from memory; a picture that loads is written and must read back
// with the same colours, whatever layout the reader chose.
#include "fileMem.h"
#include "image.h"
#include "imageIO_tga.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

static std::vector<unsigned char> colorsOf(const Kel::cImage& picture)
{
    const Kel::cPixelFormat argb(Kel::PF_A8R8G8B8);
    std::vector<unsigned char> bytes(picture.getImage(argb, nullptr));
    picture.getImage(argb, bytes.data());
    return bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Kel::cFileMem file;
    file.openShared(unsigned(size), data);
    Kel::cIO_tga tga;
    Kel::cImage picture;
    // The last byte picks the run-length switch.
    const unsigned flags = size ? data[size - 1] % 2 : 0;
    if (!tga.load(file, picture, 0))
        return 0;
    Kel::cFileMem copy;
    if (!tga.save(copy, picture, flags))
        std::abort();
    copy.seek(0);
    Kel::cImage back;
    if (!tga.load(copy, back, 0) || back.getWidth() != picture.getWidth() ||
        back.getHeight() != picture.getHeight() || colorsOf(back) != colorsOf(picture))
        std::abort();
    return 0;
}
