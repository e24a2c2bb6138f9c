// TextTokenizer: splits a stream's bytes into identifiers, numbers, quoted
// strings and single punctuation characters, with one token of look-ahead,
// counting line feeds and optionally skipping "//" and "/* */" comments.
// Owns nothing: the stream must outlive it. One thread at a time, with its stream.
// Never fails: the end of the stream, or a byte that starts no token, shows as
// TT_END; every loop ends at the end of the stream.
#pragma once

#include "kelExport.h"
#include "textToken.h"

#include <cstdint>

namespace Kel {

class cFile;
class cFileMem;

class KEL_API TextTokenizer
{
public:
    explicit TextTokenizer(cFile& file);
    TextTokenizer(const TextTokenizer& other) = default;
    ~TextTokenizer();

    TextToken getNextToken();
    TextToken peekAtNextToken() const;
    void skipComment_oneLine(bool skip) { mSkipLineComments = skip; }
    void skipComment_block(bool skip) { mSkipBlockComments = skip; }
    unsigned int getLine() const { return mLine; }
    bool nextTokenPreceededByWhitespace() const { return mPrecededByWhitespace; }
    bool nextTokenIsFollowedByWhitespace();
    bool nextTokenIsLast();

    // Takes tokens up to and including one of the stop token's type or text, or the end.
    void readUntilToken(const TextToken& stop);
    // Consumes the whitespace behind the look-ahead up to the end of the line.
    void readUntilEol();
    // Appends the rest of the stream to the look-ahead token.
    void readUntilEnd();
    // Extends a look-ahead glued to the token before it up to the next whitespace outside quotes.
    void readUntilNextWhitespace();

private:
    template <typename Source>
    friend struct TokenReader;

    uint32_t mLine = 0;
    TextToken mNext;
    cFile* mFile;
    bool mPrecededByWhitespace = false;
    bool mSkipLineComments = false;
    bool mSkipBlockComments = false;
    // The stream when it is exactly a memory stream, read in place; else null.
    // A short look-ahead's bytes are then kept here, copied as they were
    // scanned (the stream's may change before it is taken), in one fixed-size
    // move each way instead of a string's copy: pending.
    cFileMem* mMemory = nullptr;
    bool mNextPending = false;
    unsigned int mPendingLength = 0;
    char mPendingText[16] = {};

    TextToken pendingToken() const;
    void materializeNext();
};

} // namespace Kel
