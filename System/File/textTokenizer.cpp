#include "textTokenizer.h"

#include "fileMem.h"
#include "fileTempMem.h"

#include <algorithm>
#include <emmintrin.h>
#include <type_traits>
#include <typeinfo>

namespace Kel {

namespace {

// Character classes of our own (ASCII only), one table lookup per byte.
enum : uint8_t { kSpace = 1, kDigit = 2, kIdentifierStart = 4, kIdentifierPart = 8 };

// What a token's first byte starts.
enum Start : uint8_t { kStartsNothing, kStartsIdentifier, kStartsNumber, kStartsMinus, kStartsDot, kStartsString,
                       kStartsPunctuation };

struct CharacterTable
{
    uint8_t classes[256] = {};
    uint8_t punctuation[256] = {};
    uint8_t starts[256] = {};

    constexpr CharacterTable()
    {
        for (int c : {' ', '\t', '\n', '\v', '\f', '\r'})
            classes[c] = kSpace;
        for (int c = '0'; c <= '9'; ++c)
            classes[c] = kDigit | kIdentifierPart;
        for (int c = 'a'; c <= 'z'; ++c)
            classes[c] = classes[c - 'a' + 'A'] = kIdentifierStart | kIdentifierPart;
        classes[int('_')] = kIdentifierStart | kIdentifierPart;
        classes[int('\'')] = kIdentifierPart;
        const struct
        {
            char c;
            TextToken::token_type type;
        } marks[] = {{'+', TextToken::TT_PLUS},          {'*', TextToken::TT_ASTERISK},
                     {'^', TextToken::TT_CARET},         {'!', TextToken::TT_EXCLAMATION},
                     {'@', TextToken::TT_AT},            {'#', TextToken::TT_HASH},
                     {'$', TextToken::TT_DOLLAR},        {'%', TextToken::TT_PERCENT},
                     {'&', TextToken::TT_AMPERSAND},     {'|', TextToken::TT_BAR},
                     {'=', TextToken::TT_EQUALS},        {'>', TextToken::TT_GREATER},
                     {'<', TextToken::TT_LESS},          {'?', TextToken::TT_QUESTION},
                     {',', TextToken::TT_COMMA},         {'(', TextToken::TT_PAREN_OPEN},
                     {')', TextToken::TT_PAREN_CLOSE},   {'[', TextToken::TT_BRACKET_OPEN},
                     {']', TextToken::TT_BRACKET_CLOSE}, {'{', TextToken::TT_BRACE_OPEN},
                     {'}', TextToken::TT_BRACE_CLOSE},   {'\\', TextToken::TT_BACKSLASH},
                     {'/', TextToken::TT_SLASH},         {':', TextToken::TT_COLON},
                     {';', TextToken::TT_SEMICOLON},     {'~', TextToken::TT_TILDE}};
        for (const auto& mark : marks) {
            punctuation[static_cast<uint8_t>(mark.c)] = static_cast<uint8_t>(mark.type);
            starts[static_cast<uint8_t>(mark.c)] = kStartsPunctuation;
        }
        for (int c = 0; c < 256; ++c)
            if (classes[c] & kIdentifierStart)
                starts[c] = kStartsIdentifier;
            else if (classes[c] & kDigit)
                starts[c] = kStartsNumber;
        starts[int('-')] = kStartsMinus;
        starts[int('.')] = kStartsDot;
        starts[int('"')] = kStartsString;
    }
};

constexpr CharacterTable kCharacters;

inline bool isSpace(uint8_t c) { return kCharacters.classes[c] & kSpace; }
inline bool isDigit(uint8_t c) { return kCharacters.classes[c] & kDigit; }
inline bool continuesIdentifier(uint8_t c) { return kCharacters.classes[c] & kIdentifierPart; }

// A bit for each of sixteen bytes that is a digit.
inline unsigned digitMask(__m128i bytes)
{
    const __m128i fromZero = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(fromZero, _mm_set1_epi8(9)), fromZero));
}

