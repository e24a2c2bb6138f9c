/*
 * Gives the narrow and the UTF-16 string their conversions, trimming, splitting, replacing,
 * matching and formatting. Templates at the top do the work common to both classes, so a change
 * there reaches both. The two kinds of conversion differ: toString goes through the Windows-1252
 * table, while the wide sprintf goes through UTF-8 on the way in and out.
 */
#include "kelString.h"

#include "stringTools.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Kel {

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the five unassigned ones map to the C1
// control of the same value, so narrow to wide never fails.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Outside 0x80 to 0x9F a byte equals its code point; inside, the table decides, so 0x80 becomes
// U+20AC.
char16_t ansiToWide(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kCp1252High[byte - 0x80] : char16_t(byte);
}

// 0 when the unit has no byte in the code page.
unsigned char wideToAnsi(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF))
        return static_cast<unsigned char>(unit);
    // The table is searched backwards from value to byte: U+20AC is found at index 0 and gives
    // 0x80.
    for (unsigned i = 0; i < 32; ++i)
        if (kCp1252High[i] == unit)
            return static_cast<unsigned char>(0x80 + i);
    return 0;
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A line feed is not a blank here, so trimming stops at one.
template <class C>
bool isBlank(C c)
{
    return c == C(' ') || c == C('\t') || c == C('\r');
}

// Folds A to Z only; accented letters stay as they are, whatever the locale.
template <class C>
C asciiLower(C c)
{
    return c >= C('A') && c <= C('Z') ? C(c + 32) : c;
}

template <class C>
C asciiUpper(C c)
{
    return c >= C('a') && c <= C('z') ? C(c - 32) : c;
}

// Returns how many characters went from both ends together: two blanks before and one after a word
// give 3.
template <class S>
int trimText(S& text, bool left, bool right)
{
    const size_t length = text.size();
    size_t l = 0;
    size_t r = 0;
    if (left)
        while (l < length && isBlank(text[l]))
            ++l;
    // If the left scan has consumed the whole text, the right scan must not run, or it would count
    // the same blanks twice.
    if (right && l < length && length != 1)
        for (size_t i = length - 1; i >= 1 && isBlank(text[i]); --i)
            ++r;
    // The tail goes first, while length - r is still a valid index; erasing the front would shift
    // it.
    text.erase(length - r);
    text.erase(0, l);
    return static_cast<int>(l + r);
}

// Splits at any character of delimiters; maxSplits 0 means no limit. With a limit the last field
// keeps the rest undivided: "a,b,c" at "," with 1 gives "a" and "b,c". An empty text gives one
// empty field, a text of delimiters alone gives none.
template <class S, class Out>
unsigned splitText(const S& text, Out& out, const S& delimiters, unsigned maxSplits)
{
    out.clear();
    size_t start = 0;
    unsigned count = 0;
    size_t pos;
    do {
        pos = text.find_first_of(delimiters, start);
        if (pos == start) {
            start = pos + 1;
        } else if (pos == S::npos || (maxSplits != 0 && count == maxSplits)) {
            out.emplace_back(text.substr(start));
            break;
        } else {
            out.emplace_back(text.substr(start, pos - start));
            start = pos + 1;
        }
        // Skips a whole run of delimiters, so "a,,b" gives two fields and no empty one between
        // them.
        start = text.find_first_not_of(delimiters, start);
        ++count;
        // Only delimiters were left: there is no further field, empty or not.
        if (start == S::npos)
            break;
    } while (pos != S::npos);
    return static_cast<unsigned>(out.size());
}

template <class S>
void replaceAllIn(S& text, const S& what, const S& with)
{
    // An empty search text is found at every position, so the loop below would not end.
    if (what.empty())
        return;
    // The search resumes behind the inserted text, so a replacement that contains the search text
    // is not expanded again: replacing "a" by "aa" in "aba" gives "aabaa".
    for (size_t pos = text.find(what); pos != S::npos; pos = text.find(what, pos + with.size()))
        text.replace(pos, what.size(), with);
}

