// cCodecLZW: variable-width LZW ("CODEC_LZW") with codes of 9 to 15 bits, the
// control codes end (256), bump the width (257) and flush the dictionary (258).
// Owns its dictionary records, obtained as one block on the first coding call and
// kept until destruction (a copy gets records of its own). One call at a time.
// Fails by an Exception (number 9) when the block cannot be obtained; decoding
// returns false for a corrupt or cut-off stream, keeping what it wrote.
#pragma once

#include "iCodec.h"
#include "kelExport.h"

#include <cstdint>

namespace Kel {

class KEL_API cCodecLZW : public iCodec
{
public:
    static constexpr unsigned int kTableSize = 35023;
    static constexpr unsigned int kMaxCode = 32767;
    static constexpr unsigned int kEndOfStream = 256;
    static constexpr unsigned int kBumpCode = 257;
    static constexpr unsigned int kFlushCode = 258;
    static constexpr unsigned int kFirstCode = 259;

    cCodecLZW() = default;
    cCodecLZW(const cCodecLZW& other);
    cCodecLZW& operator=(const cCodecLZW& other);
    ~cCodecLZW() override;

    bool encode(cFile& in, cFile& out, ...) override;
    bool decode(cFile& in, cFile& out, ...) override;

protected:
    struct sDictionary
    {
        int32_t code_value;
        int32_t parent_code;
        uint8_t character;
    };

    void InitializeStorage();
    void InitializeDictionary();
    unsigned int find_child_node(int parent, int character);
    unsigned int decode_string(unsigned int count, unsigned int code);

private:
    void copyFrom(const cCodecLZW& other);
    // False when the block cannot be had.
    bool obtainRecords();

    struct sStrings;

    // Entry i of mDictionary is record i of mRecords: one block keeps the probes
    // in the cache. The decoder's strings follow the records in the same block.
    sDictionary* mRecords = nullptr;
    sStrings* mStrings = nullptr;
    sDictionary* mDictionary[kTableSize] = {};
    uint8_t mDecodeStack[kTableSize] = {};
    uint16_t mNextCode = 0;
    int32_t mCodeWidth = 0;
    uint16_t mNextBumpCode = 0;
};

} // namespace Kel