// The bytes of any stream, through its virtual operations: a peek is tell,
// read and seek back.
class StreamSource
{
public:
    explicit StreamSource(cFile& file) : mFile(file) {}
    bool atEnd() const { return mFile.tell() >= mFile.size(); }
    bool read(uint8_t& c) { return mFile.read(&c, 1) == 1; }
    bool peek(uint8_t& c)
    {
        const unsigned int position = mFile.tell();
        const bool got = mFile.read(&c, 1) == 1;
        mFile.seek(position);
        return got;
    }
    // Whitespace up to the first other byte (or the end), counting line feeds:
    // the last byte read is the token's first, and whitespace came before it
    // when more than one was read. False when nothing could be read.
    bool skipSpace(uint8_t& last, uint32_t& lines, bool& precededByWhitespace)
    {
        unsigned int count = 0;
        if (atEnd())
            return false;
        do {
            if (!read(last))
                break;
            ++count;
            if (last == '\n')
                ++lines;
        } while (isSpace(last) && !atEnd());
        if (count)
            precededByWhitespace = count > 1;
        return count > 0;
    }
    // A token's bytes: its first, then what takeWhile and take add; here
    // each one goes into the text as it is read.
    void beginToken(String& text, uint8_t first) { text.push_back(static_cast<char>(first)); }
    void emptyToken() {}
    // Takes bytes while the predicate accepts them; it sees each byte once, in order.
    template <typename Predicate>
    void takeWhile(String& text, Predicate accept)
    {
        uint8_t c;
        while (peek(c) && accept(c)) {
            read(c);
            text.push_back(static_cast<char>(c));
        }
    }
    void take(String& text)
    {
        uint8_t c;
        if (read(c))
            text.push_back(static_cast<char>(c));
    }
    void skipDigits() {}
    bool skipPlainNumber(bool&) { return false; }
    void finish() {}

private:
    cFile& mFile;
};

// The bytes of an exact memory stream, read in place; the stream is sought
// once, when the operation ends, so its position is as if read byte by byte.
class MemorySource
{
public:
    // The exact class is known, so its members are called without dispatch.
    explicit MemorySource(cFileMem& file)
        : mFile(file), mBegin(file.cFileMem::getData()), mEnd(mBegin + file.cFileMem::size()),
          mCursor(mBegin + std::min(file.cFileMem::tell(), file.cFileMem::size()))
    {
    }
    bool atEnd() const { return mCursor >= mEnd; }
    bool read(uint8_t& c)
    {
        if (mCursor >= mEnd)
            return false;
        c = *mCursor++;
        return true;
    }
    bool peek(uint8_t& c)
    {
        if (mCursor >= mEnd)
            return false;
        c = *mCursor;
        return true;
    }
    bool skipSpace(uint8_t& last, uint32_t& lines, bool& precededByWhitespace)
    {
        // Locals, so the counter cannot be taken to alias the cursor.
        const uint8_t* const end = mEnd;
        const uint8_t* const start = mCursor;
        const uint8_t* p = start;
        uint32_t feeds = 0;
        while (p < end && isSpace(*p)) {
            feeds += *p == '\n';
            ++p;
        }
        lines += feeds;
        if (p < end) {
            precededByWhitespace = p > start;
            last = *p;
            mCursor = p + 1;
            return true;
        }
        if (p == start)
            return false;
        // Whitespace up to the end: its last byte is read as a token's first.
        precededByWhitespace = p - start > 1;
        last = p[-1];
        mCursor = p;
        return true;
    }
    // The token's bytes lie together in memory, copied out only when taken.
    void beginToken(String&, uint8_t) { mTokenStart = mCursor - 1; }
    void emptyToken() { mTokenStart = mCursor; }
    template <typename Predicate>
    void takeWhile(String&, Predicate accept)
    {
        const uint8_t* const end = mEnd;
        const uint8_t* p = mCursor;
        while (p < end && accept(*p))
            ++p;
        mCursor = p;
    }
    // Runs of digits, the bulk of a number, sixteen bytes at a time where
    // sixteen remain: a byte loop's exit mispredicts on every run.
    void skipDigits()
    {
        const uint8_t* const end = mEnd;
        const uint8_t* p = mCursor;
        while (end - p >= 16) {
            const unsigned others = ~digitMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) & 0xFFFFu;
            if (others) {
                mCursor = p + __builtin_ctz(others);
                return;
            }
            p += 16;
        }
        while (p < end && isDigit(*p))
            ++p;
        mCursor = p;
    }
    // A number that ends within the next sixteen bytes and has no exponent,
    // decided from one load: most numbers, and the byte loop mispredicts its
    // exit on each. False, with nothing taken, where the byte loop must decide.
    bool skipPlainNumber(bool& dot)
    {
        if (mEnd - mCursor < 16)
            return false;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mCursor));
        const unsigned digits = digitMask(bytes);
        const unsigned dots = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')));
        const unsigned exponents = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('e')));
        // The number ends at a byte it cannot hold or at a dot after its first.
        const unsigned others = ~(digits | dots | exponents) & 0xFFFFu;
        const unsigned ends = others | (dot ? dots : dots & (dots - 1));
        if (ends == 0)
            return false;
        const unsigned length = __builtin_ctz(ends);
        const unsigned inside = (1u << length) - 1;
        if (exponents & inside)
            return false;
        dot = dot || (dots & inside);
        mCursor += length;
        return true;
    }
    void take(String&)
    {
        if (mCursor < mEnd)
            ++mCursor;
    }
    // The last token's bytes, and how many the stream holds from its start.
    const uint8_t* token() const { return mTokenStart; }
    size_t tokenLength() const { return size_t(mCursor - mTokenStart); }
    size_t heldFromToken() const { return size_t(mEnd - mTokenStart); }
    unsigned int position() const { return static_cast<unsigned int>(mCursor - mBegin); }
    void finish() { mFile.cFileMem::seek(position()); }

