/*
 * Runs text matching, copying, hashing and comparing through 256-byte tables that turn each byte
 * into the form it is compared in. The char and char16_t versions share templates and differ only
 * in the small mapping function passed in, which leaves wide units from 256 up alone. init must
 * run before anything that uses a table: until then the tables hold zeros, so a text would seem to
 * end at its first byte. After that the tables are only read.
 */
#include "stringTools.h"

#include "crc32.h"

#include <cstring>
#include <vector>

namespace Kel {

uint8_t StringTools::msIdentity[256];
uint8_t StringTools::msLowerCase[256];
uint8_t StringTools::msPath[256];

namespace {

template <typename Unit>
uint8_t mapUnit(Unit unit, StringTools::MapTable table)
{
    // The cast keeps the index in 0 to 255. Where char is signed, byte 0xC4 is -60 and would index
    // before the table.
    return table[static_cast<uint8_t>(unit)];
}

// Units at or above 256 pass unmapped; the result stays wide.
inline char16_t mapUnit16(char16_t unit, StringTools::MapTable table)
{
    return unit < 256 ? table[unit] : unit;
}

// After a star, the rest of the pattern is tried at every remaining text
// position. A pattern suffix that failed at every position from some index on
// fails there for good, so with two or more stars that index is remembered:
// without it each further star multiplies the work.
template <typename Unit, typename Map>
class WildcardMatcher
{
public:
    WildcardMatcher(const Unit* pattern, const Unit* text, Map map) : mPattern(pattern), mText(text), mMap(map)
    {
        size_t stars = 0, patternLength = 0;
        for (const Unit* p = pattern; *p; ++p, ++patternLength)
            stars += *p == Unit('*');
        while (text[mTextLength])
            ++mTextLength;
        // A single star tries each text position only once, so the table is made from two stars
        // on. Starting at mTextLength means no failure is known yet.
        if (stars >= 2)
            mFailsFrom.assign(patternLength + 1, mTextLength);
    }

