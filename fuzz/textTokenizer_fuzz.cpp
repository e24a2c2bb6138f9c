// Tokenizes untrusted text twice, in place and through virtual reads: both must
// end, agree on every token, line count and position, and stay in bounds.
#include "fileMem.h"
#include "textTokenizer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

class VirtualStream : public Kel::cFileMem
{
public:
    using cFileMem::read;
    unsigned int read(void* buffer, unsigned int count) override { return cFileMem::read(buffer, count); }
};

struct Result
{
    std::vector<int> types;
    std::vector<Kel::String> texts;
    // After each token: the line and whether whitespace comes before the next.
    std::vector<unsigned int> lines;
    std::vector<bool> spaced;
    unsigned int line = 0;
    unsigned int position = 0;
};

Result run(Kel::cFileMem& file, uint8_t options, size_t size)
{
    Result result;
    Kel::TextTokenizer tokenizer(file);
    tokenizer.skipComment_oneLine(options & 1);
    tokenizer.skipComment_block(options & 2);
    // Every taken token consumes at least one byte before the end.
    for (size_t guard = 0; guard < size + 4; ++guard) {
        if ((options & 4) && guard % 7 == 3)
            tokenizer.readUntilNextWhitespace();
        if ((options & 8) && guard % 11 == 5)
            tokenizer.readUntilEol();
        const Kel::TextToken token = tokenizer.getNextToken();
        result.types.push_back(token.getType());
        result.texts.push_back(token.getExactText());
        result.lines.push_back(tokenizer.getLine());
        result.spaced.push_back(tokenizer.nextTokenPreceededByWhitespace());
        token.convertToFloat32();
        token.convertHexToInt32();
        if (token.getType() == Kel::TextToken::TT_END && file.eof())
            break;
    }
    result.line = tokenizer.getLine();
    result.position = file.tell();
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t options = data[0];
    Kel::cFileMem exact;
    exact.openShared(static_cast<unsigned int>(size - 1), data + 1);
    VirtualStream slow;
    slow.openShared(static_cast<unsigned int>(size - 1), data + 1);
    const Result a = run(exact, options, size);
    const Result b = run(slow, options, size);
    if (a.types != b.types || a.texts != b.texts || a.lines != b.lines || a.spaced != b.spaced || a.line != b.line ||
        a.position != b.position)
        std::abort();
    return 0;
}