private:
    cFileMem& mFile;
    const uint8_t* mBegin;
    const uint8_t* mEnd;
    const uint8_t* mCursor;
    const uint8_t* mTokenStart = nullptr;
};

// A derived class may override read, so only the exact classes are read in place.
cFileMem* exactMemoryStream(cFile* file)
{
    const std::type_info& type = typeid(*file);
    if (type == typeid(cFileMem) || type == typeid(cFileTempMem))
        return static_cast<cFileMem*>(file);
    return nullptr;
}

} // namespace

[[gnu::always_inline]] inline TextToken TextTokenizer::pendingToken() const
{
    // Only short texts are kept: telling the compiler leaves the fast path
    // without the string's own copy, which calls out and costs register spills.
    if (mPendingLength > TextToken::kReadable)
        __builtin_unreachable();
    return TextToken(mNext.mType, mPendingText, mPendingLength, sizeof mPendingText);
}

template <typename Source>
struct TokenReader
{
    TextTokenizer& t;
    Source source;

    static constexpr bool kInPlace = std::is_same_v<Source, MemorySource>;

    // In place, the look-ahead's text is kept when the scan has ended.
    void beginFill()
    {
        if constexpr (!kInPlace)
            t.mNext.mText.clear();
    }

    // A pending look-ahead's text goes straight into the taken token.
    [[gnu::always_inline]] TextToken takeNext()
    {
        if constexpr (kInPlace) {
            if (t.mNextPending) [[likely]] {
                t.mNextPending = false;
                return t.pendingToken();
            }
        }
        return std::move(t.mNext);
    }

    // In place, a pending look-ahead; then the next token. Calls nothing.
    [[gnu::always_inline]] TextToken takeShortNext()
    {
        TextToken result = t.pendingToken();
        fillNextToken();
        source.finish();
        return result;
    }

    bool realEnd(const TextToken& token) const
    {
        return token.mType == TextToken::TT_END && (token.mText.empty() || source.atEnd());
    }

    [[gnu::always_inline]] void fillNextToken()
    {
        beginFill();
        t.mNext.mType = scanToken();
        if constexpr (kInPlace)
            keepScannedText();
    }

