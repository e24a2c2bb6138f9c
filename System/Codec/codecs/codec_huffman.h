// cCodecHuffman: prefix codes over byte values ("CODEC_HUFFMAN"). As a codec it
// writes the length, its code tree and the codes of every byte; its fixed-table
// mode builds one tree from samples and packs small blocks that carry no tree.
// Owns its trees and leaves (a copy gets its own). One call at a time.
// Decoding reports damage by false: a tree of more nodes than 256 byte values
// need, codes cut off by the end of the data, or a run without code bits that the
// output cannot take; the fixed-table calls report missing tables and bad blocks by false.
#pragma once

#include "iCodec.h"
#include "kelExport.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kel {

class KEL_API cCodecHuffman : public iCodec
{
public:
    struct KEL_API sHuffman
    {
        explicit sHuffman(int32_t nodeSymbol) : symbol(nodeSymbol) {}
        ~sHuffman();
        sHuffman(const sHuffman&) = delete;
        sHuffman& operator=(const sHuffman&) = delete;

        bool isLeaf() const { return children[0] == nullptr; }

        int32_t symbol;
        uint32_t count = 0;
        // The branch taken at each depth from the root down to this node.
        std::vector<uint8_t> code;
        sHuffman* children[2] = {nullptr, nullptr};
    };

    cCodecHuffman() = default;
    cCodecHuffman(const cCodecHuffman& other);
    cCodecHuffman& operator=(const cCodecHuffman& other);
    ~cCodecHuffman() override;

    bool encode(cFile& in, cFile& out, ...) override;
    bool decode(cFile& in, cFile& out, ...) override;
    virtual const char* get_type() const { return "CODEC_HUFFMAN"; }

    void fixedTable_encode_init();
    void fixedTable_encode_add(const void* data, unsigned int size);
    void fixedTable_encode_finish();
    bool fixedTable_encode_getTable(cFile& out);
    // Refuses data holding a byte value the table has no code for: it could not be expanded again.
    bool fixedTable_encode_compress(cFile& out, const void* data, unsigned int size);
    // A damaged table leaves no decoding table.
    void fixedTable_decode_init(const void* table, unsigned int size);
    unsigned int fixedTable_decode_getuncompressedlength(const void* block, unsigned int size) const;
    bool fixedTable_decode_decompress(void* destination, unsigned int destinationSize, const void* block,
                                      unsigned int blockSize) const;

private:
    unsigned int countFrequencies(cFile& in, std::vector<sHuffman*>& leaves);
    // Leaves above the highest counted value are dropped (deleted when asked);
    // kept tells how many of the list's first nodes went into the tree.
    sHuffman* buildTable(std::vector<sHuffman*> nodes, bool deleteDropped, size_t* kept = nullptr);
    void debugTable(const std::vector<sHuffman*>& leaves);
    void release();
    void copyFrom(const cCodecHuffman& other);

    sHuffman* mEncodingTable = nullptr;
    sHuffman* mDecodingTable = nullptr;
    std::vector<sHuffman*> mLeaves;
    // Leaves from this index on are outside the encoding tree and owned by the list alone.
    size_t mLeavesInTable = 0;
};

} // namespace Kel
