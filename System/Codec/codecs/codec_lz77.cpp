#include "codec_lz77.h"

#include "codecBits.h"

#include <bit>
#include <cstring>
#include <type_traits>

namespace Kel {

namespace {

constexpr int kMask = cCodecLZ77::kWindowSize - 1;
constexpr int kLookAhead = cCodecLZ77::kLookAhead;

constexpr int kNodes = cCodecLZ77::kWindowSize + 1;
constexpr int kSmaller = 0, kLarger = 1;

// The tree as the codec keeps it, three 32-bit links per node.
template <class Node>
struct NodeLinks
{
    Node* nodes;

    int parent(int node) const { return nodes[node].parent; }
    void setParent(int node, int parent) { nodes[node].parent = parent; }
    int child(int node, int side) const { return side == kLarger ? nodes[node].larger : nodes[node].smaller; }
    void setChild(int node, int side, int child) { (side == kLarger ? nodes[node].larger : nodes[node].smaller) = child; }
};

// The same tree for the encoder's loop: each node's children (below 4096, 12
// bits each) and the first five bytes of its string in one word, so that most
// steps of the walk read one word and no window bytes; parents apart.
struct PackedLinks
{
    static constexpr int kKeyShift = 24;

    uint64_t* entries;
    uint16_t* parents;

    int parent(int node) const { return parents[node]; }
    void setParent(int node, int parent) { parents[node] = static_cast<uint16_t>(parent); }
    int child(int node, int side) const { return int(entries[node] >> (12 * side)) & 0xFFF; }
    void setChild(int node, int side, int child)
    {
        const int shift = 12 * side;
        entries[node] = (entries[node] & ~(uint64_t{0xFFF} << shift)) | uint64_t(child) << shift;
    }
};

// The tree's operations, here so that the encoder's loop inlines them: the
// members of an exported class are called through the symbol table.
template <class Links>
struct Tree
{
    static constexpr int kRoot = cCodecLZ77::kWindowSize;

    Links links;
    const uint8_t* window;

    void init(int node)
    {
        links.setChild(kRoot, kLarger, node);
        links.setParent(node, kRoot);
        links.setChild(node, kLarger, 0);
        links.setChild(node, kSmaller, 0);
        setKey(node, word(node));
    }

    void contract(int oldNode, int newNode)
    {
        const int parent = links.parent(oldNode);
        links.setParent(newNode, parent);
        links.setChild(parent, links.child(parent, kLarger) == oldNode ? kLarger : kSmaller, newNode);
        links.setParent(oldNode, 0);
    }

    void replace(int oldNode, int newNode)
    {
        const int parent = links.parent(oldNode);
        links.setChild(parent, links.child(parent, kSmaller) == oldNode ? kSmaller : kLarger, newNode);
        const int smaller = links.child(oldNode, kSmaller), larger = links.child(oldNode, kLarger);
        links.setParent(newNode, parent);
        links.setChild(newNode, kSmaller, smaller);
        links.setChild(newNode, kLarger, larger);
        links.setParent(smaller, newNode);
        links.setParent(larger, newNode);
        links.setParent(oldNode, 0);
    }

    int findNext(int node) const
    {
        int next = links.child(node, kSmaller);
        while (links.child(next, kLarger) != 0)
            next = links.child(next, kLarger);
        return next;
    }

    void remove(int node)
    {
        if (links.parent(node) == 0)
            return;
        if (links.child(node, kLarger) == 0) {
            contract(node, links.child(node, kSmaller));
        } else if (links.child(node, kSmaller) == 0) {
            contract(node, links.child(node, kLarger));
        } else {
            const int replacement = findNext(node);
            remove(replacement);
            replace(node, replacement);
        }
    }

    // Ring bytes at .. at + 7, the first the most significant, so that words
    // compare as the strings do; the few that wrap are gathered byte by byte.
    uint64_t word(int at) const
    {
        uint64_t bytes = 0;
        if (at <= cCodecLZ77::kWindowSize - 8) {
            std::memcpy(&bytes, window + at, sizeof bytes);
            return std::endian::native == std::endian::little ? __builtin_bswap64(bytes) : bytes;
        }
        for (int i = 0; i < 8; ++i)
            bytes = bytes << 8 | window[(at + i) & kMask];
        return bytes;
    }

    static constexpr bool kKeyed = std::is_same_v<Links, PackedLinks>;
    static constexpr uint64_t kKeyBits = ~uint64_t{0} << PackedLinks::kKeyShift;

    void setKey(int node, uint64_t head)
    {
        if constexpr (kKeyed)
            links.entries[node] = (links.entries[node] & ~kKeyBits) | (head & kKeyBits);
    }

