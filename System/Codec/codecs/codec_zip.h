// cCodecZIP: deflate blocks over zlib between memory streams ("CODEC_ZIP"):
// a 32-bit length header, then zlib's stream; the Ex form adds the compressed
// length so blocks can follow each other. Holds no state between calls.
// Fails by an Exception (number 0) for streams that are not memory streams,
// otherwise by false with a log line (zlib errors, sizes of 64 MiB or more).
#pragma once

#include "iCodec.h"
#include "kelExport.h"

#include <cstdint>
#include <vector>

namespace Kel {

class cFileMem;

struct KEL_API CodecParamsZip
{
    CodecParamsZip(uint8_t compressionLevel) : level(compressionLevel) {}
    uint8_t level;
};

class KEL_API cCodecZIP : public iCodec
{
public:
    // Blocks announcing this many bytes or more are refused as corrupt.
    static constexpr unsigned int kMaxUncompressed = 0x4000000;

    bool encode(cFile& in, cFile& out, ...) override;
    bool encode(cFile& in, cFile& out, CodecParamsZip params);
    bool encodeEx(cFile& in, cFile& out, CodecParamsZip params);
    bool decode(cFile& in, cFile& out, ...) override;
    bool decode(cFileMem& in, cFileMem& out);
    bool decodeEx(cFileMem& in, cFileMem& out);
    // The length in the header at the stream's position, which stays; 0 when refused.
    unsigned int getUncompressedSize(cFile& stream) const;

private:
    bool _encode(cFile& in, cFile& out, int level);
    bool compressBlock(cFileMem& in, cFileMem& out, int level, unsigned int headerBytes);
    bool uncompressBlock(cFileMem& in, cFileMem& out, unsigned int n, unsigned int compressedLength);

    // Kept with the codec for callers that hand it buffers; the codec itself never uses them.
    std::vector<uint8_t> mBufferIn;
    std::vector<uint8_t> mBufferOut;
};

} // namespace Kel
