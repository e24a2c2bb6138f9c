// The tokenizer over a few megabytes of MD5-like text beside a straight pointer
// scanner that splits the same text into the same tokens: the scanner is the
// ceiling, and the ratio shows how close the tokenizer comes to it.
#include "fileMem.h"
#include "textTokenizer.h"

#include "ratioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Generates just over 3 MiB of text from fixed formulas, so every run splits identical input, and
// times two ways of splitting it. Both benchmarks take the text from sample() before their timed
// loops, walk it from start to end once per iteration and count the tokens. Each reports
// iterations times text size as bytes processed, which makes the throughputs directly comparable.
std::string md5LikeText()
{
    std::string text = "MD5Version 10\ncommandline \"\"\n\nnumJoints 64\nnumMeshes 1\n\njoints {\n";
    char line[160];
    for (int j = 0; j < 64; ++j) {
        std::snprintf(line, sizeof line, "\t\"bone%d\"\t%d ( %.6f %.6f %.6f ) ( %.6f %.6f %.6f )\t\t// parent\n", j,
                      j - 1, j * 0.5, -j * 0.25, j * 1.125, 0.01 * j, -0.02 * j, 0.5);
        text += line;
    }
    text += "}\n\nmesh {\n\tshader \"models/hero/skin\"\n\tnumverts 40000\n";
    for (int v = 0; text.size() < 3u << 20; ++v) {
        std::snprintf(line, sizeof line, "\tvert %d ( %.6f %.6f ) %d %d\n\tweight %d %d %.6f ( %.6f %.6f %.6f )\n", v,
                      (v % 97) / 97.0, (v % 89) / 89.0, v * 2, 2, v, v % 64, 0.5, v * 0.001, -v * 0.002, 1.5);
        text += line;
    }
    text += "}\n";
    return text;
}

const std::string& sample()
{
    // Built on the first call only; the library may call a benchmark function several times while
    // it settles the iteration count, and those calls reuse the text.
    static const std::string text = md5LikeText();
    return text;
}

void kelTokenizer(benchmark::State& state)
{
    const std::string& text = sample();
    Kel::cFileMem file;
    file.openShared(static_cast<unsigned int>(text.size()), text.data());
    for (auto _ : state) {
        // The previous pass read to the end, so without the rewind later passes would find no
        // tokens. The new tokenizer likewise starts without state from the last pass.
        file.seek(0);
        Kel::TextTokenizer tokenizer(file);
        // Needed to match the scanner, which drops the "// parent" comments of the joint lines.
        tokenizer.skipComment_oneLine(true);
        size_t tokens = 0;
        while (tokenizer.getNextToken().getType() != Kel::TextToken::TT_END)
            ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Plain range tests need no locale lookup and, unlike the <cctype> functions, are well defined for
// negative char values.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

struct Slice
{
    int type;
    const char* text;
    size_t length;
};

// The same tokens, kinds and line count as the tokenizer with line comments
// skipped, as slices of the text: no stream, no look-ahead, no copies.
void pointerScanner(benchmark::State& state)
{
    const std::string& text = sample();
    for (auto _ : state) {
        const char* p = text.data();
        const char* end = p + text.size();
        size_t tokens = 0;
        size_t lines = 0;
        while (p < end) {
            const char c = *p;
            if (isSpace(c)) {
                lines += c == '\n';
                ++p;
                continue;
            }
            // Stepping past the first character here guarantees progress and lets the branches
            // below test the next one through *p.
            const char* start = p++;
            int type = Kel::TextToken::TT_END;
            if (c == '/' && p < end && *p == '/') {
                // Stops at the line break without consuming it, so the whitespace branch still
                // counts the line.
                while (p < end && *p != '\n' && *p != '\r')
                    ++p;
                continue;
            }
            if (isLetter(c)) {
                // Digits may follow the first letter, so MD5Version is one identifier.
                while (p < end && (isLetter(*p) || isDigit(*p) || *p == '\''))
                    ++p;
                type = Kel::TextToken::TT_IDENTIFIER;
            } else if (isDigit(c) || ((c == '-' || c == '.') && p < end && isDigit(*p))) {
                // A leading minus or dot gets here only with a digit behind it. For -0.250000 the
                // minus is already consumed, the digits pass, and the dot makes it a real; the
                // minus flag concerns only a sign after the exponent.
                bool dot = c == '.', exponent = false, minus = false;
                for (; p < end; ++p) {
                    if (isDigit(*p))
                        continue;
                    if (*p == '.' && !dot)
                        dot = true;
                    else if (*p == 'e' && !exponent)
                        exponent = true;
                    else if (*p == '-' && exponent && !minus)
                        minus = true;
                    else
                        break;
                }
                type = dot || exponent ? Kel::TextToken::TT_REAL : Kel::TextToken::TT_INTEGER;
            } else if (c == '"') {
                while (p < end && *p != '"')
                    ++p;
                // Steps over the closing quote if there is one; an unterminated string leaves p at
                // end. An empty "" gives a slice of length 2, quotes included.
                p += p < end;
                type = Kel::TextToken::TT_STRING;
            } else {
                switch (c) {
                case '(': type = Kel::TextToken::TT_PAREN_OPEN; break;
                case ')': type = Kel::TextToken::TT_PAREN_CLOSE; break;
                case '{': type = Kel::TextToken::TT_BRACE_OPEN; break;
                case '}': type = Kel::TextToken::TT_BRACE_CLOSE; break;
                case '-': type = Kel::TextToken::TT_MINUS; break;
                // Takes any other character. The generated text has none outside strings and
                // comments, so new punctuation there needs its own case here.
                default: type = Kel::TextToken::TT_SLASH; break;
                }
            }
            Slice slice{type, start, size_t(p - start)};
            // Forces type, start and length to be really produced for each token.
            benchmark::DoNotOptimize(slice);
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
        // Nothing else reads the line count, so without this the compiler could remove the
        // counting.
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

BENCHMARK(kelTokenizer)->Unit(benchmark::kMillisecond);
BENCHMARK(pointerScanner)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return kelBench::runWithRatios(argc, argv, {{"kelTokenizer", "pointerScanner"}});
}
