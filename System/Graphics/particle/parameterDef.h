// The description of one named parameter: its name, a text for editors and
// the word of its value type. A plain value, copied freely; owns its texts.
// Any thread for its own copy. Cannot fail.
#pragma once

#include "kelExport.h"
#include "kelString.h"

namespace Kel {

// Descriptive only: no value is ever checked against it. Any int is a valid
// value (a fixed underlying type), so a stray one reads as "unknown".
enum ParameterType : int {
    PT_BOOL = 0,
    PT_FLOAT = 1,
    PT_INT = 2,
    PT_UINT = 3,
    PT_SHORT = 4,
    PT_USHORT = 5,
    PT_LONG = 6,
    PT_ULONG = 7,
    PT_STRING = 8,
    PT_VECTOR3 = 9,
    PT_MATRIX3 = 10,
    PT_MATRIX4 = 11,
    PT_QUATERNION = 12,
    PT_COLOR = 13,
    PT_MATERIAL = 14
};

class KEL_API ParameterDef
{
public:
    String name;
    String description;
    ParameterType paramType;

    ParameterDef(const String& newName, const String& newDescription, ParameterType newType)
        : name(newName), description(newDescription), paramType(newType)
    {
    }

    // The description does not take part.
    bool operator==(const ParameterDef& other) const { return name == other.name && paramType == other.paramType; }

    // "bool", "float", ... "material"; "unknown" for a value outside the enumeration.
    const char* getParamType() const;
};

} // namespace Kel
