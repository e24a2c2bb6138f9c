// The digest beside OpenSSL's MD5 over the same buffers.
#include "md5.h"

#include "ratioReporter.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <random>
#include <vector>

namespace {

// Times an MD5 digest of 64 and of 65536 bytes, here and in OpenSSL. The fixed seed gives both
// sides the same bytes for a given size, and the buffers and the OpenSSL context are made before
// the timed loop.
std::vector<unsigned char> randomBytes(size_t n)
{
    std::mt19937 engine(1);
    std::vector<unsigned char> bytes(n);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(engine());
    return bytes;
}

void kelMD5(benchmark::State& state)
{
    const auto bytes = randomBytes(size_t(state.range(0)));
    Kel::cMD5 md5;
    Kel::MD5Hash out;
    for (auto _ : state) {
        md5.getMD5(bytes.data(), unsigned(bytes.size()), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void opensslMD5(benchmark::State& state)
{
    const auto bytes = randomBytes(size_t(state.range(0)));
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const EVP_MD* md5 = EVP_md5();
    unsigned char out[16];
    unsigned int size = 0;
    for (auto _ : state) {
        // Starting the digest anew resets the context, so one allocation serves all passes and is
        // not timed.
        EVP_DigestInit_ex(context, md5, nullptr);
        EVP_DigestUpdate(context, bytes.data(), bytes.size());
        EVP_DigestFinal_ex(context, out, &size);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_CTX_free(context);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// MD5 adds at least nine bytes of padding and length, so 64 bytes take two blocks of 64 and 65536
// bytes take 1025. The small size shows the fixed cost per call, the large one the block rate.
BENCHMARK(kelMD5)->Arg(64)->Arg(65536);
BENCHMARK(opensslMD5)->Arg(64)->Arg(65536);

} // namespace

int main(int argc, char** argv)
{
    return kelBench::runWithRatios(argc, argv,
                                   {{"kelMD5/64", "opensslMD5/64"}, {"kelMD5/65536", "opensslMD5/65536"}});
}
