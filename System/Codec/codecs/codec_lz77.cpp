#include "codec_lz77.h"

#include "codecBits.h"

#include <cstring>

namespace Kel {

namespace {

constexpr int kMask = cCodecLZ77::kWindowSize - 1;

} // namespace

void cCodecLZ77::InitTree(int node)
{
    mTree[kRoot].larger = node;
    mTree[node].parent = kRoot;
    mTree[node].larger = 0;
    mTree[node].smaller = 0;
}

void cCodecLZ77::ContractNode(int oldNode, int newNode)
{
    const int parent = mTree[oldNode].parent;
    mTree[newNode].parent = parent;
    if (mTree[parent].larger == oldNode)
        mTree[parent].larger = newNode;
    else
        mTree[parent].smaller = newNode;
    mTree[oldNode].parent = 0;
}

void cCodecLZ77::ReplaceNode(int oldNode, int newNode)
{
    const int parent = mTree[oldNode].parent;
    if (mTree[parent].smaller == oldNode)
        mTree[parent].smaller = newNode;
    else
        mTree[parent].larger = newNode;
    mTree[newNode] = mTree[oldNode];
    mTree[mTree[newNode].smaller].parent = newNode;
    mTree[mTree[newNode].larger].parent = newNode;
    mTree[oldNode].parent = 0;
}

int cCodecLZ77::FindNextNode(int node)
{
    int next = mTree[node].smaller;
    while (mTree[next].larger != 0)
        next = mTree[next].larger;
    return next;
}

void cCodecLZ77::DeleteString(int node)
{
    if (mTree[node].parent == 0)
        return;
    if (mTree[node].larger == 0) {
        ContractNode(node, mTree[node].smaller);
    } else if (mTree[node].smaller == 0) {
        ContractNode(node, mTree[node].larger);
    } else {
        const int replacement = FindNextNode(node);
        DeleteString(replacement);
        ReplaceNode(node, replacement);
    }
}

int cCodecLZ77::AddString(int newNode, int* matchPosition)
{
    if (newNode == kEndPosition)
        return 0;
    int test = mTree[kRoot].larger;
    if (test == 0) {
        // Only an emptied tree gets here: the new string becomes its top.
        InitTree(newNode);
        return 0;
    }
    int matchLength = 0;
    // More steps than nodes would mean a cycle; the walk stops with what it found.
    for (int step = 0; step <= kWindowSize; ++step) {
        int i = 0;
        int delta = 0;
        for (; i < kLookAhead; ++i) {
            delta = mWindow[(newNode + i) & kMask] - mWindow[(test + i) & kMask];
            if (delta != 0)
                break;
        }
        if (i >= matchLength) {
            matchLength = i;
            *matchPosition = test;
            if (matchLength >= kLookAhead) {
                ReplaceNode(test, newNode);
                return matchLength;
            }
        }
        int32_t& child = delta >= 0 ? mTree[test].larger : mTree[test].smaller;
        if (child == 0) {
            child = newNode;
            mTree[newNode].parent = test;
            mTree[newNode].larger = 0;
            mTree[newNode].smaller = 0;
            return matchLength;
        }
        test = child;
    }
    return matchLength;
}

bool cCodecLZ77::encode(cFile& in, cFile& out, ...)
{
    std::memset(mTree, 0, sizeof mTree);
    codecBits::ByteSource source(in);
    codecBits::BitWriter bits;
    bits.reserve(size_t{in.size() > in.tell() ? in.size() - in.tell() : 0} + 8);

    int position = 1;
    int lookAhead = 0;
    for (uint8_t byte; lookAhead < kLookAhead && source.next(byte); ++lookAhead)
        mWindow[position + lookAhead] = byte;
    InitTree(position);
    int matchLength = 0;
    int matchPosition = 0;
    while (lookAhead > 0) {
        if (matchLength > lookAhead)
            matchLength = lookAhead;
        int replaceCount;
        if (matchLength <= kBreakEven) {
            bits.putBit(true);
            bits.putValue(mWindow[position], 8);
            replaceCount = 1;
        } else {
            bits.putBit(false);
            bits.putValue(static_cast<uint32_t>(matchPosition), kPositionBits);
            bits.putValue(static_cast<uint32_t>(matchLength - (kBreakEven + 1)), kLengthBits);
            replaceCount = matchLength;
        }
        for (int i = 0; i < replaceCount; ++i) {
            const int incoming = (position + kLookAhead) & kMask;
            DeleteString(incoming);
            uint8_t byte;
            if (source.next(byte))
                mWindow[incoming] = byte;
            else
                --lookAhead;
            position = (position + 1) & kMask;
            if (lookAhead > 0)
                matchLength = AddString(position, &matchPosition);
        }
    }
    bits.putBit(false);
    bits.putValue(kEndPosition, kPositionBits);
    const std::vector<uint8_t>& bytes = bits.finish();
    out.write(bytes.data(), static_cast<unsigned int>(bytes.size()));
    return false;
}

bool cCodecLZ77::decode(cFile& in, cFile& out, ...)
{
    const std::vector<uint8_t> bytes = codecBits::readRemaining(in);
    codecBits::BitReader bits(bytes.data(), bytes.size());
    codecBits::ByteSink sink(out);
    // A sound stream only names bytes written in this call; a hostile one must
    // not bring back what an earlier call left in the window.
    std::memset(mWindow, 0, sizeof mWindow);
    int position = 1;
    for (;;) {
        if (bits.getBit()) {
            const auto byte = static_cast<uint8_t>(bits.getValue(8));
            sink.put(byte);
            mWindow[position] = byte;
            position = (position + 1) & kMask;
            continue;
        }
        const int matchPosition = static_cast<int>(bits.getValue(kPositionBits));
        if (matchPosition == kEndPosition)
            break;
        const int length = static_cast<int>(bits.getValue(kLengthBits)) + kBreakEven + 1;
        for (int i = 0; i < length; ++i) {
            const uint8_t byte = mWindow[(matchPosition + i) & kMask];
            sink.put(byte);
            mWindow[position] = byte;
            position = (position + 1) & kMask;
        }
    }
    return false;
}

} // namespace Kel