    // The scanned bytes, copied now: a short token with a fixed move's worth
    // of bytes from its start in one 16-byte move, anything else as a string.
    [[gnu::always_inline]] void keepScannedText()
    {
        const char* text = reinterpret_cast<const char*>(source.token());
        const size_t length = source.tokenLength();
        static_assert(sizeof t.mPendingText == sizeof(__m128i) && sizeof t.mPendingText > TextToken::kReadable);
        if (length <= TextToken::kReadable && source.heldFromToken() >= sizeof t.mPendingText) [[likely]] {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(t.mPendingText),
                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(text)));
            t.mPendingLength = static_cast<unsigned int>(length);
            t.mNextPending = true;
        } else {
            keepLongText(t, text, length);
        }
    }

    // Apart, so that the common path calls nothing.
    [[gnu::noinline, gnu::cold]] static void keepLongText(TextTokenizer& tokenizer, const char* text, size_t length)
    {
        tokenizer.mNext.mText.assign(text, length);
        tokenizer.mNextPending = false;
    }

    // Skips whitespace and scans one token: its kind. In place its bytes run
    // from the source's token start to its position. At the end nothing is
    // read and the whitespace flag stays.
    [[gnu::always_inline]] TextToken::token_type scanToken()
    {
        uint8_t c = 0;
        if (!source.skipSpace(c, t.mLine, t.mPrecededByWhitespace)) {
            // A stream that delivers nothing has ended, whatever its size says.
            source.emptyToken();
            return TextToken::TT_END;
        }
        source.beginToken(t.mNext.mText, c);
        return classify(c);
    }

    [[gnu::always_inline]] TextToken::token_type classify(uint8_t c)
    {
        uint8_t peeked = 0;
        // Numbers and punctuation are most tokens: tested first, since an
        // indirect jump over every kind predicts poorly.
        const uint8_t kind = kCharacters.starts[c];
        if (kind == kStartsNumber)
            return readNumber(false);
        if (kind == kStartsPunctuation)
            return static_cast<TextToken::token_type>(kCharacters.punctuation[c]);
        switch (kind) {
        case kStartsIdentifier:
            return readIdentifier();
        case kStartsMinus:
            return source.peek(peeked) && isDigit(peeked) ? readNumber(false) : TextToken::TT_MINUS;
        case kStartsDot:
            return source.peek(peeked) && isDigit(peeked) ? readNumber(true) : TextToken::TT_DOT;
        case kStartsString:
            return readString();
        default:
            return TextToken::TT_END;
        }
    }

    [[gnu::always_inline]] TextToken::token_type readIdentifier()
    {
        source.takeWhile(t.mNext.mText, continuesIdentifier);
        return TextToken::TT_IDENTIFIER;
    }

    [[gnu::always_inline]] TextToken::token_type readNumber(bool dot)
    {
        if (source.skipPlainNumber(dot))
            return dot ? TextToken::TT_REAL : TextToken::TT_INTEGER;
        bool exponent = false;
        bool exponentMinus = false;
        for (;;) {
            source.skipDigits();
            uint8_t c;
            if (!source.peek(c))
                break;
            if (isDigit(c)) {
            } else if (c == '.' && !dot) {
                dot = true;
            } else if (c == 'e' && !exponent) {
                exponent = true;
            } else if (c == '-' && exponent && !exponentMinus) {
                exponentMinus = true;
            } else {
                break;
            }
            source.take(t.mNext.mText);
        }
        return dot || exponent ? TextToken::TT_REAL : TextToken::TT_INTEGER;
    }

    [[gnu::always_inline]] TextToken::token_type readString()
    {
        source.takeWhile(t.mNext.mText, [](uint8_t c) { return c != '"'; });
        // The closing quote, unless the stream ended first.
        source.take(t.mNext.mText);
        return TextToken::TT_STRING;
    }

    bool opensSkippedComment(const TextToken& result) const
    {
        return result.mType == TextToken::TT_SLASH &&
               ((t.mSkipLineComments && t.mNext.mType == TextToken::TT_SLASH) ||
                (t.mSkipBlockComments && t.mNext.mType == TextToken::TT_ASTERISK));
    }

    [[gnu::always_inline]] TextToken getNextToken()
    {
        TextToken result = takeNext();
        fillNextToken();
        while (opensSkippedComment(result)) {
            if (t.mSkipLineComments && t.mNext.mType == TextToken::TT_SLASH) {
                uint8_t c;
                while (source.read(c) && c != '\n' && c != '\r') {
                }
            }
            if (t.mSkipBlockComments && t.mNext.mType == TextToken::TT_ASTERISK) {
                // Token by token, so a quoted "*/" does not close it; only the
                // real end does, not a byte that merely starts no token.
                do {
                    result = takeNext();
                    fillNextToken();
                } while (!(result.mType == TextToken::TT_ASTERISK && t.mNext.mType == TextToken::TT_SLASH) &&
                         !realEnd(result));
            }
            fillNextToken();
            result = takeNext();
            fillNextToken();
        }
        return result;
    }

    void readUntilToken(const TextToken& stop)
    {
        for (;;) {
            const TextToken taken = getNextToken();
            if (taken.mType == stop.mType || taken.mText == stop.mText || taken.mType == TextToken::TT_END)
                return;
        }
    }

    void readUntilEol()
    {
        uint8_t c;
        while (source.read(c)) {
            if (c == '\n') {
                ++t.mLine;
                return;
            }
            if (!isSpace(c) || source.atEnd())
                return;
        }
    }

    void readUntilEnd()
    {
        t.materializeNext();
        t.mNext.mType = TextToken::TT_NONE;
        uint8_t c;
        while (source.read(c))
            t.mNext.mText.push_back(static_cast<char>(c));
    }

    void readUntilNextWhitespace()
    {
        if (t.mPrecededByWhitespace)
            return;
        t.materializeNext();
        t.mNext.mType = TextToken::TT_NONE;
        bool quoted = false;
        uint8_t c;
        while (source.read(c)) {
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && isSpace(c))
                return;
            t.mNext.mText.push_back(static_cast<char>(c));
        }
    }

    bool peekFollowingByte(uint8_t& c) { return source.peek(c); }
};