    // Walks both texts while the mapped units agree or the pattern has '?', then handles a star by
    // calling itself for the rest of the pattern. Both pointers must point into the texts given to
    // the constructor, because indexes are taken from them.
    bool match(const Unit* pattern, const Unit* text)
    {
        Unit p = mMap(*pattern), t = mMap(*text);
        while (p != 0 && t != 0) {
            if (p != t && p != Unit('?'))
                break;
            p = mMap(*++pattern);
            t = mMap(*++text);
        }
        // One side has ended, and only both ending together is a match. This comes before the star
        // test, so a star left over at the end of the text fails.
        if (p == 0 || t == 0)
            return p == 0 && t == 0;
        if (p != Unit('*'))
            return false;
        // A star that ends the pattern accepts whatever text is left, with no search.
        ++pattern;
        if (*pattern == 0)
            return true;
        const size_t rest = size_t(pattern - mPattern);
        const size_t first = size_t(text - mText);
        // Positions from stop on are known to fail. With pattern "*a*b" and text "xaax", the 'a'
        // at index 1 leads to "b" failing from index 2, so mFailsFrom[3] becomes 2. The 'a' at
        // index 2 then starts its search at 3, beyond that stop, and fails at once.
        const size_t stop = mFailsFrom.empty() ? mTextLength : mFailsFrom[rest];
        for (size_t at = first; at < stop; ++at)
            if (match(pattern, mText + at))
                return true;
        // Reached only when no position from first on matched, so the bound may move down to
        // first. It never moves up.
        if (!mFailsFrom.empty() && first < mFailsFrom[rest])
            mFailsFrom[rest] = first;
        return false;
    }

private:
    const Unit* mPattern;
    const Unit* mText;
    Map mMap;
    size_t mTextLength = 0;
    std::vector<size_t> mFailsFrom;   // per pattern index: every text index from here fails
};

template <typename Unit, typename Map>
bool wildcardMatch(const Unit* pattern, const Unit* text, Map map)
{
    return WildcardMatcher<Unit, Map>(pattern, text, map).match(pattern, text);
}

template <typename Unit, typename Map>
void remapText(Unit* destination, const Unit* source, Map map)
{
    if (!source || !destination)
        return;
    if (destination == source) {
        for (Unit* p = destination;; ++p) {
            const Unit mapped = map(*p);
            // Writing only units that change leaves an already mapped text untouched.
            if (mapped != *p)
                *p = mapped;
            if (mapped == 0)
                return;
        }
    }
    for (;; ++source, ++destination) {
        *destination = map(*source);
        // Tested after the write, so the terminator is copied too. The destination needs room for
        // the whole source and its terminator.
        if (*source == 0)
            return;
    }
}

} // namespace

void StringTools::init()
{
    for (int i = 0; i < 256; ++i) {
        msIdentity[i] = static_cast<uint8_t>(i);
        msLowerCase[i] = static_cast<uint8_t>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
    }
    // Outside A to Z only these three bytes change, each to the value 0x20 higher.
    msLowerCase[0xC4] = 0xE4;
    msLowerCase[0xD6] = 0xF6;
    msLowerCase[0xDC] = 0xFC;
    // Has to follow the lines above, so that paths fold letters the same way before the backslash
    // is turned into '/'.
    std::memcpy(msPath, msLowerCase, sizeof msPath);
    msPath[static_cast<uint8_t>('\\')] = '/';
}

void StringTools::deinit()
{
}

StringTools::MapTable StringTools::getMapTable(int type)
{
    switch (type) {
    case MAP_LOWERCASE: return msLowerCase;
    case MAP_PATH: return msPath;
    default: return msIdentity;
    }
}

bool StringTools::wcMatch(const char* pattern, const char* text, MapTable table)
{
    return wildcardMatch(pattern ? pattern : "", text ? text : "",
                         [table](char c) { return static_cast<char>(mapUnit(c, table)); });
}

bool StringTools::wcMatch(const char16_t* pattern, const char16_t* text, MapTable table)
{
    return wildcardMatch(pattern ? pattern : u"", text ? text : u"",
                         [table](char16_t c) { return mapUnit16(c, table); });
}

void StringTools::remap(char* destination, const char* source, MapTable table)
{
    remapText(destination, source, [table](char c) { return static_cast<char>(mapUnit(c, table)); });
}

void StringTools::remap(char16_t* destination, const char16_t* source, MapTable table)
{
    remapText(destination, source, [table](char16_t c) { return mapUnit16(c, table); });
}

void StringTools::toLower(char* text)
{
    remap(text, text, msLowerCase);
}

void StringTools::toLower(char16_t* text)
{
    remap(text, text, msLowerCase);
}

uint32_t StringTools::calcHash(const char* text)
{
    return cCRC32::update(0xFFFFFFFFu, text, std::strlen(text));
}

uint32_t StringTools::calcHash(const char* text, MapTable table)
{
    uint32_t reg = 0xFFFFFFFFu;
    // An empty text skips the loop and gives the start value 0xFFFFFFFF.
    for (uint8_t mapped; (mapped = mapUnit(*text, table)) != 0; ++text)
        cCRC32::addCrc(reg, mapped);
    return reg;
}

int StringTools::compare(const char* a, const char* b)
{
    const int r = std::strcmp(a, b);
    // strcmp promises only a sign, so the result is reduced to -1, 0 or 1.
    return (r > 0) - (r < 0);
}

int StringTools::compare(const char* a, const char* b, MapTable table)
{
    for (;; ++a, ++b) {
        const uint8_t ma = mapUnit(*a, table), mb = mapUnit(*b, table);
        // The difference wraps to 8 bits but is never 0 for unequal bytes. Its sign is no
        // ordering: 0x61 against 0xE4 gives 125, although 0x61 is the smaller.
        if (ma != mb)
            return static_cast<int8_t>(static_cast<uint8_t>(ma - mb));
        if (ma == 0)
            return 0;
    }
}

// With size 4, "abc" returns 4, while "abcd" fills all four bytes and returns 0. A size of 0
// writes nothing.
unsigned StringTools::strCpy(char* destination, size_t size, const char* source)
{
    for (size_t i = 0; i < size; ++i) {
        destination[i] = source[i];
        if (source[i] == 0)
            return static_cast<unsigned>(i + 1);
    }
    return 0;
}

} // namespace Kel
