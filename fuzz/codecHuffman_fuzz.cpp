// Huffman streams, tables and fixed-table blocks from arbitrary bytes: decoding
// must stay inside the input, bound its output and give up on damaged trees.
// A tree of one leaf repeats its symbol as often as the header says, up to
// 4 GiB from six bytes; such streams are left out here so the decoder keeps
// its pace, and the codec's own bound (what the output takes) is tested apart.
#include "codec_huffman.h"
#include "fileMem.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    const auto length = static_cast<unsigned int>(size);
    Kel::cCodecHuffman codec;
    Kel::cFileMem in, out;
    in.openShared(length, data);
    uint32_t announced = 0;
    if (size >= 4)
        std::memcpy(&announced, data, 4);
    if (announced <= (4u << 20))
        codec.decode(in, out);

    // The first half as a table, the rest as a block.
    const unsigned int half = length / 2;
    codec.fixedTable_decode_init(data, half);
    std::vector<uint8_t> destination(4096);
    codec.fixedTable_decode_decompress(destination.data(), static_cast<unsigned int>(destination.size()), data + half,
                                       length - half);
    return 0;
}
