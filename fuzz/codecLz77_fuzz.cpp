// LZ77 token streams from arbitrary bytes: decoding must end at an end token or
// the end of the input and write at most 17 bytes per 17 bits read.
#include "codec_lz77.h"
#include "fileMem.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    static const auto codec = std::make_unique<Kel::cCodecLZ77>();
    Kel::cFileMem in, out;
    in.openShared(static_cast<unsigned int>(size), data);
    codec->decode(in, out);
    if (out.size() > 8 * size + 17)
        std::abort();
    return 0;
}
