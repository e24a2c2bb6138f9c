// LZW code streams from arbitrary bytes: decoding must stop at the end code, a
// corrupt code or the end of the input, inside the dictionary and its stack.
#include "codec_lzw.h"
#include "fileMem.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    static const auto codec = std::make_unique<Kel::cCodecLZW>();
    Kel::cFileMem in, out;
    in.openShared(static_cast<unsigned int>(size), data);
    codec->decode(in, out);
    return 0;
}
