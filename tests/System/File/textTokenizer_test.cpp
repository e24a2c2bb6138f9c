/*
 * Checks how the tokenizer splits text, skips comments, counts lines and looks ahead, and how
 * tokens convert to numbers and strings. The table tests go through tokenizeBoth, which runs each
 * text over a plain memory file and over a derived stream and requires the same result from both.
 * The other tests drive a tokenizer directly, because their outcome depends on its state: after a
 * token is taken, the next one has already been read from the stream. Raw reads therefore begin
 * with that look-ahead token, and later changes to the stream must not alter it.
 */
#include "fileMem.h"
#include "textTokenizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace Kel;

namespace {

using Tokens = std::vector<std::pair<TextToken::token_type, std::string>>;

// A memory stream of a derived class: the tokenizer must go through its
// virtual reads, so both paths are checked against each other.
class CountingStream : public cFileMem
{
public:
    using cFileMem::read;
    // Counts the calls and passes them on. The count proves that a run really went through the
    // virtual function.
    unsigned int read(void* buffer, unsigned int count) override
    {
        ++reads;
        return cFileMem::read(buffer, count);
    }
    unsigned int reads = 0;
};

// With both switches off, comment marks come out as ordinary slash and asterisk tokens.
struct Options
{
    bool lineComments = false;
    bool blockComments = false;
};

// Collects tokens up to the end token, which is not stored. The comment switches are set before
// the first token is fetched, because they decide how the text ahead is read. The line count is
// taken at the end, when everything has been passed.
Tokens tokenize(cFileMem& file, Options options, unsigned int* lines = nullptr)
{
    TextTokenizer tokenizer(file);
    tokenizer.skipComment_oneLine(options.lineComments);
    tokenizer.skipComment_block(options.blockComments);
    Tokens tokens;
    // The bound turns a tokenizer that does not reach its end into a failed comparison instead of
    // a test that hangs.
    for (int guard = 0; guard < 1000; ++guard) {
        const TextToken token = tokenizer.getNextToken();
        if (token.getType() == TextToken::TT_END)
            break;
        tokens.emplace_back(token.getType(), std::string(token.getExactText().c_str(), token.getLength()));
    }
    if (lines)
        *lines = tokenizer.getLine();
    return tokens;
}

// Tokenizes through the in-place path and through virtual reads; both must agree.
Tokens tokenizeBoth(const std::string& text, Options options = {}, unsigned int* lines = nullptr)
{
    // This object is exactly a cFileMem, which allows the in-place path; the derived stream below
    // must not take it.
    cFileMem exact(static_cast<unsigned int>(text.size()), text.data());
    unsigned int exactLines = 0;
    const Tokens fast = tokenize(exact, options, &exactLines);
    CountingStream derived;
    derived.set(static_cast<unsigned int>(text.size()), text.data());
    unsigned int derivedLines = 0;
    const Tokens slow = tokenize(derived, options, &derivedLines);
    EXPECT_EQ(fast, slow) << text;
    EXPECT_EQ(exactLines, derivedLines) << text;
    // Scanning ahead in memory must leave the stream where single reads would have left it.
    EXPECT_EQ(exact.tell(), derived.tell()) << text;
    // An empty text offers nothing to read, so no call is demanded there.
    if (!text.empty()) {
        EXPECT_GT(derived.reads, 0u);
    }
    if (lines)
        *lines = exactLines;
    return fast;
}

constexpr auto ID = TextToken::TT_IDENTIFIER;
constexpr auto INT = TextToken::TT_INTEGER;
constexpr auto REAL = TextToken::TT_REAL;
constexpr auto STR = TextToken::TT_STRING;
constexpr auto MINUS = TextToken::TT_MINUS;

} // namespace

