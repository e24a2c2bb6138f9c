#include "stringConverter.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace Kel {

namespace {

bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether a number that from_chars found out of range lies above the doubles
// (rather than below them): its digits before the point, less the zeros just
// after it, plus its exponent, are positive. A hexadecimal digit is four
// binary places and its exponent is binary.
bool aboveTheRange(const char* first, const char* last, bool hex)
{
    int64_t magnitude = 0;
    bool significant = false, afterPoint = false;
    const char* at = first;
    for (; at < last; ++at) {
        if (*at == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (hex ? hexDigit(*at) < 0 : !isDigit(*at))
            break;
        significant |= *at != '0';
        if (significant && !afterPoint)
            ++magnitude;
        else if (!significant && afterPoint)
            --magnitude;
    }
    int64_t exponent = 0;
    if (at < last && (*at | 0x20) == (hex ? 'p' : 'e')) {
        ++at;
        const bool negative = at < last && *at == '-';
        if (at < last && (*at == '-' || *at == '+'))
            ++at;
        for (; at < last && isDigit(*at); ++at)
            exponent = std::min<int64_t>(exponent * 10 + (*at - '0'), int64_t(1) << 40);
        exponent = negative ? -exponent : exponent;
    }
    return magnitude * (hex ? 4 : 1) + exponent > 0;
}

// atof as the C locale reads it, alike on every platform (the Windows C
// runtime reads no hexadecimal): blanks, a sign, then a decimal number, a
// "0x" hexadecimal one, "inf", "infinity" or "nan" in any case; the longest
// such prefix, correctly rounded, 0 when there is none, infinity or 0 beyond
// the range of doubles.
double parseDoubleClassic(const char* text)
{
    while (isSpace(*text))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    if (*text == '-' || *text == '+')
        return 0.0; // from_chars would take a second sign
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
                     (hexDigit(text[2]) >= 0 || (text[2] == '.' && hexDigit(text[3]) >= 0));
    const char* first = hex ? text + 2 : text;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, first + std::strlen(first), value,
                                              hex ? std::chars_format::hex : std::chars_format::general);
    if (error == std::errc::invalid_argument)
        return 0.0;
    if (error == std::errc::result_out_of_range)
        value = aboveTheRange(first, end, hex) ? HUGE_VAL : 0.0;
    return negative ? -value : value;
}

// atof's double narrowed as the hardware rounds it, without the undefined
// conversion of a finite value beyond the float range.
float toFloat(double value)
{
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
        const double halfUlpAboveMax = double(FLT_MAX) + std::ldexp(1.0, 103);
        const float magnitude = std::fabs(value) < halfUlpAboveMax ? FLT_MAX : HUGE_VALF;
        return std::copysign(magnitude, float(value));
    }
    return float(value);
}

// atoi, saturating at the ends of the int range.
int64_t parseDecimal(const char* text)
{
    while (isSpace(*text))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    value = negative ? -value : value;
    return value > INT32_MAX ? INT32_MAX : value;
}

float parseRealAt(const char* text)
{
    return toFloat(parseDoubleClassic(text));
}

// The fields that String::split at tab, line feed and blank gives, read in
// place: count must be exactly right, and each field is read as atof reads
// it, which stops at a separator by itself. No field list is allocated.
template <size_t Count>
bool parseFields(const String& text, float (&values)[Count])
{
    const auto separator = [](char c) { return c == '\t' || c == '\n' || c == ' '; };
    size_t starts[Count];
    size_t fields = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (separator(text[i]) || (i > 0 && !separator(text[i - 1])))
            continue;
        if (fields == Count)
            return false;
        starts[fields++] = i;
    }
    if (fields != Count)
        return false;
    for (size_t i = 0; i < Count; ++i) {
        // atof would skip a blank field's '\r', '\v' or '\f' into the next field.
        size_t at = starts[i];
        while (at < text.size() && isSpace(text[at]) && !separator(text[at]))
            ++at;
        values[i] = at < text.size() && !separator(text[at]) ? parseRealAt(text.c_str() + at) : 0.0f;
    }
    return true;
}

} // namespace

String StringConverter::toString(float value)
{
    return String(value);
}

String StringConverter::toString(int value)
{
    return String(value);
}

String StringConverter::toString(unsigned int value)
{
    return String(value);
}

String StringConverter::toString(const D3DXVECTOR3& value)
{
    String text(value.x);
    text += ' ';
    text += String(value.y);
    text += ' ';
    text += String(value.z);
    return text;
}

String StringConverter::toString(bool value)
{
    return String(value ? "true" : "false");
}

String StringConverter::toString(Color value)
{
    static const char digits[] = "0123456789abcdef";
    char text[8];
    for (int i = 0; i < 8; ++i)
        text[i] = digits[(value.value >> (28 - 4 * i)) & 0xF];
    return String(text, sizeof text);
}

String StringConverter::toString(const D3DXMATRIX& value)
{
    String text;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            text += String(value.m[row][column]);
            text += ' ';
        }
    }
    return text;
}

float StringConverter::parseReal(const String& text)
{
    return parseRealAt(text.c_str());
}

int StringConverter::parseInt(const String& text)
{
    return int(parseDecimal(text.c_str()));
}

unsigned int StringConverter::parseUnsignedInt(const String& text)
{
    return static_cast<unsigned int>(parseInt(text));
}

unsigned int StringConverter::parseHex(const String& text)
{
    const char* p = text.c_str();
    while (isSpace(*p))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    uint64_t value = 0;
    for (int digit; (digit = hexDigit(*p)) >= 0; ++p) {
        value = value * 16 + unsigned(digit);
        if (value > UINT32_MAX)
            return UINT32_MAX;
    }
    return negative ? 0u - unsigned(value) : unsigned(value);
}

bool StringConverter::parseBool(const String& text)
{
    return text == "1" || text == "true";
}

D3DXVECTOR3 StringConverter::parseVector3d(const String& text)
{
    float values[3];
    if (!parseFields(text, values))
        return D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    return D3DXVECTOR3(values[0], values[1], values[2]);
}

D3DXMATRIX StringConverter::parseMatrix4d(const String& text)
{
    float values[16];
    if (!parseFields(text, values))
        return D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    D3DXMATRIX matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m[i / 4][i % 4] = values[i];
    return matrix;
}

Color StringConverter::parseColorValue(const String& text)
{
    return Color(parseHex(text));
}

} // namespace Kel