namespace {

// Runs one operation over the fastest source the stream allows.
template <typename Operation>
auto withReader(TextTokenizer& tokenizer, cFile* file, cFileMem* memory, Operation operation)
{
    if (memory) {
        TokenReader<MemorySource> reader{tokenizer, MemorySource(*memory)};
        struct Finish
        {
            MemorySource& source;
            ~Finish() { source.finish(); }
        } finish{reader.source};
        return operation(reader);
    }
    TokenReader<StreamSource> reader{tokenizer, StreamSource(*file)};
    return operation(reader);
}

} // namespace

TextTokenizer::TextTokenizer(cFile& file) : mFile(&file), mMemory(exactMemoryStream(&file))
{
    withReader(*this, mFile, mMemory, [](auto& reader) { reader.fillNextToken(); });
    mSkipLineComments = mSkipBlockComments = false;
}

TextTokenizer::~TextTokenizer() = default;

void TextTokenizer::materializeNext()
{
    if (!mNextPending)
        return;
    mNext.mText.assign(mPendingText, mPendingLength);
    mNextPending = false;
}

TextToken TextTokenizer::peekAtNextToken() const
{
    return mNextPending ? pendingToken() : mNext;
}

namespace {

[[gnu::noinline]] TextToken nextTokenInFull(TextTokenizer& tokenizer, cFile* file, cFileMem* memory)
{
    return withReader(tokenizer, file, memory, [](auto& reader) { return reader.getNextToken(); });
}

} // namespace

TextToken TextTokenizer::getNextToken()
{
    // Most tokens: in place, a short look-ahead that opens no comment. This
    // path calls nothing, which keeps its register saves and spills few; the
    // rest goes the full way.
    if (mMemory && mNextPending && mNext.mType != TextToken::TT_SLASH) [[likely]] {
        TokenReader<MemorySource> reader{*this, MemorySource(*mMemory)};
        return reader.takeShortNext();
    }
    return nextTokenInFull(*this, mFile, mMemory);
}

bool TextTokenizer::nextTokenIsFollowedByWhitespace()
{
    return withReader(*this, mFile, mMemory, [](auto& reader) {
        uint8_t c;
        return !reader.peekFollowingByte(c) || isSpace(c);
    });
}

bool TextTokenizer::nextTokenIsLast()
{
    return withReader(*this, mFile, mMemory, [](auto& reader) {
        uint8_t c;
        return !reader.peekFollowingByte(c);
    });
}

void TextTokenizer::readUntilToken(const TextToken& stop)
{
    withReader(*this, mFile, mMemory, [&stop](auto& reader) { reader.readUntilToken(stop); });
}

void TextTokenizer::readUntilEol()
{
    withReader(*this, mFile, mMemory, [](auto& reader) { reader.readUntilEol(); });
}

void TextTokenizer::readUntilEnd()
{
    withReader(*this, mFile, mMemory, [](auto& reader) { reader.readUntilEnd(); });
}

void TextTokenizer::readUntilNextWhitespace()
{
    withReader(*this, mFile, mMemory, [](auto& reader) { reader.readUntilNextWhitespace(); });
}

} // namespace Kel
