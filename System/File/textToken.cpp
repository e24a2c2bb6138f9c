/*
 * Compares a token's stored text with a C string and converts it to numbers through
 * StringConverter, with quotes stripped where a string token needs it.
 */
#include "textToken.h"

#include "stringConverter.h"

#include <cstring>

namespace Kel {

bool TextToken::isExactText(const char* text) const
{
    if (!text)
        return false;
    const size_t length = std::strlen(text);
    return length == mText.size() && std::memcmp(mText.data(), text, length) == 0;
}

int TextToken::convertToInt32() const
{
    return StringConverter::parseInt(mText);
}

unsigned short TextToken::convertToU16() const
{
    // Keeps only the low 16 bits of the int: 65537 gives 1, -1 gives 65535.
    return static_cast<unsigned short>(convertToInt32());
}

float TextToken::convertToFloat32() const
{
    return StringConverter::parseReal(mText);
}

int TextToken::convertHexToInt32() const
{
    return static_cast<int>(StringConverter::parseHex(mType == TT_STRING ? convertToString() : mText));
}

String TextToken::convertToString() const
{
    if (mType != TT_STRING || mText.empty())
        return mText;
    // A lone quote is one byte, so it counts as unclosed and gives an empty string.
    const bool closed = mText.size() >= 2 && mText.back() == '"';
    return String(mText, 1, mText.size() - (closed ? 2 : 1));
}

} // namespace Kel
