// _sFile_chunk: a 16-byte chunk record for chunked binary files on any cFile,
// moved field by field (little-endian, no padding). A plain value.
// save and load return the bytes the stream's position moved; fields that
// could not be read keep what they held.
#pragma once

#include "file.h"

#include <cstdint>

namespace Kel {

struct KEL_API _sFile_chunk
{
    uint16_t id = 0;
    uint16_t reserved0 = 0;
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t reserved1 = 0;

    _sFile_chunk() = default;
    _sFile_chunk(unsigned int chunkId, unsigned int firstValue, unsigned int secondValue)
        : id(static_cast<uint16_t>(chunkId)), first(firstValue), second(secondValue)
    {
    }

    unsigned int save(cFile& file) const;
    unsigned int load(cFile& file);
};

static_assert(sizeof(_sFile_chunk) == 16);

} // namespace Kel
