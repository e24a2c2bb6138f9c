// A random generator state image from outside: loaded, then drawn from
// across several reloads. A rejected image must leave the generator usable.
#include "mersenneTwister.h"

#include <cstddef>
#include <cstdint>

namespace {
// Keeps the draws from being optimised away.
volatile uint32_t gSink;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const size_t imageSize = size_t(Kel::cMersenneTwister::MemorySaveSize());
    if (size < imageSize)
        return 0;
    Kel::cMersenneTwister generator;
    generator.MemoryLoad(reinterpret_cast<const char*>(data));
    uint32_t sum = 0;
    for (int i = 0; i < 1500; ++i)
        sum += generator.Random() + uint32_t(generator.random(-7, 7));
    char again[2508];
    generator.MemorySave(again);
    gSink = sum + uint32_t(uint8_t(again[0]));
    return 0;
}
