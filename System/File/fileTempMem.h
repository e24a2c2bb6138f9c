// cFileTempMem: a memory stream with an 8192-byte buffer inside the object, so
// that small temporary streams never touch the heap; larger contents move to an
// owned heap block and return inline through close or a later small reserve.
// One thread at a time. Fails as cFileMem does.
#pragma once

#include "fileMem.h"

namespace Kel {

class KEL_API cFileTempMem : public cFileMem
{
public:
    static constexpr unsigned int kInlineSize = 8192;

    cFileTempMem();
    cFileTempMem(unsigned int size, const void* bytes) : cFileMem(size, bytes) {}
    cFileTempMem(const cFileTempMem& other);
    cFileTempMem& operator=(const cFileTempMem& other);

    bool reserve(unsigned int bytes) override;
    bool close() override;

private:
    uint8_t mInline[kInlineSize];
};

} // namespace Kel
