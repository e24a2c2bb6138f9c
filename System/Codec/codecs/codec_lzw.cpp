#include "codec_lzw.h"

#include "codecBits.h"
#include "kelException.h"

#include "MemMgr.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Kel {

// Every string the decoder has written lies in its output: the string of code k
// is the string of its parent and the first byte of the string after it, as
// they were written. So a code is expanded by copying what it stood for when it
// was written, from the output kept since, instead of walking its parents.
struct cCodecLZW::sStrings
{
    static constexpr unsigned int kHistory = 1u << 18;
    // What stays after the history is written out: the newest strings, and room for the longest.
    static constexpr unsigned int kKept = 1u << 17;

    // Where the string of a code began in the output, counted from the
    // dictionary's last reset, and its length: together, as they are read together.
    struct sSpan
    {
        uint32_t start;
        uint32_t length;
    };

    sSpan spans[kTableSize];
    // Strings are copied in blocks of 16 bytes, which may run past their end.
    uint8_t history[kHistory + 16];
};

namespace {

// The dictionary's lookups, here so that the coding loops inline them: the
// members of an exported class are called through the symbol table.
template <class Record>
unsigned int findChild(const Record* records, int parent, int character)
{
    constexpr unsigned int kTableSize = cCodecLZW::kTableSize;
    unsigned int index = (static_cast<unsigned int>(character) << 7) ^ static_cast<unsigned int>(parent);
    const unsigned int offset = index == 0 ? 1 : kTableSize - index;
    for (;;) {
        const Record& entry = records[index];
        if (entry.code_value == -1 || (entry.parent_code == parent && entry.character == character))
            return index;
        if (index >= offset)
            index -= offset;
        else
            index += kTableSize - offset;
    }
}

template <class Record>
unsigned int decodeString(const Record* records, uint8_t* stack, unsigned int count, unsigned int code)
{
    // Parents always name earlier codes, so the walk ends; the bound keeps a damaged dictionary inside the stack.
    while (code > 255 && count < cCodecLZW::kTableSize - 1) {
        stack[count++] = records[code].character;
        code = static_cast<unsigned int>(records[code].parent_code);
    }
    stack[count++] = static_cast<uint8_t>(code);
    return count;
}

} // namespace

cCodecLZW::cCodecLZW(const cCodecLZW& other) : iCodec(other)
{
    copyFrom(other);
}

cCodecLZW& cCodecLZW::operator=(const cCodecLZW& other)
{
    if (this != &other)
        copyFrom(other);
    return *this;
}

cCodecLZW::~cCodecLZW()
{
    MemMgr::std_free(mRecords, 0);
}

void cCodecLZW::copyFrom(const cCodecLZW& other)
{
    if (!other.mRecords) {
        MemMgr::std_free(mRecords, 0);
        mRecords = nullptr;
        mStrings = nullptr;
        std::fill(std::begin(mDictionary), std::end(mDictionary), nullptr);
    } else {
        // Records that cannot be had now are obtained by the next coding call.
        if (!mRecords)
            obtainRecords();
        if (mRecords)
            std::memcpy(mRecords, other.mRecords, sizeof(sDictionary) * kTableSize);
    }
    std::memcpy(mDecodeStack, other.mDecodeStack, sizeof mDecodeStack);
    mNextCode = other.mNextCode;
    mCodeWidth = other.mCodeWidth;
    mNextBumpCode = other.mNextBumpCode;
}

bool cCodecLZW::obtainRecords()
{
    constexpr size_t recordBytes = sizeof(sDictionary) * kTableSize;
    static_assert(recordBytes % alignof(sStrings) == 0);
    auto* block = static_cast<uint8_t*>(MemMgr::std_alloc(recordBytes + sizeof(sStrings), 0));
    if (!block)
        return false;
    mRecords = reinterpret_cast<sDictionary*>(block);
    mStrings = reinterpret_cast<sStrings*>(block + recordBytes);
    for (unsigned int i = 0; i < kTableSize; ++i)
        mDictionary[i] = mRecords + i;
    return true;
}

void cCodecLZW::InitializeStorage()
{
    if (!mRecords && !obtainRecords())
        throw Exception(9, "Error allocating dictionary space", "cCodecLZW::InitializeStorage",
                        "System/Codec/codecs/codec_lzw", 185);
}

void cCodecLZW::InitializeDictionary()
{
    for (unsigned int i = 0; i < kTableSize; ++i)
        mRecords[i].code_value = -1;
    mNextCode = kFirstCode;
    mCodeWidth = 9;
    mNextBumpCode = 511;
}

unsigned int cCodecLZW::find_child_node(int parent, int character)
{
    return findChild(mRecords, parent, character);
}

unsigned int cCodecLZW::decode_string(unsigned int count, unsigned int code)
{
    return decodeString(mRecords, mDecodeStack, count, code);
}

