// S3TC encoding beside stb_dxt and libsquish on one photo-like picture: time
// per block, and the RMSE of each result decoded by the same decoder.
#include "s3tc.h"

#include "plainS3TC.h"
#include "ratioReporter.h"

#include <benchmark/benchmark.h>
#include <squish.h>
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// One generated picture goes through several encoders as DXT1 and DXT5, and the table in entries()
// drives it all: main registers a benchmark for each row, and printTable times each row again and
// measures its error. The picture is built once and held as ARGB words for the library and plain
// encoders and as RGBA bytes for stb and squish. Encoders write into a buffer sized by outputFor,
// 8 bytes per DXT1 block and 16 per DXT5 block. The 512 by 512 pixels make 128 by 128, or 16384,
// blocks.
constexpr unsigned kWidth = 512, kHeight = 512, kBlocks = (kWidth / 4) * (kHeight / 4);

// Smooth colour fields, a few octaves of value noise, hard-edged shapes and
// sensor noise: the mix of flat, textured and edged blocks a photo has.
struct sPicture
{
    // Alpha is in the top byte, then red, green and blue. On a little-endian machine the bytes lie
    // as B, G, R, A, which is how plainEncode reads them.
    std::vector<uint32_t> argb;
    std::vector<uint8_t> rgba;
    // DXT1 takes no alpha: the peers get the colours opaque.
    std::vector<uint8_t> rgbaOpaque;

