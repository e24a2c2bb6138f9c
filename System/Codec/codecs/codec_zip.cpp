/*
 * Packs data with zlib into memory files behind a small header: the uncompressed length, and in
 * the Ex form the compressed length too, four bytes each. Both directions enlarge the output
 * first, let zlib write straight into its buffer at the current position, then trim it to the real
 * end. The plain form takes everything up to the end of the input as its block, while an Ex block
 * knows its length and can be followed by other data. When zlib fails, the output gets its former
 * size and position back.
 */
#include "codec_zip.h"

#include "fileMem.h"
#include "kelException.h"
#include "logManager.h"

#include <zlib.h>

#include <climits>
#include <cstring>

namespace Kel {

namespace {

constexpr const char* kCodecFile = "System/Codec/codecs/codec_zip";

// Null unless both the type tag and the dynamic cast say the stream is a memory file.
cFileMem* memoryStream(cFile& stream)
{
    return stream.getType() == FILE_CLASS_MEMORY ? dynamic_cast<cFileMem*>(&stream) : nullptr;
}

// Throws before either stream is touched; callers rely on it when they dereference memoryStream()
// without a check.
void requireMemoryStreams(cFile& in, cFile& out, const char* source, int line)
{
    if (!memoryStream(in) || !memoryStream(out))
        throw Exception(0, "Only cFileMem supported!", source, kCodecFile, line);
}

void report(const char* format, int value)
{
    if (LogManager::checkDefLogLevel(3))
        LogManager::defLevelMessage(format, value);
}

void reportInvalidSize(const char* text)
{
    if (LogManager::checkDefLogLevel(3))
        LogManager::defLevelMessage("%s", text);
}

// A position beyond the end counts as nothing left; the plain subtraction would wrap to a huge
// unsigned number.
unsigned int remaining(const cFileMem& stream)
{
    return stream.size() > stream.tell() ? stream.size() - stream.tell() : 0;
}

// A zero-length source may have no buffer at all; zlib still wants a pointer.
const Bytef* sourceBytes(const cFileMem& stream)
{
    static const Bytef none = 0;
    return stream.getData() ? stream.getData() + stream.tell() : &none;
}

// Copied bytewise because the offset may be unaligned; the value is stored in the machine's own
// byte order.
void putLength(cFileMem& out, unsigned int at, uint32_t value)
{
    std::memcpy(out.getData() + at, &value, 4);
}

} // namespace

bool cCodecZIP::encode(cFile& in, cFile& out, ...)
{
    return _encode(in, out, 5);
}

bool cCodecZIP::encode(cFile& in, cFile& out, CodecParamsZip params)
{
    return _encode(in, out, params.level);
}

bool cCodecZIP::_encode(cFile& in, cFile& out, int level)
{
    requireMemoryStreams(in, out, "cCodecZIP::encode", 57);
    return compressBlock(*memoryStream(in), *memoryStream(out), level, 4);
}

bool cCodecZIP::encodeEx(cFile& in, cFile& out, CodecParamsZip params)
{
    requireMemoryStreams(in, out, "cCodecZIP::encode", 185);
    return compressBlock(*memoryStream(in), *memoryStream(out), params.level, 8);
}

// headerBytes is 4 for the plain form and 8 for the one that also records the compressed length.
bool cCodecZIP::compressBlock(cFileMem& in, cFileMem& out, int level, unsigned int headerBytes)
{
    const unsigned int n = remaining(in);
    const unsigned int p = out.tell();
    const unsigned int sizeBefore = out.size();
    // compressBound gives zlib's worst case, so even data that grows under compression fits.
    const uLong room = compressBound(n) + 256;
    const size_t total = size_t{p} + headerBytes + room;
    if (total > UINT_MAX || !out.resize(static_cast<unsigned int>(total))) {
        report("cCodecZIP::encode(): Error %d\n", Z_MEM_ERROR);
        return false;
    }
    // Goes in as the room available and comes back as the bytes written.
    uLongf compressed = room;
    const int result = compress2(out.getData() + p + headerBytes, &compressed, sourceBytes(in), n, level);
    if (result != Z_OK) {
        out.resize(sizeBefore);
        out.seek(p);
        report("cCodecZIP::encode(): Error %d\n", result);
        return false;
    }
    putLength(out, p, n);
    if (headerBytes == 8)
        putLength(out, p + 4, static_cast<uint32_t>(compressed));
    // With p = 10, a 4-byte header and 100 compressed bytes, the data starts at 14 and the output
    // ends at 114. Whatever the output held beyond that is cut off.
    const unsigned int end = p + headerBytes + static_cast<unsigned int>(compressed);
    out.resize(end);
    out.seek(end);
    in.seek(in.size());
    return true;
}

bool cCodecZIP::decode(cFile& in, cFile& out, ...)
{
    requireMemoryStreams(in, out, "cCodecZIP::decode", 80);
    return decode(*memoryStream(in), *memoryStream(out));
}

bool cCodecZIP::decode(cFileMem& in, cFileMem& out)
{
    uint32_t n = 0;
    if (in.read(&n, 4) != 4) {
        report("cCodecZIP::decode(): Error %d\n", Z_DATA_ERROR);
        return false;
    }
    // Checked before the length is used to size the output, so a damaged header cannot ask for a
    // huge buffer.
    if (n >= kMaxUncompressed) {
        reportInvalidSize("cCodecZIP::decode(): invalid uncompressed size - memory corrupt?\n");
        return false;
    }
    return uncompressBlock(in, out, n, remaining(in));
}

bool cCodecZIP::decodeEx(cFileMem& in, cFileMem& out)
{
    uint32_t header[2] = {0, 0};
    if (in.read(header, 8) != 8) {
        report("cCodecZIP::decode(): Error %d\n", Z_DATA_ERROR);
        return false;
    }
    if (header[0] >= kMaxUncompressed) {
        reportInvalidSize("cCodecZIP::decode(): invalid uncompressed size - memory corrupt?\n");
        return false;
    }
    // A block claiming more bytes than the stream holds would be read past its end.
    if (header[1] > remaining(in)) {
        report("cCodecZIP::decode(): Error %d\n", Z_DATA_ERROR);
        return false;
    }
    return uncompressBlock(in, out, header[0], header[1]);
}

// Expects the input just past the header, where a failure also leaves it.
bool cCodecZIP::uncompressBlock(cFileMem& in, cFileMem& out, unsigned int n, unsigned int compressedLength)
{
    const unsigned int q = out.tell();
    const unsigned int sizeBefore = out.size();
    const size_t total = size_t{q} + n + 256;
    if (total > UINT_MAX || !out.resize(static_cast<unsigned int>(total))) {
        report("cCodecZIP::decode(): Error %d\n", Z_MEM_ERROR);
        return false;
    }
    uLongf length = uLongf{n} + 256;
    const int result = uncompress(out.getData() + q, &length, sourceBytes(in), compressedLength);
    if (result != Z_OK) {
        out.resize(sizeBefore);
        out.seek(q);
        report("cCodecZIP::decode(): Error %d\n", result);
        return false;
    }
    in.seek(in.tell() + compressedLength);
    // The end follows the length zlib reported, not the n of the header.
    const unsigned int end = q + static_cast<unsigned int>(length);
    out.resize(end);
    out.seek(end);
    return true;
}

// Peeks at the header: the position is put back before the result is judged, so a short read
// restores it too. Zero can mean an empty block, a missing header or a length out of range.
unsigned int cCodecZIP::getUncompressedSize(cFile& stream) const
{
    const unsigned int position = stream.tell();
    uint32_t n = 0;
    const unsigned int got = stream.read(&n, 4);
    stream.seek(position);
    if (got != 4)
        return 0;
    if (n >= kMaxUncompressed) {
        reportInvalidSize("cCodecZIP::getUncompressedSize(): invalid uncompressed size - memory corrupt?\n");
        return 0;
    }
    return n;
}

} // namespace Kel
