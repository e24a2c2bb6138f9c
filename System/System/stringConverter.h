// Text forms of numbers, flags, vectors, matrices and colours, and back; the
// forms that particle scripts hold. Static members only, no state: any thread.
// Parsing reports no error: a text without a number gives 0 (or the zero
// vector, the identity matrix), as the C runtime's atof, atoi and "%x" read
// it; out-of-range values saturate. Nothing depends on the process locale.
#pragma once

#include "kelColor.h"
#include "kelExport.h"
#include "kelString.h"

#include "d3dxMath.h"

namespace Kel {

class KEL_API StringConverter
{
public:
    StringConverter& operator=(const StringConverter&) { return *this; }

    // General notation, 6 significant digits (1.5, 0.1, 100000, 1e+07).
    static String toString(float value);
    static String toString(int value);
    static String toString(unsigned int value);
    // "x y z".
    static String toString(const D3DXVECTOR3& value);
    // "true" or "false".
    static String toString(bool value);
    // "%08x".
    static String toString(Color value);
    // The 16 elements row by row, each followed by one blank.
    static String toString(const D3DXMATRIX& value);

    static float parseReal(const String& text);
    static int parseInt(const String& text);
    // parseInt's conversion taken as unsigned: "-1" gives 0xFFFFFFFF.
    static unsigned int parseUnsignedInt(const String& text);
    // Optional "0x", hexadecimal digits.
    static unsigned int parseHex(const String& text);
    // True exactly for "1" and "true".
    static bool parseBool(const String& text);
    // Exactly three fields between tabs, line feeds and blanks; else (0, 0, 0).
    static D3DXVECTOR3 parseVector3d(const String& text);
    // Exactly sixteen fields, row by row; else the identity.
    static D3DXMATRIX parseMatrix4d(const String& text);
    static Color parseColorValue(const String& text);
};

} // namespace Kel