bool cCodecLZW::encode(cFile& in, cFile& out, ...)
{
    InitializeStorage();
    InitializeDictionary();
    codecBits::ByteSource source(in);
    codecBits::BitWriter bits;
    bits.reserve(size_t{in.size() > in.tell() ? in.size() - in.tell() : 0} + 8);

    uint8_t byte;
    unsigned int stringCode = source.next(byte) ? byte : kEndOfStream;
    while (source.next(byte)) {
        sDictionary& entry = mRecords[findChild(mRecords, static_cast<int>(stringCode), byte)];
        if (entry.code_value != -1) {
            stringCode = static_cast<unsigned int>(entry.code_value);
            continue;
        }
        entry.code_value = mNextCode++;
        entry.parent_code = static_cast<int32_t>(stringCode);
        entry.character = byte;
        bits.putValue(stringCode, static_cast<unsigned int>(mCodeWidth));
        stringCode = byte;
        if (mNextCode > kMaxCode) {
            bits.putValue(kFlushCode, static_cast<unsigned int>(mCodeWidth));
            InitializeDictionary();
        } else if (mNextCode > mNextBumpCode) {
            bits.putValue(kBumpCode, static_cast<unsigned int>(mCodeWidth));
            ++mCodeWidth;
            mNextBumpCode = static_cast<uint16_t>(2 * mNextBumpCode + 1);
        }
    }
    bits.putValue(stringCode, static_cast<unsigned int>(mCodeWidth));
    bits.putValue(kEndOfStream, static_cast<unsigned int>(mCodeWidth));
    const std::vector<uint8_t>& bytes = bits.finish();
    out.write(bytes.data(), static_cast<unsigned int>(bytes.size()));
    return false;
}

bool cCodecLZW::decode(cFile& in, cFile& out, ...)
{
    constexpr size_t kPadding = 8;
    const std::vector<uint8_t> bytes = codecBits::readRemaining(in, kPadding);
    const size_t last = (bytes.size() - kPadding) * 8;
    InitializeStorage();
    size_t bit = 0;
    // False when the code would need bits beyond the data.
    const auto readCode = [&](unsigned int width, unsigned int& code) {
        if (bit + width > last)
            return false;
        code = codecBits::reverseBits(static_cast<uint32_t>(codecBits::bitWindow(bytes.data(), bit)), width);
        bit += width;
        return true;
    };

    // The history holds the output from total - filled on; what lies before
    // written has gone to out.
    sStrings& strings = *mStrings;
    uint8_t* const history = strings.history;
    uint64_t total = 0;
    unsigned int filled = 0;
    unsigned int written = 0;
    const auto writeOut = [&] {
        if (filled > written)
            out.write(history + written, filled - written);
        written = filled;
    };
    // Room for a string at the end, keeping the newest output.
    const auto makeRoom = [&](unsigned int length) {
        if (filled + length <= sStrings::kHistory)
            return;
        writeOut();
        std::memmove(history, history + filled - sStrings::kKept, sStrings::kKept);
        filled = written = sStrings::kKept;
    };

    // The counters live in locals while the codes run and go back to the members at the end.
    unsigned int nextCode = kFirstCode;
    unsigned int width = 9;
    bool ended = false;
    for (bool more = true; more;) {
        // The decoder reads only entries below next code, each written since
        // the reset, so a reset clears no records: a stream of flush codes costs
        // no more than its length.
        nextCode = kFirstCode;
        width = 9;
        const uint64_t reset = total;
        unsigned int oldCode;
        // After a reset only a single byte can follow.
        if (!readCode(9, oldCode) || oldCode > kEndOfStream)
            break;
        if (oldCode == kEndOfStream) {
            ended = true;
            break;
        }
        makeRoom(1);
        history[filled++] = static_cast<uint8_t>(oldCode);
        uint64_t oldStart = total++;
        unsigned int oldLength = 1;
        for (;;) {
            unsigned int newCode;
            if (!readCode(width, newCode)) {
                more = false;
                break;
            }
            if (newCode == kEndOfStream) {
                ended = true;
                more = false;
                break;
            }
            if (newCode == kFlushCode)
                break;
            if (newCode == kBumpCode) {
                if (width >= 15) {
                    more = false;
                    break;
                }
                ++width;
                continue;
            }
            if (newCode > nextCode || nextCode >= kTableSize) {
                more = false;
                break;
            }
            const uint64_t newStart = total;
            unsigned int length;
            if (newCode <= 255) {
                length = 1;
                makeRoom(1);
                history[filled] = static_cast<uint8_t>(newCode);
            } else if (newCode == nextCode) {
                // The string being defined: the previous one and its own first byte, copied forward.
                length = oldLength + 1;
                makeRoom(length);
                const uint8_t* from = history + filled - (total - oldStart);
                for (unsigned int i = 0; i < length; ++i)
                    history[filled + i] = from[i];
            } else {
                const sStrings::sSpan span = strings.spans[newCode];
                const uint64_t distance = total - (reset + span.start);
                length = span.length;
                makeRoom(length);
                if (distance <= filled) {
                    uint8_t* to = history + filled;
                    const uint8_t* from = to - distance;
                    if (distance >= 16)
                        for (unsigned int i = 0; i < length; i += 16)
                            std::memcpy(to + i, from + i, 16);
                    else
                        std::memcpy(to, from, length);
                } else {
                    // Older than the history: rebuilt from its parents.
                    const unsigned int count = decodeString(mRecords, mDecodeStack, 0, newCode);
                    length = count;
                    for (unsigned int i = 0; i < count; ++i)
                        history[filled + i] = mDecodeStack[count - 1 - i];
                }
            }
            const uint8_t character = history[filled];
            filled += length;
            total += length;
            sDictionary& entry = mRecords[nextCode];
            entry.code_value = static_cast<int32_t>(nextCode);
            entry.parent_code = static_cast<int32_t>(oldCode);
            entry.character = character;
            strings.spans[nextCode] = {static_cast<uint32_t>(oldStart - reset), oldLength + 1};
            ++nextCode;
            oldCode = newCode;
            oldStart = newStart;
            oldLength = length;
        }
    }
    mNextCode = static_cast<uint16_t>(nextCode);
    mCodeWidth = static_cast<int32_t>(width);
    mNextBumpCode = 511;
    writeOut();
    return ended;
}

} // namespace Kel
