/*
 * Checks the byte mapping tables and the string functions that take them: wildcard matching,
 * remapping, hashing and comparison, together with the CRC-32 class behind the hash. A table is
 * passed as a plain pointer to 256 bytes, so the same function becomes case-insensitive or
 * path-aware by the table it gets. The table contents are checked one by one first, and the later
 * tests build on them. zlib serves as the independent reference for the CRC values.
 */
#include "crc32.h"
#include "stringTools.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Kel::StringTools;

const uint8_t* identity() { return StringTools::getMapTable(StringTools::MAP_IDENTITY); }
const uint8_t* lowerCase() { return StringTools::getMapTable(StringTools::MAP_LOWERCASE); }
const uint8_t* path() { return StringTools::getMapTable(StringTools::MAP_PATH); }

TEST(StringTools, MapTables)
{
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(identity()[i], i);
        // Besides A to Z only the bytes 0xC4, 0xD6 and 0xDC are lowered, also by 32; other
        // upper-case Latin-1 letters such as 0xC0 map to themselves. The path table adds the
        // change from backslash to slash.
        const int lower = (i >= 'A' && i <= 'Z') ? i + 32 : i == 0xC4 ? 0xE4 : i == 0xD6 ? 0xF6 : i == 0xDC ? 0xFC : i;
        EXPECT_EQ(lowerCase()[i], lower) << i;
        EXPECT_EQ(path()[i], i == '\\' ? '/' : lower) << i;
    }
    // An index without a table of its own falls back to the identity table. The pointers are
    // compared, so it must be the very same table and not an equal copy.
    EXPECT_EQ(StringTools::getMapTable(7), identity());
    EXPECT_EQ(StringTools::getMapTable(StringTools::WC_CASE_INSENSITIVE), lowerCase());
}

TEST(StringTools, WildcardMatching)
{
    // The place of a star decides whether it may be empty. "*error*" fails on "error" because the
    // first star may match nothing but the last needs a character, and "*" alone counts as
    // trailing, so it rejects the empty text. Two null pointers match each other, while null
    // against "a" does not.
    const struct { const char* pattern; const char* text; int table; bool matches; } cases[] = {
        {"*.ogg", "a.ogg", StringTools::MAP_IDENTITY, true},
        {"*.ogg", "a.OGG", StringTools::MAP_IDENTITY, false},
        {"*.ogg", "a.OGG", StringTools::MAP_LOWERCASE, true},
        {"*.ogg", ".ogg", StringTools::MAP_IDENTITY, true},        // a leading star may match nothing
        {"a*", "a", StringTools::MAP_IDENTITY, false},             // a trailing star needs a character
        {"a*", "ab", StringTools::MAP_IDENTITY, true},
        {"*", "", StringTools::MAP_IDENTITY, false},
        {"*", "x", StringTools::MAP_IDENTITY, true},
        {"", "", StringTools::MAP_IDENTITY, true},
        {"", "a", StringTools::MAP_IDENTITY, false},
        {"a", "", StringTools::MAP_IDENTITY, false},
        {nullptr, nullptr, StringTools::MAP_IDENTITY, true},
        {nullptr, "a", StringTools::MAP_IDENTITY, false},
        {"?", "a", StringTools::MAP_IDENTITY, true},
        {"?", "", StringTools::MAP_IDENTITY, false},
        {"a?c", "abc", StringTools::MAP_IDENTITY, true},
        {"a?c", "ac", StringTools::MAP_IDENTITY, false},
        {"a*c", "ac", StringTools::MAP_IDENTITY, true},            // a middle star may match nothing
        {"a*c", "abbbc", StringTools::MAP_IDENTITY, true},
        {"a*c", "abbbd", StringTools::MAP_IDENTITY, false},
        {"*error*", "an error here", StringTools::MAP_IDENTITY, true},
        {"*error*", "error", StringTools::MAP_IDENTITY, false},
        {"*b*", "abc", StringTools::MAP_IDENTITY, true},
        {"a*b*c", "aXbYc", StringTools::MAP_IDENTITY, true},
        {"data/*.wav", "Data\\Sound.WAV", StringTools::MAP_PATH, true},
        {"*\xE4", "X\xC4", StringTools::MAP_LOWERCASE, true},
        {"*x", "*x", StringTools::MAP_IDENTITY, true},             // a star meets a literal star
    };
    // Streaming a null char pointer is undefined, so the message replaces it.
    for (const auto& c : cases)
        EXPECT_EQ(StringTools::wcMatch(c.pattern, c.text, StringTools::getMapTable(c.table)), c.matches)
            << (c.pattern ? c.pattern : "(null)") << " against " << (c.text ? c.text : "(null)");
}

