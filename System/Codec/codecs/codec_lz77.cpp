#include "codec_lz77.h"

#include "codecBits.h"

#include <cstring>

namespace Kel {

namespace {

constexpr int kMask = cCodecLZ77::kWindowSize - 1;
constexpr int kLookAhead = cCodecLZ77::kLookAhead;

// The tree's operations, here so that the encoder's loop inlines them: the
// members of an exported class are called through the symbol table.
template <class Node>
struct Tree
{
    static constexpr int kRoot = cCodecLZ77::kWindowSize;

    Node* nodes;
    const uint8_t* window;

    void init(int node)
    {
        nodes[kRoot].larger = node;
        nodes[node].parent = kRoot;
        nodes[node].larger = 0;
        nodes[node].smaller = 0;
    }

    void contract(int oldNode, int newNode)
    {
        const int parent = nodes[oldNode].parent;
        nodes[newNode].parent = parent;
        if (nodes[parent].larger == oldNode)
            nodes[parent].larger = newNode;
        else
            nodes[parent].smaller = newNode;
        nodes[oldNode].parent = 0;
    }

    void replace(int oldNode, int newNode)
    {
        const int parent = nodes[oldNode].parent;
        if (nodes[parent].smaller == oldNode)
            nodes[parent].smaller = newNode;
        else
            nodes[parent].larger = newNode;
        nodes[newNode] = nodes[oldNode];
        nodes[nodes[newNode].smaller].parent = newNode;
        nodes[nodes[newNode].larger].parent = newNode;
        nodes[oldNode].parent = 0;
    }

    int findNext(int node) const
    {
        int next = nodes[node].smaller;
        while (nodes[next].larger != 0)
            next = nodes[next].larger;
        return next;
    }

    void remove(int node)
    {
        if (nodes[node].parent == 0)
            return;
        if (nodes[node].larger == 0) {
            contract(node, nodes[node].smaller);
        } else if (nodes[node].smaller == 0) {
            contract(node, nodes[node].larger);
        } else {
            const int replacement = findNext(node);
            remove(replacement);
            replace(node, replacement);
        }
    }

