// Reads counted texts from untrusted bytes: a count must never make the reader
// allocate or copy beyond what the stream holds.
#include "fileMem.h"
#include "kelString.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Kel::cFileMem file;
    file.openShared(static_cast<unsigned int>(size - 1), data + 1);
    Kel::String text;
    Kel::WString wide;
    // The first byte chooses narrow or wide for each of up to eight reads.
    for (int i = 0; i < 8 && !file.eof(); ++i) {
        const bool ok = (data[0] >> i) & 1 ? file.read_wstring(wide) : file.read_string(text);
        if (!ok)
            break;
    }
    return 0;
}