TEST(StringTools, ManyStarsStayFast)
{
    // Without remembering failed positions this takes exponential time.
    const std::string pattern = std::string(40, '*') + "b";
    // No 'b' occurs in the text, so every way of sharing it out among the 40 stars fails. With
    // failures remembered, there are only about 41 times 4000 pairs of positions to try.
    const std::string text(4000, 'a');
    EXPECT_FALSE(StringTools::wcMatch(pattern.c_str(), text.c_str(), identity()));
    // The last star has to give way until the final 'b' lines up; the next line drops that 'b' and
    // must fail.
    EXPECT_TRUE(StringTools::wcMatch("*a*a*a*b", "xaxaxaxb", identity()));
    EXPECT_FALSE(StringTools::wcMatch("*a*a*a*b", "xaxaxax", identity()));
}

TEST(StringTools, WideWildcardMapsOnlyUnitsBelow256)
{
    EXPECT_TRUE(StringTools::wcMatch(u"*.OGG", u"a.ogg", lowerCase()));
    EXPECT_TRUE(StringTools::wcMatch(u"\u0100?", u"\u0100x", lowerCase()));
    // U+0141 and U+0142 are a case pair, but the table has just 256 entries, so larger units are
    // compared as they stand and must not be used as an index.
    EXPECT_FALSE(StringTools::wcMatch(u"\u0141", u"\u0142", lowerCase()));
    EXPECT_TRUE(StringTools::wcMatch(u"*.ogg", u".ogg", identity()));
    EXPECT_FALSE(StringTools::wcMatch(u"a*", u"a", identity()));
}

TEST(StringTools, RemapCopiesOrWorksInPlace)
{
    char out[32];
    StringTools::remap(out, "Data\\A.WAV", path());
    EXPECT_STREQ(out, "data/a.wav");
    // toLower writes into its argument, so this has to be an array and not a pointer to a literal.
    char text[] = "MiXeD\xC4";
    StringTools::toLower(text);
    EXPECT_STREQ(text, "mixed\xE4");
    char16_t wide[] = u"AB\u00C4\u0100";
    StringTools::toLower(wide);
    EXPECT_EQ(std::u16string(wide), u"ab\u00E4\u0100");
    StringTools::remap(out, nullptr, path());   // ignored
    // The cast picks the char overload; a bare nullptr would fit the char16_t one equally well.
    StringTools::toLower(static_cast<char*>(nullptr));
}

TEST(StringTools, HashesThroughThePathTable)
{
    // With no bytes to add, the register keeps its starting value of all ones, and a null string
    // gives the same.
    EXPECT_EQ(StringTools::calcHash(""), 0xFFFFFFFFu);
    EXPECT_EQ(Kel::cCRC32::calcCRC(nullptr), 0xFFFFFFFFu);
    // The table is applied to each byte before hashing, so both spellings of a path share a hash.
    // A path already in lower case with slashes hashes the same with or without the table.
    EXPECT_EQ(StringTools::calcHash("Data\\A.WAV", path()), StringTools::calcHash("data/a.wav"));
    EXPECT_EQ(StringTools::calcHash("Data\\A.WAV", path()), StringTools::calcHash("data/a.wav", path()));
    EXPECT_NE(StringTools::calcHash("Data\\A.WAV"), StringTools::calcHash("data/a.wav"));
}

TEST(StringTools, Compare)
{
    EXPECT_EQ(StringTools::compare("abc", "abc"), 0);
    EXPECT_EQ(StringTools::compare("abc", "abd"), -1);
    EXPECT_EQ(StringTools::compare("\xE4", "a"), 1);             // unsigned order
    // With a table the result is the difference of the mapped bytes cut to eight bits: 228 - 97 =
    // 131 becomes -125. The sign therefore differs from the call without a table just above.
    EXPECT_EQ(StringTools::compare("\xE4", "a", identity()), int8_t(0xE4 - 0x61));
    EXPECT_LT(StringTools::compare("\xE4", "a", identity()), 0);
    EXPECT_EQ(StringTools::compare("ABC", "abc", lowerCase()), 0);
    EXPECT_EQ(StringTools::compare("a\\b", "A/B", path()), 0);
    // The shorter text supplies its terminator, so the difference is 0 - 'c', or -99.
    EXPECT_EQ(StringTools::compare("ab", "abc", identity()), -'c');
}

