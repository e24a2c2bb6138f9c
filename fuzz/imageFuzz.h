// The body of the image reader targets: the input is loaded from memory, and
// a picture that loads is written and must read back.
#pragma once

#include "fileMem.h"
#include "image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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
