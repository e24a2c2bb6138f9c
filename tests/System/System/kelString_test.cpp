/*
 * Exercises the narrow String and the wide WString, mostly with tables of inputs and expected
 * results. Where both classes offer an operation, the same row is often run through each: the wide
 * input is made from the narrow one with toString, and the wide result is brought back with
 * narrow() for comparison. Those shared rows therefore also depend on the conversion, which has
 * its own tests further down. The last test compares memory counters before, during and after the
 * life of some strings.
 */
#include "kelString.h"

#include "MemMgr.h"
#include "startup.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Kel::String;
using Kel::StringVector;
using Kel::WString;
using Kel::WStringVector;

// Units from 0x80 upwards become '#', so an unexpected character shows up as a mismatch instead of
// vanishing from the result.
std::string narrow(const WString& w)
{
    std::string out;
    for (char16_t c : w)
        out += c < 0x80 ? char(c) : '#';
    return out;
}

TEST(String, Constructors)
{
    // Floats are expected with six significant digits at most and no trailing zeros: 3.14159265
    // gives 3.14159, and 1.0e7 switches to 1e+07. Both char types give the character itself, not
    // its number. The smallest int is written as a subtraction because 2147483648 does not fit an
    // int, and the plain literal would have a wider type. The std::string row passes five
    // characters and keeps the two before the NUL.
    const struct { const char* name; String value; const char* expected; } cases[] = {
        {"empty", String(), ""},
        {"bool true", String(true), "1"},
        {"bool false", String(false), "0"},
        {"int", String(-7), "-7"},
        {"int min", String(-2147483647 - 1), "-2147483648"},
        {"unsigned", String(4294967295u), "4294967295"},
        {"float half", String(0.5f), "0.5"},
        {"float 1.5", String(1.5f), "1.5"},
        {"float 0.1", String(0.1f), "0.1"},
        {"float 100000", String(100000.0f), "100000"},
        {"float 1e7", String(1.0e7f), "1e+07"},
        {"float small", String(0.0001f), "0.0001"},
        {"float smaller", String(0.00001f), "1e-05"},
        {"float pi", String(3.14159265f), "3.14159"},
        {"float negative zero", String(-0.0f), "-0"},
        {"char", String('A'), "A"},
        {"unsigned char", String((unsigned char)0xE4), "\xE4"},
        {"std string cut at NUL", String(std::string("ab\0cd", 5)), "ab"},
        {"text", String("hello"), "hello"},
        {"text and count", String("hello", 3), "hel"},
        {"substring", String(String("hello"), 1, 3), "ell"},
        {"substring to end", String(String("hello"), 2), "llo"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(c.value.c_str(), c.expected) << c.name;
    // A start equal to the length is still allowed and leaves nothing to copy; one past it throws.
    // For "abc" that puts the border between 3 and 4.
    EXPECT_THROW(String(String("abc"), 4, 1), std::out_of_range);
    EXPECT_NO_THROW(String(String("abc"), 3, 1));
}

TEST(String, AppendValue)
{
    String s("t=");
    // Each call returns the string, so calls of different argument types can be chained; no
    // separator is added, hence the explicit blanks.
    s.appendValue(1.5f).appendValue(' ').appendValue(-7).appendValue(' ').appendValue(4000000000u);
    s.appendValue(" s").appendValue(0.1f);
    EXPECT_EQ(s, "t=1.5 -7 4000000000 s0.1");
}

TEST(String, ConversionOperatorAndComparison)
{
    String s("abc");
    const char* text = s;
    EXPECT_STREQ(text, "abc");
    EXPECT_TRUE(s == "abc");
    EXPECT_TRUE(s == String("abc"));
    EXPECT_EQ(s[1u], 'b');
    String joined = s + "def";
    EXPECT_EQ(joined, "abcdef");
}

TEST(String, Trim)
{
    // Blank, tab and carriage return are trimmed, but a line feed is not, and it also shields what
    // lies behind it. The right side never removes index 0: three blanks trimmed from the right
    // leave one and report 2, while trimming from the left takes all three. In the first row two
    // characters go on the left and three on the right, which makes 5.
    const struct { const char* name; const char* text; bool left, right; const char* expected; int removed; } cases[] = {
        {"both ends", "  a b \t\r", true, true, "a b", 5},
        {"right of blanks", "   ", false, true, " ", 2},
        {"left of blanks", "   ", true, false, "", 3},
        {"both of blanks", "   ", true, true, "", 3},
        {"line feed kept", "\na ", true, true, "\na", 1},
        {"single blank right", " ", false, true, " ", 0},
        {"single blank left", " ", true, false, "", 1},
        {"empty", "", true, true, "", 0},
        {"nothing to do", "ab", true, true, "ab", 0},
        {"neither end", " a ", false, false, " a ", 0},
        {"index 0 never from the right", " a", false, true, " a", 0},
        {"two blanks right", "  ", false, true, " ", 1},
    };
    for (const auto& c : cases) {
        String s(c.text);
        EXPECT_EQ(s.trim(c.left, c.right), c.removed) << c.name;
        EXPECT_EQ(s, c.expected) << c.name;
        WString w;
        w.toString(String(c.text));
        EXPECT_EQ(w.trim(c.left, c.right), c.removed) << c.name;
        EXPECT_EQ(narrow(w), c.expected) << c.name;
    }
}

TEST(String, Split)
{
    // The limit counts splits, not fields, and 0 means no limit: "a b c d" with 2 gives a, b and
    // the untouched rest "c d". Runs of delimiters produce no empty fields, yet an empty text
    // produces one empty field. A skipped leading delimiter uses up a split, so ",a,b" with limit
    // 1 returns "a,b" whole.
    const struct { const char* name; const char* text; const char* delimiters; unsigned limit; std::vector<std::string> fields; } cases[] = {
        {"runs and ends", "a,,b,", ",", 0, {"a", "b"}},
        {"empty text", "", ",", 0, {""}},
        {"only delimiters", ",,,", ",", 0, {}},
        {"one delimiter", ",", ",", 0, {}},
        {"limit one", "k v w", " ", 1, {"k", "v w"}},
        {"leading skip counts", ",a,b", ",", 1, {"a,b"}},
        {"no delimiter", "abc", ",", 0, {"abc"}},
        {"limit two", "a b c d", " ", 2, {"a", "b", "c d"}},
        {"several delimiters", "1  2\t3\n", "\t\n ", 0, {"1", "2", "3"}},
        {"rest keeps its blanks", "a b ", " ", 1, {"a", "b "}},
        {"leading run", "  x", " ", 0, {"x"}},
    };
    for (const auto& c : cases) {
        StringVector out;
        // split has to empty the list first; a leftover entry would make the size check fail.
        out.push_back("stale");
        EXPECT_EQ(String(c.text).split(out, c.delimiters, c.limit), c.fields.size()) << c.name;
        // Stops the test on a wrong size, because the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(out.size(), c.fields.size()) << c.name;
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i], c.fields[i].c_str()) << c.name << " field " << i;

        WString text, delimiters;
        text.toString(String(c.text));
        delimiters.toString(String(c.delimiters));
        WStringVector wide;
        EXPECT_EQ(text.split(wide, delimiters, c.limit), c.fields.size()) << c.name;
        ASSERT_EQ(wide.size(), c.fields.size()) << c.name;
        for (size_t i = 0; i < wide.size(); ++i)
            EXPECT_EQ(narrow(wide[i]), c.fields[i]) << c.name << " field " << i;
    }
}