TEST(StringTools, StrCpyReportsAMissingTerminator)
{
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // The return value counts the terminator: three letters and the NUL make 4. A result of 0
    // means the terminator did not fit.
    EXPECT_EQ(StringTools::strCpy(buffer, 4, "abc"), 4u);
    EXPECT_STREQ(buffer, "abc");
    char small[3] = {'x', 'x', 'x'};
    EXPECT_EQ(StringTools::strCpy(small, 3, "abc"), 0u);
    // The buffer is filled to its last byte without a NUL, so it can only be read with an explicit
    // length.
    EXPECT_EQ(std::string(small, 3), "abc");
    EXPECT_EQ(StringTools::strCpy(small, 0, "abc"), 0u);
}

TEST(cCRC32, EqualsTheInverseOfZlibOnRandomInputs)
{
    std::mt19937 engine(7);
    std::vector<uint8_t> bytes(70000);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(engine());
    // Lengths just around 8 and 64 and odd start offsets exercise the borders of block-wise
    // processing and unaligned data.
    for (size_t length : {0u, 1u, 7u, 8u, 9u, 24u, 63u, 64u, 65u, 1000u, 65536u, 70000u}) {
        for (size_t offset : {0u, 1u, 3u}) {
            // Only the full 70000 bytes with a non-zero offset would run past the buffer.
            if (offset + length > bytes.size())
                continue;
            // zlib inverts the register at the end and this class does not, so the inversion is
            // undone here. Both start from all ones.
            const uint32_t expected = ~uint32_t(crc32(0, bytes.data() + offset, uInt(length)));
            // add accumulates, so each case needs a new object. The calcCRC call below does not
            // disturb the register, and the two pieces still start from the initial value.
            Kel::cCRC32 crc;
            EXPECT_EQ(crc.calcCRC(bytes.data() + offset, length), expected) << length << "+" << offset;
            // Fed in two pieces, the register carries over.
            crc.add(bytes.data() + offset, length / 3);
            EXPECT_EQ(crc.add(bytes.data() + offset + length / 3, length - length / 3), expected);
        }
    }
    const char* name = "sounds/explosion_big.ogg";
    // 24 is the length of the name without its terminator, which is not part of the hash.
    EXPECT_EQ(StringTools::calcHash(name), ~uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name), 24)));
}

TEST(cCRC32, RegisterMembers)
{
    Kel::cCRC32 crc;
    EXPECT_EQ(crc.getCRC(), 0xFFFFFFFFu);
    crc.addString("abc");
    const uint32_t afterAbc = crc.getCRC();
    EXPECT_EQ(afterAbc, Kel::cCRC32::calcCRC("abc"));
    // calcCRC on bytes leaves the object's register alone.
    EXPECT_EQ(crc.calcCRC("xyz", 3), Kel::cCRC32::calcCRC("xyz"));
    EXPECT_EQ(crc.getCRC(), afterAbc);

    // addCrc works on a register owned by the caller, who must start it at all ones to get the
    // same result as the class.
    uint32_t reg = 0xFFFFFFFFu;
    for (char c : std::string("abc"))
        Kel::cCRC32::addCrc(reg, uint8_t(c));
    EXPECT_EQ(reg, afterAbc);

    Kel::cCRC32 other;
    EXPECT_NE(crc, other);
    other = crc;
    EXPECT_EQ(crc, other);
    crc.reset();
    EXPECT_EQ(crc.getCRC(), 0xFFFFFFFFu);
    // These two entries belong to the common reflected CRC-32 table, so a change of polynomial or
    // bit order would show here directly.
    EXPECT_EQ(Kel::cCRC32::CRC32Table[1], 0x77073096u);
    EXPECT_EQ(Kel::cCRC32::CRC32Table[255], 0x2D02EF8Du);
}

} // namespace
