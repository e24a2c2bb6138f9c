// ZIP blocks between memory streams beside zlib's compress2 and uncompress on
// plain buffers: the codec should add nothing but its header and stream upkeep.
#include "codec_zip.h"

#include "codecBench.h"
#include "ratioReporter.h"

namespace {

// The codec's own level.
constexpr int kLevel = 5;

void kelZipEncode(benchmark::State& state)
{
    codecBench::encode<Kel::cCodecZIP>(state, codecBench::sample(1 << 18));
}

void zlibCompress(benchmark::State& state)
{
    codecBench::zlibCompress(state, codecBench::sample(1 << 18), kLevel);
}

void kelZipDecode(benchmark::State& state)
{
    codecBench::decode<Kel::cCodecZIP>(state, codecBench::sample(1 << 18));
}

void zlibUncompress(benchmark::State& state)
{
    codecBench::zlibUncompress(state, codecBench::sample(1 << 18), kLevel);
}

BENCHMARK(kelZipEncode);
BENCHMARK(zlibCompress);
BENCHMARK(kelZipDecode);
BENCHMARK(zlibUncompress);

} // namespace

int main(int argc, char** argv)
{
    return kelBench::runWithRatios(argc, argv, {{"kelZipEncode", "zlibCompress"}, {"kelZipDecode", "zlibUncompress"}});
}