TEST(TextTokenizer, TokenTables)
{
    struct Case
    {
        const char* name;
        std::string text;
        Tokens expected;
    };
    // A minus joins a number when a digit follows directly, even after an identifier: "a-1" gives
    // a and -1, but "-.5" gives a minus and .5. A number takes one dot and one lower-case e, and a
    // minus right after that e. Whatever comes next starts a new token, so "2.5e-3-1" gives 2.5e-3
    // and -1, and "1E5" gives 1 and E5. An apostrophe continues an identifier but cannot begin a
    // token. There, as at a non-ASCII byte, the token list ends and the rest of the text is lost.
    const Case cases[] = {
        {"empty", "", {}},
        {"identifier and negative integer", "a-1", {{ID, "a"}, {INT, "-1"}}},
        {"spaced minus", "a - 1", {{ID, "a"}, {MINUS, "-"}, {INT, "1"}}},
        {"two dots", "1.5.3", {{REAL, "1.5"}, {REAL, ".3"}}},
        {"minus dot", "-.5", {{MINUS, "-"}, {REAL, ".5"}}},
        {"exponent", "1e-5", {{REAL, "1e-5"}}},
        {"minus before e", "1-e", {{INT, "1"}, {MINUS, "-"}, {ID, "e"}}},
        {"capital E", "1E5", {{INT, "1"}, {ID, "E5"}}},
        {"second exponent", "1e5e6", {{REAL, "1e5"}, {ID, "e6"}}},
        {"second exponent minus", "2.5e-3-1", {{REAL, "2.5e-3"}, {INT, "-1"}}},
        {"bare exponent", "7e", {{REAL, "7e"}}},
        {"dots in a row", "1.2.3.4", {{REAL, "1.2"}, {REAL, ".3"}, {REAL, ".4"}}},
        {"trailing dot", ".5.", {{REAL, ".5"}, {TextToken::TT_DOT, "."}}},
        {"longer than sixteen", "12345678901234567890.5 1", {{REAL, "12345678901234567890.5"}, {INT, "1"}}},
        {"apostrophe inside", "x'y", {{ID, "x'y"}}},
        {"identifiers", "_a1 b_2 C", {{ID, "_a1"}, {ID, "b_2"}, {ID, "C"}}},
        {"string", "\"a b\" x", {{STR, "\"a b\""}, {ID, "x"}}},
        {"unclosed string", "\"abc", {{STR, "\"abc"}}},
        {"dot alone", ". x", {{TextToken::TT_DOT, "."}, {ID, "x"}}},
        {"punctuation",
         "+*^!@#$%&|=><?,()[]{}\\/:;~",
         {{TextToken::TT_PLUS, "+"},          {TextToken::TT_ASTERISK, "*"},     {TextToken::TT_CARET, "^"},
          {TextToken::TT_EXCLAMATION, "!"},   {TextToken::TT_AT, "@"},           {TextToken::TT_HASH, "#"},
          {TextToken::TT_DOLLAR, "$"},        {TextToken::TT_PERCENT, "%"},      {TextToken::TT_AMPERSAND, "&"},
          {TextToken::TT_BAR, "|"},           {TextToken::TT_EQUALS, "="},       {TextToken::TT_GREATER, ">"},
          {TextToken::TT_LESS, "<"},          {TextToken::TT_QUESTION, "?"},     {TextToken::TT_COMMA, ","},
          {TextToken::TT_PAREN_OPEN, "("},    {TextToken::TT_PAREN_CLOSE, ")"},  {TextToken::TT_BRACKET_OPEN, "["},
          {TextToken::TT_BRACKET_CLOSE, "]"}, {TextToken::TT_BRACE_OPEN, "{"},   {TextToken::TT_BRACE_CLOSE, "}"},
          {TextToken::TT_BACKSLASH, "\\"},    {TextToken::TT_SLASH, "/"},        {TextToken::TT_COLON, ":"},
          {TextToken::TT_SEMICOLON, ";"},     {TextToken::TT_TILDE, "~"}}},
        {"apostrophe starts nothing", "a 'b", {{ID, "a"}}},
        {"non-ASCII byte ends", "a \xC3\xA9 b", {{ID, "a"}}},
        {"md5 line", "\tvert 0 ( 0.5 -0.25 ) 3 2\n",
         {{ID, "vert"}, {INT, "0"}, {TextToken::TT_PAREN_OPEN, "("}, {REAL, "0.5"}, {REAL, "-0.25"},
          {TextToken::TT_PAREN_CLOSE, ")"}, {INT, "3"}, {INT, "2"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tokenizeBoth(c.text), c.expected) << c.name;
        // With sixteen bytes behind every token, numbers are scanned a block at a time.
        if (c.text.find('"') == std::string::npos) {
            // Texts with quotes are left out because an unclosed string would take the added
            // blanks into its token. For the other rows blanks at the end change nothing.
            EXPECT_EQ(tokenizeBoth(c.text + std::string(20, ' ')), c.expected) << c.name << ", padded";
        }
    }
}

TEST(TextTokenizer, CommentTables)
{
    struct Case
    {
        const char* name;
        std::string text;
        Options options;
        Tokens expected;
        // The tokenizer's line number once the end is reached, counted from 0.
        unsigned int lines;
    };
    const Options line{true, false};
    const Options block{false, true};
    const Options both{true, true};
    const Case cases[] = {
        {"line comment LF", "a // note\nb\n", line, {{ID, "a"}, {ID, "b"}}, 1},
        // The line feed after a carriage return stays and is counted with the next token.
        {"line comment CRLF", "a // note\r\nb\n", line, {{ID, "a"}, {ID, "b"}}, 2},
        {"line comment at the end", "a // note", line, {{ID, "a"}}, 0},
        {"block comment", "a /* x\ny */ b", block, {{ID, "a"}, {ID, "b"}}, 1},
        {"quoted close inside", "a /* \"*/\" */ b", block, {{ID, "a"}, {ID, "b"}}, 0},
        // The opening asterisk also closes: "/*/" is a whole comment.
        {"shortest block", "a /*/ b */ c", block,
         {{ID, "a"}, {ID, "b"}, {TextToken::TT_ASTERISK, "*"}, {TextToken::TT_SLASH, "/"}, {ID, "c"}}, 0},
        {"unclosed block", "a /* b c", block, {{ID, "a"}}, 0},
        {"non-ASCII inside block", "a /* caf\xC3\xA9 */ b", block, {{ID, "a"}, {ID, "b"}}, 0},
        {"apostrophe inside block", "a /* it's */ b", block, {{ID, "a"}, {ID, "b"}}, 0},
        {"apostrophe first inside block", "a /* 'quoted' */ b", block, {{ID, "a"}, {ID, "b"}}, 0},
        {"switches off", "a // b", {}, {{ID, "a"}, {TextToken::TT_SLASH, "/"}, {TextToken::TT_SLASH, "/"}, {ID, "b"}},
         0},
        // Line feeds that end line comments are not counted.
        {"both kinds", "// head\nx /* y */ z // tail\n", both, {{ID, "x"}, {ID, "z"}}, 0},
        {"comments in a row", "/* a */ /* b */ c", block, {{ID, "c"}}, 0},
    };
    for (const Case& c : cases) {
        unsigned int lines = 0;
        EXPECT_EQ(tokenizeBoth(c.text, c.options, &lines), c.expected) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(TextTokenizer, EndOfStreamIsFinal)
{
    cFileMem empty;
    TextTokenizer tokenizer(empty);
    // Asking again after the end must keep giving the end token, with no text.
    for (int i = 0; i < 3; ++i) {
        const TextToken token = tokenizer.getNextToken();
        EXPECT_EQ(token.getType(), TextToken::TT_END);
        EXPECT_EQ(token.getLength(), 0u);
    }
    EXPECT_TRUE(tokenizer.nextTokenIsLast());
}

TEST(TextTokenizer, LookAheadAndWhitespace)
{
    const std::string text = "abc  def(g) h";
    cFileMem file(static_cast<unsigned int>(text.size()), text.data());
    TextTokenizer tokenizer(file);
    EXPECT_EQ(tokenizer.peekAtNextToken().getExactText(), String("abc"));
    // A second peek returns the same token, so peeking does not consume it.
    EXPECT_EQ(tokenizer.peekAtNextToken().getExactText(), String("abc"));
    EXPECT_FALSE(tokenizer.nextTokenPreceededByWhitespace());
    // Both whitespace questions concern the look-ahead token: nothing stands before "abc", and two
    // blanks follow it.
    EXPECT_TRUE(tokenizer.nextTokenIsFollowedByWhitespace());
    // The position lies behind the look-ahead token.
    EXPECT_EQ(file.tell(), 3u);
    EXPECT_TRUE(tokenizer.getNextToken().isExactText("abc"));
    EXPECT_TRUE(tokenizer.nextTokenPreceededByWhitespace());
    // The look-ahead is now "def", which has blanks before it and a parenthesis directly behind
    // it.
    EXPECT_FALSE(tokenizer.nextTokenIsFollowedByWhitespace());
    EXPECT_TRUE(tokenizer.getNextToken().isExactText("def"));
    EXPECT_FALSE(tokenizer.nextTokenPreceededByWhitespace());
    EXPECT_FALSE(tokenizer.nextTokenIsLast());
    // Skips "(", "g" and the closing parenthesis itself, so the next token is h and not ")".
    tokenizer.readUntilToken(TextToken(TextToken::TT_PAREN_CLOSE));
    EXPECT_TRUE(tokenizer.getNextToken().isExactText("h"));
    EXPECT_TRUE(tokenizer.nextTokenIsLast());
}

TEST(TextTokenizer, RawReads)
{
    {
        const std::string text = "key value  \n next";
        cFileMem file(static_cast<unsigned int>(text.size()), text.data());
        TextTokenizer tokenizer(file);
        tokenizer.getNextToken();  // key; look-ahead value
        // The look-ahead "value" has already been read, so it survives as a token of its own. What
        // is skipped are the two blanks and the line feed behind it, which raises the line number
        // to 1. The next token then comes from the following line.
        tokenizer.readUntilEol();
        EXPECT_EQ(tokenizer.getLine(), 1u);
        EXPECT_TRUE(tokenizer.getNextToken().isExactText("value"));
        EXPECT_TRUE(tokenizer.getNextToken().isExactText("next"));
    }
    {
        const std::string text = "a rest of it\n";
        cFileMem file(static_cast<unsigned int>(text.size()), text.data());
        TextTokenizer tokenizer(file);
        tokenizer.getNextToken();
        // The look-ahead "rest" grows to include everything up to the end, blanks and line feed
        // too. It is no longer a word of a known kind, so its type becomes TT_NONE.
        tokenizer.readUntilEnd();
        const TextToken rest = tokenizer.getNextToken();
        EXPECT_EQ(rest.getType(), TextToken::TT_NONE);
        EXPECT_EQ(rest.getExactText(), String("rest of it\n"));
    }
    {
        // A word glued to the token before it, quotes keeping a blank inside.
        const std::string text = "a/b\"c d\"e f";
        cFileMem file(static_cast<unsigned int>(text.size()), text.data());
        TextTokenizer tokenizer(file);
        EXPECT_TRUE(tokenizer.getNextToken().isExactText("a"));
        // The look-ahead is the slash right behind a. It is extended up to the first blank outside
        // quotes, so the blank in "c d" stays inside and f is left as the next token.
        tokenizer.readUntilNextWhitespace();
        const TextToken word = tokenizer.getNextToken();
        EXPECT_EQ(word.getType(), TextToken::TT_NONE);
        EXPECT_EQ(word.getExactText(), String("/b\"c d\"e"));
        EXPECT_TRUE(tokenizer.getNextToken().isExactText("f"));
    }
    {
        // At the end of the stream the extension stops.
        const std::string text = "a/\"open";
        cFileMem file(static_cast<unsigned int>(text.size()), text.data());
        TextTokenizer tokenizer(file);
        tokenizer.getNextToken();
        // The quote is not closed, so no blank outside quotes can end the word; the end of the
        // stream does.
        tokenizer.readUntilNextWhitespace();
        EXPECT_EQ(tokenizer.getNextToken().getExactText(), String("/\"open"));
        EXPECT_EQ(tokenizer.getNextToken().getType(), TextToken::TT_END);
    }
}

TEST(TextToken, Conversions)
{
    struct Case
    {
        const char* name;
        std::string text;
        int asInt;
        unsigned short asU16;
        float asFloat;
        int asHex;
        const char* asString;
    };
    // The 16-bit value is the low half of the integer: 70000 - 65536 = 4464, and -2 becomes 65534.
    // Integer conversion stops at the first character that does not fit, so "1e-5" gives 1. In
    // hexadecimal e is a digit, so the same text gives 0x1e. Quotes are removed for the string and
    // hexadecimal results, but the decimal ones give 0 for a quoted text. Too large a number gives
    // the largest int, whose low half is 65535, and -1 in hexadecimal, which is all bits set.
    const Case cases[] = {
        {"integer", "70000", 70000, 4464, 70000.0f, 0x70000, "70000"},
        {"negative real", "-2.5", -2, 65534, -2.5f, -2, "-2.5"},
        {"hex identifier", "ff", 0, 0, 0.0f, 255, "ff"},
        {"string", "\"1A\"", 0, 0, 0.0f, 26, "1A"},
        {"not hex", "zz", 0, 0, 0.0f, 0, "zz"},
        {"exponent", "1e-5", 1, 1, 1e-5f, 0x1e, "1e-5"},
        {"saturating", "99999999999", 2147483647, 65535, 99999999999.0f, -1, "99999999999"},
    };
    for (const Case& c : cases) {
        cFileMem file(static_cast<unsigned int>(c.text.size()), c.text.data());
        TextTokenizer tokenizer(file);
        const TextToken token = tokenizer.getNextToken();
        EXPECT_EQ(token.convertToInt32(), c.asInt) << c.name;
        EXPECT_EQ(token.convertToU16(), c.asU16) << c.name;
        EXPECT_FLOAT_EQ(token.convertToFloat32(), c.asFloat) << c.name;
        EXPECT_EQ(token.convertHexToInt32(), c.asHex) << c.name;
        EXPECT_EQ(token.convertToString(), String(c.asString)) << c.name;
    }
    // A default token has no type and an empty text, which still equals "".
    TextToken none;
    EXPECT_EQ(none.getType(), TextToken::TT_NONE);
    EXPECT_TRUE(none.isExactText(""));
    EXPECT_FALSE(none.isExactText("x"));
}

TEST(TextTokenizer, TokenTextsOfEveryLengthAnywhereInTheStream)
{
    // Short texts are copied by fixed-size moves where enough bytes follow, so
    // every length is checked far from the end and right at it.
    std::string text;
    Tokens expected;
    for (int length = 1; length <= 20; ++length) {
        // Every identifier has its own length and its own filling letter, from b to u, so a text
        // taken from the wrong row cannot pass as the right one.
        const std::string identifier = "x" + std::string(length - 1, char('a' + length % 26));
        const std::string number = std::string(length, '7');
        text += identifier + " " + number + "\n";
        expected.emplace_back(ID, identifier);
        expected.emplace_back(INT, number);
    }
    // The last row is 42 characters long: 20 for the identifier, a blank, 20 digits and a line
    // feed. The cuts begin two characters into it, so the stream ends after nearly every possible
    // length of its two tokens, while all earlier rows stay whole.
    for (size_t cut = text.size() - 40; cut <= text.size(); ++cut) {
        const std::string head = text.substr(0, cut);
        Tokens prefix = expected;
        size_t covered = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            // The search starts behind the previous token, because a short run of sevens also
            // occurs inside the longer ones.
            const size_t at = text.find(expected[i].second, covered);
            if (at + expected[i].second.size() > cut) {
                // The first token that reaches beyond the cut ends the list. Its part before the
                // cut keeps the type, since a shortened identifier or number is still one. With
                // the cut at the blank between the two, nothing of the number is left to add.
                prefix.resize(i);
                if (at < cut)
                    prefix.emplace_back(expected[i].first, text.substr(at, cut - at));
                break;
            }
            covered = at + expected[i].second.size();
        }
        EXPECT_EQ(tokenizeBoth(head), prefix) << cut;
    }
}

TEST(TextTokenizer, LookAheadKeepsTheBytesAsRead)
{
    // The look-ahead is read before the stream changes under it; it must come
    // out as read, short or long, near the end or not, peeked or taken.
    struct Case
    {
        const char* name;
        std::string text;
        const char* lookAhead;
    } cases[] = {
        {"short token, room behind", "first second third fourth fifth sixth", "second"},
        {"long token", "first second_token_of_some_length and more text behind", "second_token_of_some_length"},
        {"short token near the end", "first second", "second"},
        {"number", "first 12345.5 and more text behind it", "12345.5"},
        {"string", "first \"a b\" and more text behind it", "\"a b\""},
    };
    for (const Case& c : cases) {
        for (bool peek : {false, true}) {
            const std::string row = std::string(c.name) + (peek ? ", peeked" : ", taken");
            std::string bytes = c.text;
            // The shared file works directly on the memory of bytes, while the owned one has its
            // own copy. The look-ahead has to survive changes to either.
            cFileMem shared;
            shared.openShared(static_cast<unsigned int>(bytes.size()), bytes.data());
            cFileMem owned(static_cast<unsigned int>(bytes.size()), bytes.data());
            for (cFileMem* file : {&shared, &owned}) {
                TextTokenizer tokenizer(*file);
                EXPECT_TRUE(tokenizer.getNextToken().isExactText("first")) << row;
                char* data = file == &shared ? bytes.data() : reinterpret_cast<char*>(file->getData());
                // Offset 6 is where the look-ahead starts, right behind "first ". It and all that
                // follows is overwritten, so a token read from the stream at this point would
                // consist of X characters.
                std::memset(data + 6, 'X', bytes.size() - 6);
                const TextToken token = peek ? tokenizer.peekAtNextToken() : tokenizer.getNextToken();
                EXPECT_EQ(std::string(token.getExactText().c_str(), token.getLength()), c.lookAhead) << row;
                if (peek) {
                    // Taking the token after a peek must give the same text again, not a fresh
                    // read of the changed bytes.
                    EXPECT_TRUE(tokenizer.getNextToken().isExactText(c.lookAhead)) << row;
                }
                std::memcpy(data, c.text.data(), c.text.size());
            }
        }
    }
}

TEST(TextTokenizer, StreamShrunkUnderTheLookAheadGivesItAsRead)
{
    const std::string text = "first second_token_of_some_length";
    cFileMem file(static_cast<unsigned int>(text.size()), text.data());
    TextTokenizer tokenizer(file);
    EXPECT_TRUE(tokenizer.getNextToken().isExactText("first"));
    // Ten bytes keep "first seco", so the stream now ends inside the look-ahead. That token still
    // comes out whole, and because the position lies beyond the new size, the end follows it.
    ASSERT_TRUE(file.resize(10));
    EXPECT_TRUE(tokenizer.getNextToken().isExactText("second_token_of_some_length"));
    EXPECT_EQ(tokenizer.getNextToken().getType(), TextToken::TT_END);
}
