// The C runtime's classic linear congruential generator, with a state of its
// own: 15-bit values. The state keeps the value shifted right by 16, not the
// full product, as the engine's data expects. A plain value; cannot fail.
#pragma once

#include "kelExport.h"

#include <cstdint>

namespace Kel {

class KEL_API cRandMsvc
{
public:
    explicit cRandMsvc(unsigned s = 0) : mState(s) {}

    void seed(unsigned s) { mState = s; }

    int rand()
    {
        mState = (mState * 214013u + 2531011u) >> 16;
        return int(mState & 0x7FFFu);
    }

private:
    uint32_t mState;
};

} // namespace Kel
