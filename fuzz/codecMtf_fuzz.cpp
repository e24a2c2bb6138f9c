// Move-to-front decoding of arbitrary bytes, through a stream and in memory:
// both must agree and stay inside their buffers.
#include "codec_mtf.h"
#include "fileMem.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const auto length = static_cast<unsigned int>(size);
    Kel::cCodecMTF codec;
    Kel::cFileMem in, out;
    in.openShared(length, data);
    codec.decode(in, out);
    std::vector<uint8_t> memory(data, data + size);
    Kel::cCodecMTF::decode(memory.data(), memory.data(), length);
    if (out.size() != length || (size && std::memcmp(out.getData(), memory.data(), size) != 0))
        std::abort();
    return 0;
}
