// cCodecLZ77: sliding-window compression of the LZSS kind ("CODEC_LZ77"): a bit
// stream of literals and references into the last 4096 bytes (2 to 17 bytes
// long), closed by an end token; the encoder finds matches with a search tree.
// Owns its window and tree (copied with the codec). One call at a time.
// Reports nothing: both results are false; a cut-off stream reads as zero bits
// and so ends at an end token.
#pragma once

#include "iCodec.h"
#include "kelExport.h"

#include <cstdint>

namespace Kel {

class KEL_API cCodecLZ77 : public iCodec
{
public:
    static constexpr int kWindowSize = 4096;
    static constexpr int kPositionBits = 12;
    static constexpr int kLengthBits = 4;
    static constexpr int kLookAhead = 17;
    static constexpr int kBreakEven = 1;
    static constexpr int kEndPosition = 0;

    bool encode(cFile& in, cFile& out, ...) override;
    bool decode(cFile& in, cFile& out, ...) override;

private:
    // Node kRoot's larger child is the top of the tree; node 0 stands for none.
    static constexpr int kRoot = kWindowSize;

    struct sNode
    {
        int32_t parent;
        int32_t smaller;
        int32_t larger;
    };

    void InitTree(int node);
    int AddString(int newNode, int* matchPosition);
    void DeleteString(int node);
    void ContractNode(int oldNode, int newNode);
    void ReplaceNode(int oldNode, int newNode);
    int FindNextNode(int node);

    uint8_t mWindow[kWindowSize] = {};
    sNode mTree[kWindowSize + 1] = {};
};

} // namespace Kel
