// cFileBit: the full bit stream of the bit-oriented codecs: single bits and
// multi-bit values (most significant bit first) over a growable byte array
// whose positions count bits. Owns its bytes. One thread at a time.
// Never fails: bits read beyond the end are 0, and writes grow the bytes.
#pragma once

#include "fileBitBase.h"

namespace Kel {

class KEL_API cFileBit : public cFileBitBase
{
public:
    using cFileBitBase::cFileBitBase;

    // Bytes move as 8-bit values at any bit position.
    unsigned int read(void* buffer, unsigned int count) override;
    unsigned int write(const void* buffer, unsigned int count) override;
    eFileClass getType() override { return FILE_CLASS_BIT; }

    // Counts above 32 are taken as 32; a count of 0 moves nothing.
    void write_bits(unsigned int value, unsigned int count) override;
    unsigned int read_bits(unsigned int count) override;
};

} // namespace Kel
