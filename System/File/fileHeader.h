// _sHeader: a 128-byte file header for chunked binary files on any cFile,
// moved field by field (little-endian, no padding). A plain value.
// save and load return the bytes the stream's position moved; a short stream
// shows only there, and fields that could not be read keep what they held.
#pragma once

#include "file.h"

#include <cstdint>

namespace Kel {

struct KEL_API _sHeader
{
    char tag[4] = {};
    uint8_t byte = 0;
    uint8_t bytes[3] = {};
    uint32_t word = 0;
    uint32_t words[29] = {};

    unsigned int save(cFile& file) const;
    unsigned int load(cFile& file);
};

static_assert(sizeof(_sHeader) == 128);

} // namespace Kel
