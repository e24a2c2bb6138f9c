#include "codec_lzw.h"

#include "codecBits.h"
#include "kelException.h"

#include "MemMgr.h"

#include <cstring>

namespace Kel {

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
    for (sDictionary*& record : mDictionary) {
        MemMgr::std_free(record, 0);
        record = nullptr;
    }
}

void cCodecLZW::copyFrom(const cCodecLZW& other)
{
    for (unsigned int i = 0; i < kTableSize; ++i) {
        if (!other.mDictionary[i]) {
            MemMgr::std_free(mDictionary[i], 0);
            mDictionary[i] = nullptr;
            continue;
        }
        // A record that cannot be had now is obtained by the next coding call.
        if (!mDictionary[i])
            mDictionary[i] = static_cast<sDictionary*>(MemMgr::std_alloc(sizeof(sDictionary), 0));
        if (mDictionary[i])
            *mDictionary[i] = *other.mDictionary[i];
    }
    std::memcpy(mDecodeStack, other.mDecodeStack, sizeof mDecodeStack);
    mNextCode = other.mNextCode;
    mCodeWidth = other.mCodeWidth;
    mNextBumpCode = other.mNextBumpCode;
}

void cCodecLZW::InitializeStorage()
{
    for (sDictionary*& record : mDictionary) {
        if (record)
            continue;
        record = static_cast<sDictionary*>(MemMgr::std_alloc(sizeof(sDictionary), 0));
        if (!record)
            throw Exception(9, "Error allocating dictionary space", "cCodecLZW::InitializeStorage",
                            "System/Codec/codecs/codec_lzw", 185);
    }
}

void cCodecLZW::InitializeDictionary()
{
    for (sDictionary* record : mDictionary)
        record->code_value = -1;
    mNextCode = kFirstCode;
    mCodeWidth = 9;
    mNextBumpCode = 511;
}

unsigned int cCodecLZW::find_child_node(int parent, int character)
{
    unsigned int index = (static_cast<unsigned int>(character) << 7) ^ static_cast<unsigned int>(parent);
    const unsigned int offset = index == 0 ? 1 : kTableSize - index;
    for (;;) {
        const sDictionary& entry = *mDictionary[index];
        if (entry.code_value == -1 || (entry.parent_code == parent && entry.character == character))
            return index;
        if (index >= offset)
            index -= offset;
        else
            index += kTableSize - offset;
    }
}

unsigned int cCodecLZW::decode_string(unsigned int count, unsigned int code)
{
    // Parents always name earlier codes, so the walk ends; the bound keeps a damaged dictionary inside the stack.
    while (code > 255 && count < kTableSize - 1) {
        mDecodeStack[count++] = mDictionary[code]->character;
        code = static_cast<unsigned int>(mDictionary[code]->parent_code);
    }
    mDecodeStack[count++] = static_cast<uint8_t>(code);
    return count;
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
        sDictionary& entry = *mDictionary[find_child_node(static_cast<int>(stringCode), byte)];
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
    const std::vector<uint8_t> bytes = codecBits::readRemaining(in);
    InitializeStorage();
    codecBits::BitReader bits(bytes.data(), bytes.size());
    codecBits::ByteSink sink(out);
    for (;;) {
        InitializeDictionary();
        unsigned int oldCode = bits.getValue(9);
        if (!bits.inside())
            return false;
        if (oldCode == kEndOfStream)
            return true;
        // After a reset only a single byte can follow.
        if (oldCode > 255)
            return false;
        sink.put(static_cast<uint8_t>(oldCode));
        uint8_t character = static_cast<uint8_t>(oldCode);
        for (;;) {
            const unsigned int newCode = bits.getValue(static_cast<unsigned int>(mCodeWidth));
            if (!bits.inside())
                return false;
            if (newCode == kEndOfStream)
                return true;
            if (newCode == kFlushCode)
                break;
            if (newCode == kBumpCode) {
                if (mCodeWidth >= 15)
                    return false;
                ++mCodeWidth;
                continue;
            }
            if (newCode > mNextCode || mNextCode >= kTableSize)
                return false;
            unsigned int count;
            if (newCode == mNextCode) {
                mDecodeStack[0] = character;
                count = decode_string(1, oldCode);
            } else {
                count = decode_string(0, newCode);
            }
            character = mDecodeStack[count - 1];
            while (count > 0)
                sink.put(mDecodeStack[--count]);
            sDictionary& entry = *mDictionary[mNextCode];
            entry.code_value = mNextCode;
            entry.parent_code = static_cast<int32_t>(oldCode);
            entry.character = character;
            ++mNextCode;
            oldCode = newCode;
        }
    }
}

} // namespace Kel