    int add(int newNode, int* matchPosition)
    {
        if (newNode == cCodecLZ77::kEndPosition)
            return 0;
        int test = nodes[kRoot].larger;
        if (test == 0) {
            // Only an emptied tree gets here: the new string becomes its top.
            init(newNode);
            return 0;
        }
        int matchLength = 0;
        // More steps than nodes would mean a cycle; the walk stops with what it found.
        for (int step = 0; step <= cCodecLZ77::kWindowSize; ++step) {
            int i = 0;
            int delta = 0;
            for (; i < kLookAhead; ++i) {
                delta = window[(newNode + i) & kMask] - window[(test + i) & kMask];
                if (delta != 0)
                    break;
            }
            if (i >= matchLength) {
                matchLength = i;
                *matchPosition = test;
                if (matchLength >= kLookAhead) {
                    replace(test, newNode);
                    return matchLength;
                }
            }
            auto& child = delta >= 0 ? nodes[test].larger : nodes[test].smaller;
            if (child == 0) {
                child = newNode;
                nodes[newNode].parent = test;
                nodes[newNode].larger = 0;
                nodes[newNode].smaller = 0;
                return matchLength;
            }
            test = child;
        }
        return matchLength;
    }
};

} // namespace

void cCodecLZ77::InitTree(int node)
{
    Tree<sNode>{mTree, mWindow}.init(node);
}

void cCodecLZ77::ContractNode(int oldNode, int newNode)
{
    Tree<sNode>{mTree, mWindow}.contract(oldNode, newNode);
}

void cCodecLZ77::ReplaceNode(int oldNode, int newNode)
{
    Tree<sNode>{mTree, mWindow}.replace(oldNode, newNode);
}

int cCodecLZ77::FindNextNode(int node)
{
    return Tree<sNode>{mTree, mWindow}.findNext(node);
}

void cCodecLZ77::DeleteString(int node)
{
    Tree<sNode>{mTree, mWindow}.remove(node);
}

int cCodecLZ77::AddString(int newNode, int* matchPosition)
{
    return Tree<sNode>{mTree, mWindow}.add(newNode, matchPosition);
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
    Tree<sNode> tree{mTree, mWindow};
    tree.init(position);
    int matchLength = 0;
    int matchPosition = 0;
    while (lookAhead > 0) {
        if (matchLength > lookAhead)
            matchLength = lookAhead;
        int replaceCount;
        // A token in one write: its flag first, then its fields, each most significant bit first.
        if (matchLength <= kBreakEven) {
            bits.putLowFirst(1u | codecBits::reverseBits(mWindow[position], 8) << 1, 9);
            replaceCount = 1;
        } else {
            const uint32_t fields = static_cast<uint32_t>(matchPosition) << kLengthBits |
                                    static_cast<uint32_t>(matchLength - (kBreakEven + 1));
            bits.putLowFirst(codecBits::reverseBits(fields, kPositionBits + kLengthBits) << 1,
                             1 + kPositionBits + kLengthBits);
            replaceCount = matchLength;
        }
        for (int i = 0; i < replaceCount; ++i) {
            const int incoming = (position + kLookAhead) & kMask;
            tree.remove(incoming);
            uint8_t byte;
            if (source.next(byte))
                mWindow[incoming] = byte;
            else
                --lookAhead;
            position = (position + 1) & kMask;
            if (lookAhead > 0)
                matchLength = tree.add(position, &matchPosition);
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
    // Tokens are read through a 64-bit window, which may reach 16 bytes past the data.
    constexpr size_t kPadding = 16;
    const std::vector<uint8_t> bytes = codecBits::readRemaining(in, kPadding);
    const size_t last = (bytes.size() - kPadding) * 8;
    // The output is gathered behind the 4096 bytes before it, so a match copies
    // from a fixed distance back instead of through the ring. Window position p
    // holds what was written there last, or 0 (a sound stream only names bytes
    // written in this call; a hostile one must not bring back an earlier call's).
    constexpr int kChunk = 16384;
    uint8_t buffer[kWindowSize + kChunk + kLookAhead];
    std::memset(buffer, 0, kWindowSize);
    int at = kWindowSize;
    int position = 1;
    size_t bit = 0;
    // Bits beyond the data read as 0, so a token that starts there is the end token.
    while (bit < last) {
        const uint64_t window = codecBits::bitWindow(bytes.data(), bit);
        if (window & 1u) {
            buffer[at++] = static_cast<uint8_t>(codecBits::reverseBits(static_cast<uint32_t>(window >> 1), 8));
            position = (position + 1) & kMask;
            bit += 9;
        } else {
            const uint32_t fields =
                codecBits::reverseBits(static_cast<uint32_t>(window >> 1), kPositionBits + kLengthBits);
            const int matchPosition = static_cast<int>(fields >> kLengthBits);
            if (matchPosition == kEndPosition)
                break;
            const int length = static_cast<int>(fields & ((1u << kLengthBits) - 1)) + kBreakEven + 1;
            const int distance = ((position - matchPosition - 1) & kMask) + 1;
            const uint8_t* from = buffer + at - distance;
            if (distance >= kLookAhead)
                std::memcpy(buffer + at, from, kLookAhead);
            else
                for (int i = 0; i < length; ++i)
                    buffer[at + i] = from[i];
            at += length;
            position = (position + length) & kMask;
            bit += 1 + kPositionBits + kLengthBits;
        }
        if (at >= kWindowSize + kChunk) {
            out.write(buffer + kWindowSize, static_cast<unsigned int>(at - kWindowSize));
            std::memmove(buffer, buffer + at - kWindowSize, kWindowSize);
            at = kWindowSize;
        }
    }
    if (at > kWindowSize)
        out.write(buffer + kWindowSize, static_cast<unsigned int>(at - kWindowSize));
    // The window as the ring of the last 4096 bytes leaves it.
    for (int i = 0; i < kWindowSize; ++i)
        mWindow[(position + i) & kMask] = buffer[at - kWindowSize + i];
    return false;
}

} // namespace Kel