    int add(int newNode, int* matchPosition)
    {
        if (newNode == cCodecLZ77::kEndPosition)
            return 0;
        int test = links.child(kRoot, kLarger);
        if (test == 0) {
            // Only an emptied tree gets here: the new string becomes its top.
            init(newNode);
            return 0;
        }
        static_assert(kLookAhead == 17, "the strings compare as two words and a byte");
        // The new string as two words and its last byte, compared a word at a
        // time: the bytes in common up to kLookAhead, and the first differing
        // byte decides the side.
        const uint64_t head = word(newNode), middle = word((newNode + 8) & kMask);
        const uint8_t tail = window[(newNode + 16) & kMask];
        // The new string becomes a leaf, the given child of the last node met.
        const auto attach = [&](int parent, int side) {
            links.setChild(parent, side, newNode);
            links.setParent(newNode, parent);
            links.setChild(newNode, kLarger, 0);
            links.setChild(newNode, kSmaller, 0);
            setKey(newNode, head);
        };
        int matchLength = 0;
        int position = *matchPosition;
        // More steps than nodes would mean a cycle; the walk stops with what it found.
        for (int step = 0; step <= cCodecLZ77::kWindowSize; ++step) {
            if constexpr (kKeyed) {
                // Most turns are decided within the five bytes kept in the node,
                // by selects rather than branches, the next node one load away.
                const uint64_t entry = links.entries[test];
                const uint64_t key = entry & kKeyBits;
                if (key != (head & kKeyBits)) {
                    const int same = __builtin_clzll(key ^ head) >> 3;
                    const int better = -int(same >= matchLength);
                    matchLength ^= (matchLength ^ same) & better;
                    position ^= (position ^ test) & better;
                    const bool larger = head > key;
                    const int smallerChild = int(entry) & 0xFFF, largerChild = int(entry >> 12) & 0xFFF;
                    const int next = larger ? largerChild : smallerChild;
                    if (next == 0) {
                        attach(test, larger ? kLarger : kSmaller);
                        break;
                    }
                    test = next;
                    continue;
                }
            }
            int i;
            bool larger;
            if (const uint64_t first = word(test); first != head) {
                i = __builtin_clzll(first ^ head) >> 3;
                larger = head > first;
            } else {
                const uint64_t second = word((test + 8) & kMask);
                if (second != middle) {
                    i = 8 + (__builtin_clzll(second ^ middle) >> 3);
                    larger = middle > second;
                } else {
                    const uint8_t last = window[(test + 16) & kMask];
                    i = last == tail ? kLookAhead : 16;
                    larger = tail > last;
                }
            }
            // The last node met with the longest match so far wins.
            if (i >= matchLength) {
                matchLength = i;
                position = test;
                if (matchLength >= kLookAhead) {
                    replace(test, newNode);
                    setKey(newNode, head);
                    break;
                }
            }
            const int side = larger ? kLarger : kSmaller;
            const int next = links.child(test, side);
            if (next == 0) {
                attach(test, side);
                break;
            }
            test = next;
        }
        *matchPosition = position;
        return matchLength;
    }
};

} // namespace

void cCodecLZ77::InitTree(int node)
{
    Tree<NodeLinks<sNode>>{{mTree}, mWindow}.init(node);
}

void cCodecLZ77::ContractNode(int oldNode, int newNode)
{
    Tree<NodeLinks<sNode>>{{mTree}, mWindow}.contract(oldNode, newNode);
}

void cCodecLZ77::ReplaceNode(int oldNode, int newNode)
{
    Tree<NodeLinks<sNode>>{{mTree}, mWindow}.replace(oldNode, newNode);
}

int cCodecLZ77::FindNextNode(int node)
{
    return Tree<NodeLinks<sNode>>{{mTree}, mWindow}.findNext(node);
}

void cCodecLZ77::DeleteString(int node)
{
    Tree<NodeLinks<sNode>>{{mTree}, mWindow}.remove(node);
}

int cCodecLZ77::AddString(int newNode, int* matchPosition)
{
    return Tree<NodeLinks<sNode>>{{mTree}, mWindow}.add(newNode, matchPosition);
}

bool cCodecLZ77::encode(cFile& in, cFile& out, ...)
{
    // Every link starts at 0, whatever earlier calls left; the tree is written
    // back to the codec's nodes at the end.
    uint64_t entries[kNodes] = {};
    uint16_t parents[kNodes] = {};
    codecBits::ByteSource source(in);
    codecBits::BitWriter bits;
    bits.reserve(size_t{in.size() > in.tell() ? in.size() - in.tell() : 0} + 8);

    int position = 1;
    int lookAhead = 0;
    for (uint8_t byte; lookAhead < kLookAhead && source.next(byte); ++lookAhead)
        mWindow[position + lookAhead] = byte;
    Tree<PackedLinks> tree{{entries, parents}, mWindow};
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
    for (int node = 0; node < kNodes; ++node)
        mTree[node] = {parents[node], tree.links.child(node, kSmaller), tree.links.child(node, kLarger)};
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