    sPicture() : argb(kWidth * kHeight), rgba(kWidth * kHeight * 4), rgbaOpaque(kWidth * kHeight * 4)
    {
        // A fixed seed and raw engine output, whose sequence the standard defines, give the same
        // picture on every run.
        std::mt19937 engine(7);
        std::vector<float> lattice(65 * 65 * 3);
        for (auto& v : lattice)
            v = float(engine() % 1000) / 1000.0f;
        // Blends the four lattice values around a point: x 1.25 on row 2 takes three quarters of
        // column 1 and one quarter of column 2. Coordinates must not be negative, since int()
        // truncates towards zero; large ones wrap after 65.
        auto noise = [&](float x, float y, unsigned c) {
            const int ix = int(x), iy = int(y);
            const float fx = x - float(ix), fy = y - float(iy);
            auto at = [&](int i, int j) { return lattice[((j % 65) * 65 + (i % 65)) * 3 + c]; };
            const float top = at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx;
            const float bottom = at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx;
            return top * (1 - fy) + bottom * fy;
        };
        for (unsigned y = 0; y < kHeight; ++y)
            for (unsigned x = 0; x < kWidth; ++x) {
                float channel[3];
                for (unsigned c = 0; c < 3; ++c) {
                    float v = 0.45f + 0.25f * std::sin(float(x) * 0.011f * float(c + 1) + float(y) * 0.007f);
                    // Four octaves at 1/64, 1/32, 1/16 and 1/8 of a pixel step, each half as
                    // strong as the one before. Subtracting 0.5 lets them darken as well as
                    // brighten.
                    float amplitude = 0.3f, frequency = 1.0f / 64.0f;
                    for (int octave = 0; octave < 4; ++octave, amplitude *= 0.5f, frequency *= 2.0f)
                        v += amplitude * (noise(float(x) * frequency, float(y) * frequency, c) - 0.5f);
                    channel[c] = v;
                }
                const float dx = float(x) - 300.0f, dy = float(y) - 200.0f;
                // A disc of radius 90 around (300, 200) sets red and dims green with a hard edge;
                // comparing squares avoids a root.
                if (dx * dx + dy * dy < 90.0f * 90.0f) {
                    channel[0] = 0.85f;
                    channel[1] *= 0.4f;
                }
                // Inside the rectangle blue rises from 0.102 at row 321 to 0.398 at row 469.
                if (x > 60 && x < 180 && y > 320 && y < 470)
                    channel[2] = 0.1f + 0.002f * float(y - 320);
                // Alpha: a soft vignette over a cloudy mask, as foliage or smoke has.
                const float radius = std::sqrt(float((x - 256) * (x - 256) + (y - 256) * (y - 256)));
                float cloud = 0.0f, amplitude = 0.5f, frequency = 1.0f / 32.0f;
                for (int octave = 0; octave < 4; ++octave, amplitude *= 0.5f, frequency *= 2.0f)
                    cloud += amplitude * noise(float(x) * frequency + 7.0f, float(y) * frequency + 3.0f, 0);
                // The first factor is 1 up to 108 pixels from the centre and reaches 0 at 288; the
                // second rises from 0 to 1 as cloud goes from 0.25 to 0.65. The unsigned
                // differences in radius wrap below 256, but their squares still come out right.
                const float alpha = std::fmin(1.0f, std::fmax(0.0f, 1.6f - radius / 180.0f)) *
                                    std::fmin(1.0f, std::fmax(0.0f, (cloud - 0.25f) * 2.5f));
                uint8_t bytes[4];
                for (unsigned c = 0; c < 3; ++c) {
                    // Adds noise from -3 to 3. Channels may already lie outside 0 to 1, so the sum
                    // is clamped before narrowing to a byte, which would otherwise wrap.
                    const int v = int(channel[c] * 255.0f) + int(engine() % 7) - 3;
                    bytes[c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
                }
                bytes[3] = uint8_t(alpha * 255.0f);
                const size_t i = size_t(y) * kWidth + x;
                argb[i] = uint32_t(bytes[3]) << 24 | uint32_t(bytes[0]) << 16 | uint32_t(bytes[1]) << 8 | bytes[2];
                memcpy(&rgba[i * 4], bytes, 4);
                // Alpha is overwritten only after argb and rgba have taken the real value.
                bytes[3] = 255;
                memcpy(&rgbaOpaque[i * 4], bytes, 4);
            }
    }
};

const sPicture& picture()
{
    static const sPicture p;
    return p;
}

// The 16 RGBA pixels of block b, as the peers take them.
void gatherRgba(unsigned b, uint8_t out[64])
{
    // Blocks are numbered row by row, 128 to a row: block 130 is column 2 of row 1, so it covers x
    // 8 to 11 and y 4 to 7.
    const unsigned bx = b % (kWidth / 4), by = b / (kWidth / 4);
    for (unsigned row = 0; row < 4; ++row)
        memcpy(out + row * 16, &picture().rgba[((by * 4 + row) * kWidth + bx * 4) * 4], 16);
}

enum class eKind { DXT1, DXT5 };

using Encoder = std::function<void(std::vector<uint8_t>&)>;

void kelEncode(eKind kind, std::vector<uint8_t>& out)
{
    auto* blocks = reinterpret_cast<unsigned short*>(out.data());
    if (kind == eKind::DXT1)
        Kel::cS3TC::to_S3TC1(blocks, picture().argb.data(), kWidth * 4, kWidth, kHeight);
    else
        Kel::cS3TC::to_S3TC4or5(blocks, picture().argb.data(), kWidth * 4, kWidth, kHeight);
}

void plainEncode(eKind kind, std::vector<uint8_t>& out)
{
    const auto* pixels = reinterpret_cast<const unsigned char*>(picture().argb.data());
    const unsigned blockBytes = kind == eKind::DXT1 ? 8 : 16;
    for (unsigned b = 0; b < kBlocks; ++b) {
        // A block row is four lines of 2048 bytes and a block is 16 bytes wide, so block 130
        // starts at 8192 + 32 = 8224.
        const unsigned char* first = pixels + (b / (kWidth / 4)) * 4 * (kWidth * 4) + (b % (kWidth / 4)) * 16;
        uint8_t* block = &out[b * blockBytes];
        // Offset 3 is the alpha byte of the first pixel. DXT5 puts its 8 alpha bytes ahead of the
        // colour, so the colour goes to offset 8 there and to 0 in DXT1.
        if (kind == eKind::DXT5)
            plainS3TC::findalpha4x4(block, first + 3, kWidth * 4);
        plainS3TC::findcolor4x4(block + blockBytes - 8, first, kWidth * 4);
    }
}

void stbEncode(eKind kind, int mode, std::vector<uint8_t>& out)
{
    uint8_t rgba[64];
    const unsigned blockBytes = kind == eKind::DXT1 ? 8 : 16;
    for (unsigned b = 0; b < kBlocks; ++b) {
        // stb takes 64 packed bytes, so gathering the pixels is part of its measured time.
        gatherRgba(b, rgba);
        stb_compress_dxt_block(&out[b * blockBytes], rgba, kind == eKind::DXT5, mode);
    }
}

void squishEncode(eKind kind, int fit, std::vector<uint8_t>& out)
{
    // squish can encode low alpha as transparent pixels in DXT1, so it gets the opaque copy there.
    const auto& rgba = kind == eKind::DXT1 ? picture().rgbaOpaque : picture().rgba;
    squish::CompressImage(rgba.data(), int(kWidth), int(kHeight), out.data(),
                          (kind == eKind::DXT1 ? squish::kDxt1 : squish::kDxt5) | fit);
}

struct sEntry
{
    const char* name;
    eKind kind;
    Encoder encode;
};

const std::vector<sEntry>& entries()
{
    // Being static, the rows keep their addresses, which main hands to benchmarks that run later.
    // Names must match the pairs in main exactly.
    static const std::vector<sEntry> list = {
        {"kelDXT1", eKind::DXT1, [](auto& o) { kelEncode(eKind::DXT1, o); }},
        {"plainDXT1", eKind::DXT1, [](auto& o) { plainEncode(eKind::DXT1, o); }},
        {"stbDXT1", eKind::DXT1, [](auto& o) { stbEncode(eKind::DXT1, STB_DXT_NORMAL, o); }},
        {"stbHighQualDXT1", eKind::DXT1, [](auto& o) { stbEncode(eKind::DXT1, STB_DXT_HIGHQUAL, o); }},
        {"squishRangeFitDXT1", eKind::DXT1, [](auto& o) { squishEncode(eKind::DXT1, squish::kColourRangeFit, o); }},
        {"squishClusterFitDXT1", eKind::DXT1,
         [](auto& o) { squishEncode(eKind::DXT1, squish::kColourClusterFit, o); }},
        {"kelDXT5", eKind::DXT5, [](auto& o) { kelEncode(eKind::DXT5, o); }},
        {"plainDXT5", eKind::DXT5, [](auto& o) { plainEncode(eKind::DXT5, o); }},
        {"stbDXT5", eKind::DXT5, [](auto& o) { stbEncode(eKind::DXT5, STB_DXT_NORMAL, o); }},
        {"squishRangeFitDXT5", eKind::DXT5, [](auto& o) { squishEncode(eKind::DXT5, squish::kColourRangeFit, o); }},
        {"squishClusterFitDXT5", eKind::DXT5,
         [](auto& o) { squishEncode(eKind::DXT5, squish::kColourClusterFit, o); }},
    };
    return list;
}

std::vector<uint8_t> outputFor(eKind kind)
{
    return std::vector<uint8_t>(kBlocks * (kind == eKind::DXT1 ? 8 : 16));
}

// Every result is decoded by the library's decoder; RMSE over the colour
// channels, and over alpha for DXT5.
void rmse(eKind kind, const std::vector<uint8_t>& blocks, double& color, double& alpha)
{
    std::vector<uint32_t> decoded(kWidth * kHeight);
    const auto* source = reinterpret_cast<const unsigned short*>(blocks.data());
    if (kind == eKind::DXT1)
        Kel::cS3TC::from_S3TC1(decoded.data(), source, kWidth, kHeight);
    else
        Kel::cS3TC::from_S3TC4or5(decoded.data(), source, kWidth, kHeight);
    double colorSum = 0, alphaSum = 0;
    for (size_t i = 0; i < decoded.size(); ++i) {
        // Shifts 0, 8 and 16 pick blue, green and red; alpha is summed separately below.
        for (unsigned shift = 0; shift < 24; shift += 8) {
            const double d = double(decoded[i] >> shift & 255) - double(picture().argb[i] >> shift & 255);
            colorSum += d * d;
        }
        const double d = double(decoded[i] >> 24) - double(picture().argb[i] >> 24);
        alphaSum += d * d;
    }
    // Three colour samples per pixel go into this mean, one into the alpha mean.
    color = std::sqrt(colorSum / double(decoded.size() * 3));
    alpha = std::sqrt(alphaSum / double(decoded.size()));
}

void encodeBench(benchmark::State& state, const sEntry* entry)
{
    auto out = outputFor(entry->kind);
    for (auto _ : state) {
        entry->encode(out);
        // Exposing the buffer and then clobbering memory makes the compiler treat the encoded
        // bytes as read, so the writes cannot be dropped.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // The flags multiply the value by the iterations, divide by the time and invert the result.
    // Ten iterations in 0.16384 s give 0.16384 / 0.16384 = 1, or 1 microsecond per block.
    state.counters["us/block"] = benchmark::Counter(double(kBlocks) * 1e-6,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// One timed pass per encoder beside its RMSE, so speed and quality read together.
void printTable()
{
    std::printf("%-22s %12s %12s %12s\n", "encoder", "us/block", "RMSE colour", "RMSE alpha");
    for (const sEntry& entry : entries()) {
        auto out = outputFor(entry.kind);
        // An untimed pass first builds the picture if needed and touches the output memory,
        // keeping both out of the timing.
        entry.encode(out);
        const auto start = std::chrono::steady_clock::now();
        unsigned passes = 0;
        // Repeats until 150 ms have passed, with at least one pass, so that fast encoders are
        // averaged over many.
        do {
            entry.encode(out);
            ++passes;
        } while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(150));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double color, alpha;
        rmse(entry.kind, out, color, alpha);
        // The temporary string behind the alpha text lives until printf returns, so its pointer is
        // valid for the call. DXT1 shows a dash.
        std::printf("%-22s %12.3f %12.3f %12s\n", entry.name, seconds * 1e6 / (double(passes) * kBlocks), color,
                    entry.kind == eKind::DXT5 ? std::to_string(alpha).substr(0, 6).c_str() : "-");
    }
}

} // namespace

int main(int argc, char** argv)
{
    for (const sEntry& entry : entries())
        benchmark::RegisterBenchmark(entry.name, encodeBench, &entry)->Unit(benchmark::kMillisecond);
    // Runs before runWithRatios parses the arguments, so the table covers every encoder even when
    // a filter limits the benchmarks.
    printTable();
    return kelBench::runWithRatios(argc, argv,
                                   {{"kelDXT1", "stbDXT1"},
                                    {"kelDXT1", "stbHighQualDXT1"},
                                    {"kelDXT1", "squishRangeFitDXT1"},
                                    {"kelDXT1", "squishClusterFitDXT1"},
                                    {"kelDXT1", "plainDXT1"},
                                    {"kelDXT5", "stbDXT5"},
                                    {"kelDXT5", "squishClusterFitDXT5"},
                                    {"kelDXT5", "plainDXT5"}});
}
