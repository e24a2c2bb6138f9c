// The Huffman, LZW and LZ77 codecs both ways on one megabyte of text and noise,
// beside zlib's deflate and inflate at its default level on the same bytes.
#include "codec_huffman.h"
#include "codec_lz77.h"
#include "codec_lzw.h"

#include "codecBench.h"
#include "ratioReporter.h"

namespace {

// Times three stream codecs and zlib on one shared buffer of 1048576 bytes. The buffer is built
// during static initialisation, before main, and the benchmarks read it through a const reference.
// Two templates turn a codec type into an encode and a decode benchmark, and main pairs them by
// name with the zlib run of the same direction.
const std::vector<uint8_t> gSample = codecBench::sample(1 << 20);

template <class Codec>
void kelEncode(benchmark::State& state)
{
    codecBench::encode<Codec>(state, gSample);
}

template <class Codec>
void kelDecode(benchmark::State& state)
{
    codecBench::decode<Codec>(state, gSample);
}

void zlibDeflate(benchmark::State& state)
{
    codecBench::zlibCompress(state, gSample, Z_DEFAULT_COMPRESSION);
}

// The level matters just for packing the input ahead of the timed loop; inflating takes no level.
void zlibInflate(benchmark::State& state)
{
    codecBench::zlibUncompress(state, gSample, Z_DEFAULT_COMPRESSION);
}

BENCHMARK(zlibDeflate);
BENCHMARK(zlibInflate);
// The explicit name replaces the one made from the template expression, and the pairs in main use
// it.
BENCHMARK(kelEncode<Kel::cCodecHuffman>)->Name("kelHuffmanEncode");
BENCHMARK(kelDecode<Kel::cCodecHuffman>)->Name("kelHuffmanDecode");
BENCHMARK(kelEncode<Kel::cCodecLZW>)->Name("kelLzwEncode");
BENCHMARK(kelDecode<Kel::cCodecLZW>)->Name("kelLzwDecode");
BENCHMARK(kelEncode<Kel::cCodecLZ77>)->Name("kelLz77Encode");
BENCHMARK(kelDecode<Kel::cCodecLZ77>)->Name("kelLz77Decode");

} // namespace

int main(int argc, char** argv)
{
    return kelBench::runWithRatios(argc, argv,
                                   {{"kelHuffmanEncode", "zlibDeflate"},
                                    {"kelHuffmanDecode", "zlibInflate"},
                                    {"kelLzwEncode", "zlibDeflate"},
                                    {"kelLzwDecode", "zlibInflate"},
                                    {"kelLz77Encode", "zlibDeflate"},
                                    {"kelLz77Decode", "zlibInflate"}});
}
