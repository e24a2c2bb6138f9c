// cFileBitOld: the older bit stream kept for the Huffman codec: single bits as
// cFileBit, but byte transfers aligned to whole bytes and no multi-bit values.
// Owns its bytes. One thread at a time. Never fails: bytes read beyond the end
// are 0, and writes grow the bytes with zeros up to the bit position.
#pragma once

#include "fileBitBase.h"

namespace Kel {

class KEL_API cFileBitOld : public cFileBitBase
{
public:
    using cFileBitBase::cFileBitBase;

    // Both first round the position up to a whole byte.
    unsigned int read(void* buffer, unsigned int count) override;
    unsigned int write(const void* buffer, unsigned int count) override;
    eFileClass getType() override { return FILE_CLASS_BIT_OLD; }

    // This stream has no multi-bit values: nothing is written, 0 is read.
    void write_bits(unsigned int value, unsigned int count) override;
    unsigned int read_bits(unsigned int count) override;

private:
    // False when count bytes from the rounded position would pass the largest bit position.
    bool alignForBytes(unsigned int count);
};

} // namespace Kel
