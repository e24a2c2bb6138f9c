// ZIP blocks from arbitrary bytes: plain and Ex decoding and the size probe
// must refuse what is not a sound block without reading outside the input.
#include "codec_zip.h"
#include "fileMem.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const auto length = static_cast<unsigned int>(size);
    Kel::cCodecZIP codec;
    Kel::cFileMem in, out;
    in.openShared(length, data);
    codec.getUncompressedSize(in);
    codec.decode(in, out);
    in.seek(0);
    Kel::cFileMem blocks;
    // Ex blocks may follow each other; every call must move on or stop.
    for (int i = 0; i < 64 && !in.eof(); ++i)
        if (!codec.decodeEx(in, blocks))
            break;
    return 0;
}
