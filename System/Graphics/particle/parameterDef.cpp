/*
 * Uses the type's value as an index into a word table, which must therefore keep the enumeration's
 * order.
 */
#include "parameterDef.h"

namespace Kel {

const char* ParameterDef::getParamType() const
{
    static const char* const words[] = {"bool",   "float", "int",     "uint",    "short", "ushort", "long",    "ulong",
                                        "string", "vec3",  "matrix3", "matrix4", "quat",  "color",  "material"};
    // A negative value becomes a huge unsigned one, so a single comparison covers both ends.
    const unsigned index = static_cast<unsigned>(paramType);
    return index < sizeof words / sizeof words[0] ? words[index] : "unknown";
}

} // namespace Kel