// Builds the placeholder for item n, such as "%12". The buffer holds the percent sign and the 11
// characters of the longest int.
template <class S>
S wildcardToken(int n)
{
    char digits[16];
    digits[0] = '%';
    const auto end = std::to_chars(digits + 1, digits + sizeof digits, n).ptr;
    return S(digits, end);
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
void appendUtf8(String& out, const char16_t* text)
{
    for (; *text; ++text) {
        char32_t c = *text;
        // Looking one unit ahead stays inside the text: the current unit is not the terminator,
        // and the terminator is no low surrogate.
        if (isHighSurrogate(*text) && isLowSurrogate(text[1])) {
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600,
            // written below as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
            ++text;
        } else if (isHighSurrogate(*text) || isLowSurrogate(*text)) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
}

// UTF-8 to UTF-16; every byte of a malformed sequence becomes U+FFFD.
void assignUtf16(WString& out, const char* text, size_t length)
{
    out.clear();
    // Enough for the result, since no sequence yields more units than it has bytes: four bytes
    // become two units.
    out.reserve(length);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    while (p < end) {
        const unsigned char lead = *p;
        // The number of continuation bytes, with 4 marking a byte that cannot lead. C0 and C1 are
        // among those because they could start only overlong forms.
        unsigned extra = lead < 0x80 ? 0 : lead >= 0xC2 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2
                                                                      : lead >= 0xF0 && lead < 0xF5 ? 3
                                                                                                    : 4;
        char32_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        // The length test comes before p[i] is read: a lead that needs two more bytes is refused
        // when only one follows.
        bool valid = extra < 4 && size_t(end - p) > extra;
        for (unsigned i = 1; valid && i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                valid = false;
            else
                c = (c << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF.
        if (valid && ((extra == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
                      (extra == 3 && (c < 0x10000 || c > 0x10FFFF))))
            valid = false;
        if (!valid) {
            out.push_back(u'\xFFFD');
            // Moves on by one byte, so that a valid character straight after a broken sequence is
            // still read. A cut-off E2 82 at the end gives two replacement characters.
            ++p;
            continue;
        }
        p += extra + 1;
        if (c >= 0x10000) {
            // What is left after the subtraction fits in 20 bits, ten for each surrogate: 0x1F600
            // leaves 0xF600, hence D83D and DE00.
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
}

// Formats into a stack buffer first; only a longer result costs a second pass,
// into a buffer of its own: an argument may be the target's own text, which
// resizing the target would free before the second pass reads it.
template <class Target>
void formatInto(Target& target, const char* format, va_list args)
{
    char buffer[4096];
    va_list again;
    // The first pass uses up args, so a second pass needs a copy of its own, made beforehand.
    va_copy(again, args);
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (length < 0) {
        // A formatting error leaves the target empty rather than with its old text.
        target.clear();
    } else if (size_t(length) < sizeof buffer) {
        target.assign(buffer, size_t(length));
    } else {
        Target longer;
        longer.resize(size_t(length));
        // The extra 1 is room for the terminator, which lands on the string's own. Results of 4096
        // characters or more come here, as the buffer also has to hold a terminator.
        std::vsnprintf(longer.data(), size_t(length) + 1, format, again);
        target.swap(longer);
    }
    va_end(again);
}

} // namespace

// --- String -------------------------------------------------------------------

String::String(bool value) : StringBase(1, value ? '1' : '0') {}

String::String(int value)
{
    char digits[16];
    assign(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

String::String(unsigned int value)
{
    char digits[16];
    assign(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

String::String(float value)
{
    // An output stream writes a float as printf's %g of the double, in the
    // classic locale; to_chars gives the same bytes without the locale.
    char digits[48];
    assign(digits, std::to_chars(digits, digits + sizeof digits, double(value), std::chars_format::general, 6).ptr);
}

String& String::appendValue(int value)
{
    append(String(value));
    return *this;
}

String& String::appendValue(unsigned int value)
{
    append(String(value));
    return *this;
}

String& String::appendValue(float value)
{
    append(String(value));
    return *this;
}

// Appends the character itself, not its number, unlike the integer overloads.
String& String::appendValue(char value)
{
    push_back(value);
    return *this;
}

String& String::appendValue(const char* text)
{
    append(text);
    return *this;
}

int String::trim(bool left, bool right)
{
    return trimText(*this, left, right);
}

bool String::match(const String& pattern, bool ignoreCase) const
{
    return match(pattern.c_str(), ignoreCase);
}

// The map table chosen here decides whether case counts; the walk over the pattern is the same for
// both.
bool String::match(const char* pattern, bool ignoreCase) const
{
    return StringTools::wcMatch(pattern, c_str(),
                                StringTools::getMapTable(ignoreCase ? StringTools::MAP_LOWERCASE
                                                                    : StringTools::MAP_IDENTITY));
}

// Scores likeness from 0 to 1 by walking both texts together. With n the longer length, an equal
// pair adds 1/n and a pair that differs only in case 0.9/n: "Ab" against "ab" gives 0.45 + 0.5 =
// 0.95. Skipped characters add nothing, so "abc" against "axc" gives about 0.67.
float String::match(const String& a, const String& b)
{
    const size_t lengthA = a.size();
    const size_t lengthB = b.size();
    if (lengthA == 0 || lengthB == 0)
        return 0.0f;
    const float n = float(lengthA > lengthB ? lengthA : lengthB);
    const auto folded = [](char c) { return asciiLower(c); };
    float score = 0.0f;
    size_t i = 0;
    size_t j = 0;
    while (i < lengthA && j < lengthB) {
        if (a[i] == b[j]) {
            score += 1.0f / n;
            ++i;
            ++j;
            continue;
        }
        if (folded(a[i]) == folded(b[j])) {
            score += 0.9f / n;
            ++i;
            ++j;
            continue;
        }
        // The nearest pair of case-blind equal characters ahead, by the sum of
        // both skips, the smaller skip in a on a tie.
        const size_t restA = lengthA - i;
        const size_t restB = lengthB - j;
        bool found = false;
        // The largest useful distance is the last character of both rests, restA - 1 + restB - 1,
        // which the bound just includes.
        for (size_t distance = 1; !found && distance < restA + restB - 1; ++distance) {
            // Starts skipA high enough to keep skipB below restB, so b is not read past its end:
            // with restB 2 and distance 2, skipA starts at 1.
            const size_t firstSkipA = distance >= restB ? distance - restB + 1 : 0;
            for (size_t skipA = firstSkipA; skipA <= distance && skipA < restA; ++skipA) {
                const size_t skipB = distance - skipA;
                if (folded(a[i + skipA]) == folded(b[j + skipB])) {
                    // Only moves to the pair; the next round of the outer loop scores it as equal
                    // or case-blind equal.
                    i += skipA;
                    j += skipB;
                    found = true;
                    break;
                }
            }
        }
        if (!found)
            break;
    }
    // Sums of 1/n can fall just short of 1 through rounding, so near-full scores become exactly 1
    // and callers can compare with it.
    if (score > 0.99f)
        return 1.0f;
    if (score < 0.01f)
        return 0.0f;
    return score;
}

unsigned String::split(StringVector& out, const String& delimiters, unsigned maxSplits) const
{
    return splitText<StringBase>(*this, out, delimiters, maxSplits);
}

void String::sprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    formatInto(*this, format, args);
    va_end(args);
}

String& String::toLowerCase()
{
    StringTools::remap(data(), data(), StringTools::getMapTable(StringTools::MAP_LOWERCASE));
    return *this;
}

String& String::toUpperCase()
{
    for (char& c : *this)
        c = asciiUpper(c);
    return *this;
}

void String::toString(const WString& w)
{
    clear();
    // Stops at the first zero unit, so a 0 from wideToAnsi below can only mean that the unit has
    // no byte.
    for (const char16_t* unit = w.c_str(); *unit; ++unit) {
        // A pair of surrogates is one character and gets one '?'.
        if (isHighSurrogate(unit[0]) && isLowSurrogate(unit[1])) {
            push_back('?');
            ++unit;
            continue;
        }
        const unsigned char byte = wideToAnsi(*unit);
        push_back(byte ? char(byte) : '?');
    }
}

void String::replaceAll(const String& what, const String& with)
{
    replaceAllIn<StringBase>(*this, what, with);
}

void String::replaceWildcard(const String& with, int n)
{
    replaceAllIn<StringBase>(*this, wildcardToken<StringBase>(n), with);
}

void String::replaceWildcard(const StringVector& items)
{
    // Counts down so that "%12" is replaced before "%1", which would otherwise match its first two
    // characters.
    for (size_t i = items.size(); i >= 1; --i)
        replaceWildcard(items[i - 1], int(i));
}

// --- WString ------------------------------------------------------------------

int WString::trim(bool left, bool right)
{
    return trimText(*this, left, right);
}

// The flag has the opposite sense of the one in String::match: true here means that case counts.
bool WString::match(const WString& pattern, bool caseSensitive) const
{
    // Works on copies, because folding and the filling in of '?' rewrite both texts.
    WString text(*this);
    WString wild(pattern);
    if (!caseSensitive) {
        text.toLowerCase();
        wild.toLowerCase();
    }
    for (size_t q = wild.find(u'?'); q != npos; q = wild.find(u'?', q + 1)) {
        if (q >= text.size())
            break;
        wild[q] = text[q];
    }

    const size_t patternLength = wild.size();
    const size_t textLength = text.size();
    size_t p = 0;
    size_t t = 0;
    size_t star = npos;
    // On a mismatch the pattern goes back to the last star, but the text position does not. "a*bc"
    // against "abxbc" tries the first b, fails at x, returns to the star and finds the second b,
    // then c.
    while (t < textLength) {
        if (p < patternLength && wild[p] == u'*') {
            star = p++;
            if (p == patternLength)
                return true;
            // Jumps to the next place where the character after the star occurs; reaching the end
            // ends the outer loop too.
            while (t < textLength && text[t] != wild[p])
                ++t;
        } else if (p < patternLength && wild[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != npos) {
            // Each return to the star starts from further on in the text, so
            // the walk always ends.
            p = star;
            star = npos;
        } else {
            return false;
        }
    }
    // The text is used up here, so pattern characters still left over mean no match.
    return p == patternLength;
}

float WString::match(const String& a, const String& b)
{
    return String::match(a, b);
}

unsigned WString::split(WStringVector& out, const WString& delimiters, unsigned maxSplits) const
{
    return splitText<WStringBase>(*this, out, delimiters, maxSplits);
}

// Formats in UTF-8 with the narrow routine and converts the result back. A %s argument must
// therefore be a narrow UTF-8 string, not a char16_t one.
void WString::sprintf(const char16_t* format, ...)
{
    String narrowFormat;
    appendUtf8(narrowFormat, format);
    String narrow;
    va_list args;
    va_start(args, format);
    formatInto(narrow, narrowFormat.c_str(), args);
    va_end(args);
    assignUtf16(*this, narrow.data(), narrow.size());
}

WString& WString::toLowerCase()
{
    for (char16_t& c : *this)
        c = asciiLower(c);
    return *this;
}

WString& WString::toUpperCase()
{
    for (char16_t& c : *this)
        c = asciiUpper(c);
    return *this;
}

void WString::toString(const String& s)
{
    const char* text = s.c_str();
    const size_t length = std::strlen(text);
    // One byte becomes exactly one unit, so the size is known beforehand; text behind an embedded
    // zero byte is dropped.
    resize(length);
    for (size_t i = 0; i < length; ++i)
        (*this)[i] = ansiToWide(static_cast<unsigned char>(text[i]));
}

void WString::replaceAll(const WString& what, const WString& with)
{
    replaceAllIn<WStringBase>(*this, what, with);
}

void WString::replaceWildcard(const WString& with, int n)
{
    replaceAllIn<WStringBase>(*this, wildcardToken<WStringBase>(n), with);
}

void WString::replaceWildcard(const WStringVector& items)
{
    for (size_t i = 1; i <= items.size(); ++i)
        replaceWildcard(items[i - 1], int(i));
}

} // namespace Kel
