// Script values and text through every parse and text operation: no crash,
// no hang, and the parsers keep their forms on what they wrote themselves.
#include "stringConverter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using Kel::String;
using Kel::StringConverter;
using Kel::WString;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const String text(reinterpret_cast<const char*>(data), size);

    StringConverter::parseReal(text);
    StringConverter::parseInt(text);
    StringConverter::parseUnsignedInt(text);
    StringConverter::parseHex(text);
    StringConverter::parseBool(text);
    const D3DXVECTOR3 v = StringConverter::parseVector3d(text);
    StringConverter::parseMatrix4d(text);
    const Kel::Color c = StringConverter::parseColorValue(text);
    if (StringConverter::parseColorValue(StringConverter::toString(c)) != c)
        std::abort();
    StringConverter::toString(v);
    // The in-place field reader agrees with splitting the text.
    Kel::StringVector parts;
    const D3DXVECTOR3 expected = text.split(parts, "\t\n ") == 3
        ? D3DXVECTOR3(StringConverter::parseReal(parts[0]), StringConverter::parseReal(parts[1]),
                      StringConverter::parseReal(parts[2]))
        : D3DXVECTOR3(0, 0, 0);
    if (std::memcmp(&expected, &v, sizeof v) != 0)
        std::abort();

    Kel::StringVector fields;
    text.split(fields, ", \t", size % 4);
    String trimmed(text);
    trimmed.trim(size & 1, size & 2);

    const size_t half = size / 2;
    const String a(text, 0, half);
    const String b(text, half);
    const float score = String::match(a, b);
    if (!(score >= 0.0f && score <= 1.0f))
        std::abort();
    // The character-map matcher tries every split of the text per star, so its
    // time grows with the power of the star count: keep that count small here.
    if (std::count(b.begin(), b.end(), '*') <= 3)
        a.match(b, true);

    WString wide;
    wide.toString(text);
    String back;
    back.toString(wide);
    if (back != String(text.c_str()))
        std::abort();
    WString widePattern;
    widePattern.toString(b);
    WString wideText;
    wideText.toString(a);
    wideText.match(widePattern, size & 1);

    String replaced(a);
    replaced.replaceAll(String(b, 0, 2), "xy");
    return 0;
}
