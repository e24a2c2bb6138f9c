// The engine's older linear congruential generator (value = 1859 value + 3719,
// wrapping in signed 32 bits) with a state of its own. A plain value; cannot
// fail: rand(0) gives 0 rather than dividing by zero.
#pragma once

#include "kelExport.h"

#include <cstdint>

namespace Kel {

class KEL_API RandPseudoOld
{
public:
    RandPseudoOld() = default;
    explicit RandPseudoOld(long s) { seed(s); }

    void seed(long s)
    {
        mValue = int32_t(s);
        mMultiplier = 1859;
        mIncrement = 3719;
    }
    long getSeed() const { return mValue; }

    long rand(long n);
    float random01();
    float random(float a, float b);

private:
    void step();

    int32_t mValue = 0;
    int32_t mMultiplier = 1859;
    int32_t mIncrement = 3719;
};

} // namespace Kel