TEST(String, Similarity)
{
    // The score is the number of matching characters divided by the longer length: "ab" against
    // "abcd" is 2 / 4. Texts that differ only in case score a flat 0.9, and an empty side scores
    // 0.
    const struct { const char* name; const char* a; const char* b; float score; } cases[] = {
        {"equal", "hello", "hello", 1.0f},
        {"case-blind", "abc", "ABC", 0.9f},
        {"last differs", "abc", "abd", 2.0f / 3.0f},
        {"empty left", "", "abc", 0.0f},
        {"empty right", "abc", "", 0.0f},
        {"nothing in common", "abc", "xyz", 0.0f},
        // a b, then c/x mismatch resynchronises to c/c: 3 of 4.
        {"skip in b", "abc", "abxc", 0.75f},
        {"skip in a", "abxc", "abc", 0.75f},
        {"prefix", "ab", "abcd", 0.5f},
        // Mismatch at 0; nearest pair is (0, 1) 'a'/'a'... then b/b.
        {"shifted", "ab", "xab", 2.0f / 3.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(String::match(String(c.a), String(c.b)), c.score) << c.name;
        // The wide class's function takes narrow strings as well and must give the same scores.
        EXPECT_FLOAT_EQ(WString::match(String(c.a), String(c.b)), c.score) << c.name;
    }
}

TEST(String, SimilarityTieTakesSmallerSkipInFirst)
{
    // After x/y, both (1, 2) and (2, 1) are at distance 2 with equal
    // characters; the one with the smaller index in a is taken. Taking
    // (1, 2) gives "ab" against "ab" from there: 2/4 + ... ; the test pins
    // that the walk from (1, 2) is the one scored.
    // a = "xabq", b = "yqab": pairs at distance 1: (1,1) a/q no, (0,2) x/a no;
    // distance 2: (0,3)? x/b no, (1,2) a/a yes -> then a/a, b/b: 2/4.
    EXPECT_FLOAT_EQ(String::match(String("xabq"), String("yqab")), 0.5f);
}

TEST(String, WildcardMatch)
{
    // The pattern has to cover the whole text. Folding case goes beyond ASCII here: byte C4
    // matches E4 when case is ignored. An empty pattern does not match a text that has characters.
    const struct { const char* name; const char* text; const char* pattern; bool ignoreCase; bool matches; } cases[] = {
        {"case-blind star", "abc", "A*", true, true},
        {"exact case star", "abc", "A*", false, false},
        {"exact", "abc", "a?c", false, true},
        {"diaeresis folded", "\xC4x", "\xE4?", true, true},
        {"empty pattern", "abc", "", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(String(c.text).match(c.pattern, c.ignoreCase), c.matches) << c.name;
        EXPECT_EQ(String(c.text).match(String(c.pattern), c.ignoreCase), c.matches) << c.name;
    }
    // A null pattern behaves like an empty one: it matches the empty text and nothing longer. The
    // cast gives the argument the type const char*.
    EXPECT_TRUE(String("").match(static_cast<const char*>(nullptr), true));
    EXPECT_FALSE(String("a").match(static_cast<const char*>(nullptr), true));
}

TEST(WString, WildcardMatch)
{
    // The flag has the opposite sense of the narrow version: true means that case counts. A star
    // at the end needs at least one unit to consume, so "a*" matches "ab" but not "a". A '?' is
    // first replaced by the text's unit at the same index: for "abc", "a*?c" turns into "a*cc" and
    // fails. For "abcabd", "*abd" must go back to the star after "ab" has matched and 'c' has not.
    const struct { const char* name; const char16_t* text; const char16_t* pattern; bool caseSensitive; bool matches; } cases[] = {
        {"case-blind star", u"abc", u"A*", false, true},
        {"exact case star", u"abc", u"A*", true, false},
        {"lone star on empty text", u"", u"*", false, false},
        {"trailing star on shorter text", u"a", u"a*", false, false},
        {"trailing star on rest", u"ab", u"a*", false, true},
        {"empty both", u"", u"", false, true},
        {"star then literal", u"xaab", u"*ab", false, true},
        {"star and suffix", u"file.ogg", u"*.ogg", true, true},
        {"wrong suffix", u"file.wav", u"*.ogg", true, false},
        {"question copies text unit", u"abc", u"???", true, true},
        {"question beyond text stays", u"ab", u"???", true, false},
        // The '?' takes the text's unit at its own index (c), not the one the
        // star would leave for it (b).
        {"question index is positional", u"abc", u"a*?c", true, false},
        {"question copied star", u"*bc", u"?bc", true, true},
        {"text longer than pattern", u"abc", u"ab", true, false},
        {"pattern longer than text", u"ab", u"abc", true, false},
        {"middle star", u"a123b", u"a*b", true, true},
        {"one star remembered", u"abcabd", u"*abd", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WString(c.text).match(WString(c.pattern), c.caseSensitive), c.matches) << c.name;
}

TEST(String, Sprintf)
{
    String s("old");
    // The result replaces the old content; nothing of "old" may remain.
    s.sprintf("%d-%s-%.2f", 42, "x", 1.5);
    EXPECT_EQ(s, "42-x-1.50");

    const std::string big(10000, 'q');
    s.sprintf("<%s>", big.c_str());
    EXPECT_EQ(s.size(), big.size() + 2);
    EXPECT_EQ(s, ("<" + big + ">").c_str());

    // With its terminator this text fills exactly 4096 bytes, and the second call is one character
    // longer. Checking the last character as well as the size shows that the end was not cut off
    // there.
    const std::string edge(4095, 'e');
    s.sprintf("%s", edge.c_str());
    EXPECT_EQ(s.size(), 4095u);
    s.sprintf("%s!", edge.c_str());
    EXPECT_EQ(s.size(), 4096u);
    EXPECT_EQ(s.back(), '!');

    // The string's own text as an argument of a result too long for the
    // first pass: the second pass must still read the text as it was.
    String self(std::string(3000, 's'));
    self.sprintf("%s|%s", self.c_str(), self.c_str());
    EXPECT_EQ(self, (std::string(3000, 's') + "|" + std::string(3000, 's')).c_str());

    WString w(u"old");
    // In a wide format, %s takes narrow text and reads it as UTF-8: the bytes C3 B6 become the
    // single unit U+00F6.
    w.sprintf(u"%d \u00E4 %s", 7, "\xC3\xB6");
    EXPECT_EQ(w, WString(u"7 \u00E4 \u00F6"));
    w.sprintf(u"%s", big.c_str());
    EXPECT_EQ(w.size(), big.size());
    // FF can never occur in UTF-8, so it turns into the replacement character U+FFFD, while the
    // surrogate pair in the format passes through whole.
    w.sprintf(u"\U0001F600%s", "\xFF");
    EXPECT_EQ(w, WString(u"\U0001F600\uFFFD"));
}

TEST(String, CaseMapping)
{
    // Lower-casing the narrow string also covers the accented bytes: C4, D6 and DC become E4, F6
    // and FC.
    String lower("AbC\xC4\xD6\xDCZ");
    lower.toLowerCase();
    EXPECT_EQ(lower, "abc\xE4\xF6\xFCz");

    String cut(std::string("AB"));
    // The NUL is appended by hand because constructing from a std::string would cut the text
    // there.
    cut.push_back('\0');
    cut += "CD";
    // Lower-casing stops at the NUL, so the "CD" behind it keeps its capitals.
    cut.toLowerCase();
    EXPECT_EQ(cut, String(std::string("ab\0CD", 5).c_str(), 5));

    // Upper-casing differs in two ways: it carries on past the NUL, and it leaves the accented
    // byte E4 alone. The constructor with a count is used because it keeps the NUL inside the
    // text.
    String upper(std::string("ab\0cd\xE4", 6).c_str(), 6);
    upper.toUpperCase();
    EXPECT_EQ(upper, String(std::string("AB\0CD\xE4", 6).c_str(), 6));

    // In the wide string only the ASCII letters change, in both directions; U+00E4 and U+00C4 stay
    // as they are.
    WString wide(u"aB\u00E4\u00C4z");
    wide.toUpperCase();
    EXPECT_EQ(wide, WString(u"AB\u00E4\u00C4Z"));
    wide.toLowerCase();
    EXPECT_EQ(wide, WString(u"ab\u00E4\u00C4z"));
}

TEST(String, CodePageRoundTrip)
{
    // Starts at 1 because conversion ends at a NUL. Every other byte must become exactly one wide
    // unit and come back unchanged, including those the code page leaves unassigned.
    for (int byte = 1; byte < 256; ++byte) {
        const char text[2] = {char(byte), 0};
        WString wide;
        wide.toString(String(text));
        ASSERT_EQ(wide.size(), 1u) << byte;
        String back;
        back.toString(wide);
        EXPECT_EQ(back, text) << byte;
    }
}

TEST(String, CodePageMapping)
{
    // Characters without a byte become '?'. U+0080 is one of them, since byte 80 belongs to the
    // euro sign, whereas the unassigned 81 and 9D map to the same value. A surrogate pair counts
    // as one character and yields one '?', and so does a lone half.
    const struct { const char* name; const char16_t* wide; const char* narrow; } cases[] = {
        {"euro", u"\u20AC", "\x80"},
        {"unassigned 81", u"\u0081", "\x81"},
        {"unassigned 9D", u"\u009D", "\x9D"},
        {"Y diaeresis", u"\u0178", "\x9F"},
        {"latin-1", u"\u00E9", "\xE9"},
        {"C1 without a byte", u"\u0080", "?"},
        {"greek", u"a\u03B1b", "a?b"},
        {"surrogate pair is one character", u"\U0001F600x", "?x"},
        {"lone high surrogate", u"\xD800x", "?x"},
        {"lone low surrogate", u"\xDC00", "?"},
    };
    for (const auto& c : cases) {
        // The starting text must be gone afterwards, which shows that the conversion replaces and
        // does not append.
        String s("unchanged");
        s.toString(WString(c.wide));
        EXPECT_EQ(s, c.narrow) << c.name;
    }

    String cut;
    // The count puts a NUL inside the source; conversion ends there in both directions, although
    // the text goes on.
    cut.toString(WString(u"ab\0cd", 5));
    EXPECT_EQ(cut, "ab");
    WString wideCut(u"x");
    wideCut.toString(String(std::string("ab\0cd", 5).c_str(), 5));
    EXPECT_EQ(wideCut, WString(u"ab"));

    // An empty source must still clear the target, so both targets start with a character.
    String empty("x");
    empty.toString(WString());
    EXPECT_TRUE(empty.empty());
    WString wideEmpty(u"x");
    wideEmpty.toString(String());
    EXPECT_TRUE(wideEmpty.empty());
}

TEST(String, ReplaceAll)
{
    // The search resumes behind the inserted text. Replacing x by "xyx" therefore ends after the
    // two original characters and gives "xyxxyx" instead of finding its own output again. Matches
    // do not overlap: "aaaa" holds two of "aa". An empty search text changes nothing.
    const struct { const char* name; const char* text; const char* what; const char* with; const char* expected; } cases[] = {
        {"grows and ends", "aba", "a", "aa", "aabaa"},
        {"empty what", "abc", "", "x", "abc"},
        {"remove", "a-b-c", "-", "", "abc"},
        {"overlapping", "aaaa", "aa", "b", "bb"},
        {"replacement holds the text", "xx", "x", "xyx", "xyxxyx"},
        {"none", "abc", "d", "e", "abc"},
    };
    for (const auto& c : cases) {
        String s(c.text);
        s.replaceAll(c.what, c.with);
        EXPECT_EQ(s, c.expected) << c.name;
        WString w, what, with;
        w.toString(String(c.text));
        what.toString(String(c.what));
        with.toString(String(c.with));
        w.replaceAll(what, with);
        EXPECT_EQ(narrow(w), c.expected) << c.name;
    }
}

TEST(String, ReplaceWildcard)
{
    // Every occurrence of the placeholder is replaced, not just the first.
    String s("%1%1");
    s.replaceWildcard("x", 1);
    EXPECT_EQ(s, "xx");

    String negative("a%-1b");
    // The number is written with its sign, so -1 looks for "%-1".
    negative.replaceWildcard("_", -1);
    EXPECT_EQ(negative, "a_b");

    StringVector items;
    for (int i = 1; i <= 10; ++i)
        items.push_back(String("v") + String(i));
    String many("%10 %1 %2");
    // Placeholders count from 1 while the list starts at 0: %1 takes items[0] and %10 takes
    // items[9].
    many.replaceWildcard(items);
    EXPECT_EQ(many, "v10 v1 v2");

    // Ascending: %1 meets the %10 first.
    WStringVector wideItems;
    for (int i = 1; i <= 10; ++i) {
        WString item;
        item.toString(String("v") + String(i));
        wideItems.push_back(item);
    }
    // If %1 is replaced inside %10, "v1" followed by the remaining 0 still reads "v10".
    WString wide(u"%10 %1 %2");
    wide.replaceWildcard(wideItems);
    EXPECT_EQ(wide, WString(u"v10 v1 v2"));
    EXPECT_EQ(narrow(wide), "v10 v1 v2");
    WString wideMany(u"%10");
    wideMany.replaceWildcard(wideItems);
    EXPECT_EQ(wideMany, WString(u"v10"));
}

TEST(String, MemoryIsCountedInStringData)
{
    // Other strings may already be alive, so all checks compare with these starting figures and
    // not with zero.
    const auto before = MemMgr::context_stats(Kel::kStringDataContext);
    {
        // Fifteen characters fit inside the object itself, so the block count must not move.
        String small("fifteen chars!!");
        EXPECT_EQ(MemMgr::context_stats(Kel::kStringDataContext).liveBlocks, before.liveBlocks);
        String longer("this text is longer than the inline area");
        WString wide(u"a wide text longer than seven units");
        StringVector list;
        list.push_back(longer);
        const auto during = MemMgr::context_stats(Kel::kStringDataContext);
        // The four blocks are the text of "longer", the wide text, the list's array and the text
        // of the list's own copy.
        EXPECT_GE(during.liveBlocks, before.liveBlocks + 4);
        // Each capacity leaves out the terminator, hence the + 1; a wide unit takes two bytes. The
        // list's memory is left out, which is why this is only a lower bound.
        EXPECT_GE(during.liveBytes, before.liveBytes + longer.capacity() + 1 + (wide.capacity() + 1) * 2);
    }
    const auto after = MemMgr::context_stats(Kel::kStringDataContext);
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.liveBytes, before.liveBytes);
}

} // namespace
