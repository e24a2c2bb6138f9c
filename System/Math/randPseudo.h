// Park and Miller's minimal standard generator (16807 x mod 2^31 - 1) with a
// state of its own, kept and computed in 32 bits. A plain value; cannot fail:
// rand(n) takes its modulus in unsigned 32 bits, so n = -1 (modulus 0, the
// whole range) gives the value itself.
#pragma once

#include "kelExport.h"

#include <cstdint>

namespace Kel {

class KEL_API RandPseudo
{
public:
    RandPseudo() = default;
    explicit RandPseudo(long s) : mSeed(int32_t(s)) {}

    void seed(unsigned s) { mSeed = int32_t(s); }
    long getSeed() const { return mSeed; }

    long rand(long n);
    float random01();
    float random(float a, float b);

private:
    int32_t next();

    int32_t mSeed = 0;
};

} // namespace Kel
