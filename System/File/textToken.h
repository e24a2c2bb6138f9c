// TextToken: one token of the text tokenizer: its kind and the bytes exactly as
// read. A plain value: copyable, any thread that holds it. Conversions report
// no error: a text without a number gives 0, out-of-range values saturate.
#pragma once

#include "kelExport.h"
#include "kelString.h"

namespace Kel {

class KEL_API TextToken
{
public:
    // The numbers are fixed: readers compare against them.
    enum token_type {
        TT_NONE = 0,
        TT_IDENTIFIER = 1,
        TT_PLUS = 2,
        TT_MINUS = 3,
        TT_ASTERISK = 4,
        TT_CARET = 5,
        TT_EXCLAMATION = 6,
        TT_AT = 7,
        TT_HASH = 8,
        TT_DOLLAR = 9,
        TT_PERCENT = 10,
        TT_AMPERSAND = 11,
        TT_BAR = 12,
        TT_EQUALS = 13,
        TT_GREATER = 14,
        TT_LESS = 15,
        TT_QUESTION = 16,
        TT_COMMA = 17,
        TT_PAREN_OPEN = 18,
        TT_PAREN_CLOSE = 19,
        TT_BRACKET_OPEN = 20,
        TT_BRACKET_CLOSE = 21,
        TT_BRACE_OPEN = 22,
        TT_BRACE_CLOSE = 23,
        TT_BACKSLASH = 24,
        TT_SLASH = 25,
        TT_COLON = 26,
        TT_SEMICOLON = 27,
        TT_TILDE = 28,
        TT_DOT = 29,
        TT_INTEGER = 30,
        TT_REAL = 31,
        TT_STRING = 32,
        TT_END = 33
    };

    TextToken() = default;
    explicit TextToken(token_type type) : mType(type) {}

    token_type getType() const { return mType; }
    const String& getExactText() const { return mText; }
    bool isExactText(const char* text) const;
    unsigned int getLength() const { return static_cast<unsigned int>(mText.size()); }

    // atoi, atof and "%x" of the text (a string token's quotes make it 0 for the
    // first two; the hexadecimal reading looks inside them).
    int convertToInt32() const;
    unsigned short convertToU16() const;
    float convertToFloat32() const;
    int convertHexToInt32() const;
    // A string token without its quotes (an unclosed one without its opening
    // quote); any other token's text unchanged.
    String convertToString() const;

private:
    template <typename Source>
    friend struct TokenReader;
    friend class TextTokenizer;

    // A token of the given text, with readable bytes readable from its start: a short
    // one with kReadable of them is copied as kReadable bytes, a fixed-size move into
    // the string's inline buffer with no call and no branch on its length, and then cut
    // (the copy is most of the cost of a token).
    static constexpr size_t kReadable = 15;
    [[gnu::always_inline]] TextToken(token_type type, const char* text, size_t length, size_t readable)
        : mType(type), mText(fitsFixedMove(length, readable) ? fixedMove(text) : String(text, length))
    {
        if (fitsFixedMove(length, readable))
            mText.erase(length);
    }
    static bool fitsFixedMove(size_t length, size_t readable) { return length <= kReadable && readable >= kReadable; }
    [[gnu::always_inline]] static String fixedMove(const char* text)
    {
        // Readable bytes are never at null, and telling the compiler drops a check per token.
        if (!text)
            __builtin_unreachable();
        return String(text, kReadable);
    }

    token_type mType = TT_NONE;
    String mText;
};

} // namespace Kel
