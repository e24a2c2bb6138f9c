// Float to int truncated toward zero as the processor's conversion does it:
// a value outside the int range or not a number gives INT_MIN instead of the
// undefined behaviour of a plain cast. Texts from scripts reach these values.
// Any thread; cannot fail.
#pragma once

#include <climits>

namespace Kel {

inline int truncateToInt(float value)
{
    if (value > -2147483648.0f && value < 2147483648.0f)
        return int(value);
    return INT_MIN;
}

} // namespace Kel
