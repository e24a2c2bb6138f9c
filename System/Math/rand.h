// The library-wide random source: static draws from the one process-wide
// generator cRand::mt, made at load with seed 4357 (see startup.cpp).
// Not locked: particles and sound draw from it on the main thread only.
// Cannot fail.
#pragma once

#include "kelExport.h"
#include "mersenneTwister.h"

namespace Kel {

class KEL_API cRand
{
public:
    static cMersenneTwister mt;

    static void seed(unsigned s) { mt.Init(s); }
    static unsigned random() { return mt.Random(); }
    static int random(int min, int max) { return mt.random(min, max); }
    static float random(float min, float max) { return min + (max - min) * mt.Random01(); }
    static float randomRange(float min, float max) { return random(min, max); }
    static float random01() { return mt.Random01(); }
    static bool randomSign() { return (mt.Random() & 1u) != 0; }
};

} // namespace Kel
