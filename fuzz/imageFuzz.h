// The body of the image reader targets: the input is loaded from memory, and
// a picture that loads is written and must read back.
#pragma once

#include "fileMem.h"
#include "image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

template <typename Reader>
int fuzzImageReader(const uint8_t* data, size_t size, bool (*mustReadBack)(const Kel::cImage&, unsigned flags))
{
    Kel::cFileMem file;
    file.openShared(unsigned(size), data);
    Reader io;
    Kel::cImage picture;
    // The last byte picks the flags: an icon index or the run-length switch.
    const unsigned flags = size ? data[size - 1] % 4 : 0;
    if (!io.load(file, picture, flags))
        return 0;
    Kel::cFileMem copy;
    if (io.save(copy, picture, flags) && mustReadBack(picture, flags)) {
        copy.seek(0);
        Kel::cImage back;
        if (!io.load(copy, back, flags))
            std::abort();
    }
    return 0;
}

inline bool alwaysReadBack(const Kel::cImage&, unsigned)
{
    return true;
}

inline std::vector<unsigned char> colorsOf(const Kel::cImage& picture)
{
    const Kel::cPixelFormat argb(Kel::PF_A8R8G8B8);
    std::vector<unsigned char> bytes(picture.getImage(argb, nullptr));
    picture.getImage(argb, bytes.data());
    return bytes;
}

// For a writer of every layout its reader gives: a copy it writes must read
// back with the same colours (a PCX wider than its signed corners allow is not
// written). The last byte picks the flags of the save.
template <typename Reader>
int fuzzImageRoundTrip(const uint8_t* data, size_t size)
{
    Kel::cFileMem file;
    file.openShared(unsigned(size), data);
    Reader io;
    Kel::cImage picture;
    if (!io.load(file, picture, 0))
        return 0;
    Kel::cFileMem copy;
    if (!io.save(copy, picture, size ? data[size - 1] % 2 : 0))
        return 0;
    copy.seek(0);
    Kel::cImage back;
    if (!io.load(copy, back, 0) || back.getWidth() != picture.getWidth() ||
        back.getHeight() != picture.getHeight() || colorsOf(back) != colorsOf(picture))
        std::abort();
    return 0;
}
