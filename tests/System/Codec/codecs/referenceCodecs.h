// The Huffman, LZ77 and LZW codecs as they were before they were made fast:
// one bit per tree step, a tree walk per byte, a probe through record pointers.
// Plain and slow on purpose, on byte vectors, with bit plumbing of their own, so
// the tests can hold the library's streams to them byte for byte.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace reference {

using Bytes = std::vector<uint8_t>;

// Mirrors the lowest count bits and drops the ones above: 6 (110) with count 3 becomes 3 (011).
inline uint32_t reverseBits(uint32_t value, unsigned int count)
{
    uint32_t reversed = 0;
    for (unsigned int i = 0; i < count; ++i)
        reversed |= ((value >> i) & 1u) << (count - 1 - i);
    return reversed;
}

// Fills each byte from bit 0 upwards. Numbers written with putValue go in highest bit first, the
// others lowest bit first. For example, putBit(true) and then putValue(0x61, 8) give the bits 1 0
// 1 1 0 0 0 0 1, which are the bytes 0x0D 0x01.
class BitWriter
{
public:
    void putLowFirst(uint32_t value, unsigned int count)
    {
        for (unsigned int i = 0; i < count; ++i, ++mBits) {
            // A byte is appended only when its first bit is due, so back() is the byte that holds
            // bit mBits, and an aligned end leaves no spare byte.
            if (mBits % 8 == 0)
                mBytes.push_back(0);
            mBytes.back() |= static_cast<uint8_t>(((value >> i) & 1u) << (mBits % 8));
        }
    }
    void putBit(bool bit) { putLowFirst(bit ? 1u : 0u, 1); }
    void putValue(uint32_t value, unsigned int count) { putLowFirst(reverseBits(value, count), count); }
    // Moves the position alone, from 13 to 16 for example; the skipped bits stay zero from when
    // the byte was appended. On a byte boundary nothing changes.
    void alignToByte() { mBits = (mBits + 7) / 8 * 8; }
    const Bytes& bytes() const { return mBytes; }

private:
    Bytes mBytes;
    size_t mBits = 0;
};

// The counterpart of BitWriter. It keeps a reference to the data, so the vector must outlive the
// reader. Bits past the end read as zero while the position goes on counting, and callers find out
// afterwards through inside().
class BitReader
{
public:
    explicit BitReader(const Bytes& data) : mData(data) {}
    bool getBit()
    {
        const size_t byte = mPosition / 8;
        const bool bit = byte < mData.size() && ((mData[byte] >> (mPosition % 8)) & 1u);
        ++mPosition;
        return bit;
    }
    uint32_t getLowFirst(unsigned int count)
    {
        uint32_t value = 0;
        for (unsigned int i = 0; i < count; ++i)
            value |= static_cast<uint32_t>(getBit()) << i;
        return value;
    }
    uint32_t getValue(unsigned int count) { return reverseBits(getLowFirst(count), count); }
    void alignToByte() { mPosition = (mPosition + 7) / 8 * 8; }
    // To be asked after a read. Having used up exactly the last bit still counts as inside: with 2
    // bytes, position 16 is inside and 17 is not.
    bool inside() const { return mPosition <= mData.size() * 8; }

private:
    const Bytes& mData;
    size_t mPosition = 0;
};

// ---- Huffman: the tree of the codec's list rule, walked one bit per step.

struct HuffmanNode
{
    int symbol = -1;
    uint32_t count = 0;
    // One element per bit. Codes can be far longer than an integer holds, because unused symbols
    // may hang in a long chain.
    std::vector<uint8_t> code;
    std::unique_ptr<HuffmanNode> children[2];
    // Testing one child is enough: the encoder gives a parent both children, and readTree discards
    // a node that lacks one.
    bool isLeaf() const { return !children[0]; }
};

// path is shared by the whole recursion and holds the branches from the root to the current node,
// so each push needs its pop. A root that is itself a leaf gets an empty code, and its symbols
// then take no bits in the stream.
inline void assignCodes(HuffmanNode* node, std::vector<uint8_t>& path)
{
    node->code = path;
    if (node->isLeaf())
        return;
    for (uint8_t branch = 0; branch < 2; ++branch) {
        path.push_back(branch);
        assignCodes(node->children[branch].get(), path);
        path.pop_back();
    }
}

// Writes a node before its children: bit 1 for an inner node, bit 0 for a leaf, whose symbol
// starts at the next whole byte. For the data {0, 1} the root's first child is symbol 1, so the
// tree becomes the bytes 01 01 00 00, and the codes follow without padding.
inline void writeTree(BitWriter& bits, const HuffmanNode* node)
{
    if (!node->isLeaf()) {
        bits.putBit(true);
        writeTree(bits, node->children[0].get());
        writeTree(bits, node->children[1].get());
        return;
    }
    bits.putBit(false);
    bits.alignToByte();
    bits.putLowFirst(static_cast<uint32_t>(node->symbol) & 0xFFu, 8);
}

// Reads in the order writeTree writes. budget is shared by all levels and counts nodes, which
// limits both the recursion and the memory a damaged tree can take. A null result is passed up to
// the root, and the parts already read are freed on the way.
inline std::unique_ptr<HuffmanNode> readTree(BitReader& bits, int& budget)
{
    if (--budget < 0)
        return nullptr;
    auto node = std::make_unique<HuffmanNode>();
    if (bits.getBit()) {
        for (auto& child : node->children)
            if (!(child = readTree(bits, budget)))
                return nullptr;
    } else {
        bits.alignToByte();
        node->symbol = static_cast<int>(bits.getLowFirst(8));
    }
    return node;
}

inline Bytes huffmanEncode(const Bytes& data)
{
    std::vector<std::unique_ptr<HuffmanNode>> owned(256);
    // Plain pointers by symbol. The nodes themselves stay put while their owners move through the
    // list and into the tree, so the finished codes can be read here by byte value.
    std::vector<HuffmanNode*> leaves(256);
    for (int symbol = 0; symbol < 256; ++symbol) {
        owned[symbol] = std::make_unique<HuffmanNode>();
        owned[symbol]->symbol = symbol;
        leaves[symbol] = owned[symbol].get();
    }
    for (uint8_t byte : data)
        ++leaves[byte]->count;
    std::vector<std::unique_ptr<HuffmanNode>> nodes(std::make_move_iterator(owned.begin()),
                                                    std::make_move_iterator(owned.end()));
    // Unused symbols go only from the top end, down to the highest one in use; lower ones stay and
    // get leaves. One node is kept even for empty data, as the tree needs a root. The pointers in
    // leaves to removed nodes are not followed later, because those symbols do not occur in the
    // data.
    while (nodes.size() > 1 && nodes.back()->count == 0)
        nodes.pop_back();
    // Joins the last two nodes until one is left. The list starts in symbol order, not sorted by
    // count, and this order shapes the tree. With counts 3, 0, 2 for symbols 0, 1, 2, symbols 2
    // and 1 are joined first (count 2), then that parent and symbol 0, so the codes are 0: 1, 1:
    // 01, 2: 00.
    while (nodes.size() > 1) {
        auto parent = std::make_unique<HuffmanNode>();
        for (auto& child : parent->children) {
            child = std::move(nodes.back());
            nodes.pop_back();
        }
        parent->count = parent->children[0]->count + parent->children[1]->count;
        // The parent goes before the first node with a smaller count and thus behind equal ones.
        // Another rule for ties would change the codes and so the stream.
        const auto before = std::find_if(nodes.begin(), nodes.end(), [&parent](const auto& node) {
            return static_cast<int32_t>(node->count) < static_cast<int32_t>(parent->count);
        });
        nodes.insert(before, std::move(parent));
    }
    std::vector<uint8_t> path;
    assignCodes(nodes.front().get(), path);

    const auto n = static_cast<uint32_t>(data.size());
    Bytes stream(4);
    std::memcpy(stream.data(), &n, 4);
    BitWriter bits;
    writeTree(bits, nodes.front().get());
    for (uint8_t byte : data)
        for (uint8_t bit : leaves[byte]->code)
            bits.putBit(bit != 0);
    stream.insert(stream.end(), bits.bytes().begin(), bits.bytes().end());
    return stream;
}

// False for what the codec refuses: no header, a damaged tree, codes cut off.
inline bool huffmanDecode(const Bytes& stream, Bytes& out)
{
    out.clear();
    if (stream.size() < 4)
        return false;
    uint32_t n;
    std::memcpy(&n, stream.data(), 4);
    // A named copy without the length, because the reader keeps a reference to it and counts byte
    // boundaries from the start of the tree.
    const Bytes rest(stream.begin() + 4, stream.end());
    BitReader bits(rest);
    // A binary tree with 256 leaves has 255 inner nodes, 511 in all.
    int budget = 511;
    const std::unique_ptr<HuffmanNode> root = readTree(bits, budget);
    if (!root)
        return false;
    // A tree of one leaf reads no code bits, not even the ones its symbol lacked.
    if (root->isLeaf()) {
        out.assign(n, static_cast<uint8_t>(root->symbol));
        return true;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const HuffmanNode* node = root.get();
        // This ends even past the end of the stream: missing bits read as 0 and lead down the
        // first children to a leaf. The check below then rejects that symbol, while the earlier
        // ones stay in out.
        while (!node->isLeaf())
            node = node->children[bits.getBit()].get();
        if (!bits.inside())
            return false;
        out.push_back(static_cast<uint8_t>(node->symbol));
    }
    return true;
}

// ---- LZ77: the search tree over the 4096-byte window, walked for every byte.

class Lz77
{
public:
    // Keeps the strings that start in the window in a search tree and writes, for each position,
    // either a byte or a reference to a match. The window is not cleared, and comparisons run over
    // 17 bytes even when less input is left, so bytes of an earlier call can influence which match
    // is chosen. Positions start at 1, since 0 means "no node" in the tree and the end mark in the
    // stream.
    Bytes encode(const Bytes& data)
    {
        std::memset(mTree, 0, sizeof mTree);
        size_t next = 0;
        BitWriter bits;
        int position = 1;
        int lookAhead = 0;
        for (; lookAhead < kLookAhead && next < data.size(); ++lookAhead)
            mWindow[position + lookAhead] = data[next++];
        initTree(position);
        int matchLength = 0;
        int matchPosition = 0;
        while (lookAhead > 0) {
            // Near the end a match may run on into old window bytes; it must not cover more than
            // the input that is left.
            if (matchLength > lookAhead)
                matchLength = lookAhead;
            int replaceCount;
            // A reference takes 1 + 12 + 4 = 17 bits and a plain byte 9. One byte is therefore
            // cheaper written plainly, and from two bytes on (18 bits) the reference wins.
            if (matchLength <= 1) {
                bits.putBit(true);
                bits.putValue(mWindow[position], 8);
                replaceCount = 1;
            } else {
                bits.putBit(false);
                bits.putValue(static_cast<uint32_t>(matchPosition), 12);
                // Lengths 2 to 17 are stored as 0 to 15, which is why the look-ahead is 17.
                bits.putValue(static_cast<uint32_t>(matchLength - 2), 4);
                replaceCount = matchLength;
            }
            for (int i = 0; i < replaceCount; ++i) {
                // The slot that takes the next input byte, 17 ahead and wrapped: from position
                // 4090 it is 4107 & 4095 = 11. The string starting there must leave the tree
                // before its byte is overwritten, as the tree is ordered by window contents.
                const int incoming = (position + kLookAhead) & kMask;
                deleteString(incoming);
                if (next < data.size())
                    mWindow[incoming] = data[next++];
                else
                    --lookAhead;
                position = (position + 1) & kMask;
                // Each position passed is added to the tree, also inside a match, so later strings
                // can refer to it. The result of the last round is the match for the next step of
                // the outer loop.
                if (lookAhead > 0)
                    matchLength = addString(position, &matchPosition);
            }
        }
        bits.putBit(false);
        bits.putValue(0, 12);
        return bits.bytes();
    }

    // The window starts as zeros, so a reference to a slot not yet written yields zero bytes. A
    // stream without an end mark still ends: the zero bits past its end read as a reference to
    // position 0.
    Bytes decode(const Bytes& stream)
    {
        Bytes out;
        BitReader bits(stream);
        std::memset(mWindow, 0, sizeof mWindow);
        int position = 1;
        for (;;) {
            if (bits.getBit()) {
                const auto byte = static_cast<uint8_t>(bits.getValue(8));
                out.push_back(byte);
                mWindow[position] = byte;
                position = (position + 1) & kMask;
                continue;
            }
            const int matchPosition = static_cast<int>(bits.getValue(12));
            if (matchPosition == 0)
                return out;
            const int length = static_cast<int>(bits.getValue(4)) + 2;
            // Copied byte by byte because source and target may overlap: with 'a' in slot 1 and
            // position 2, a reference to slot 1 of length 5 writes five more 'a'.
            for (int i = 0; i < length; ++i) {
                const uint8_t byte = mWindow[(matchPosition + i) & kMask];
                out.push_back(byte);
                mWindow[position] = byte;
                position = (position + 1) & kMask;
            }
        }
    }

private:
    static constexpr int kWindowSize = 4096;
    static constexpr int kMask = kWindowSize - 1;
    static constexpr int kLookAhead = 17;
    // An extra entry behind the window slots. The real top of the tree hangs on its larger link,
    // so the top node has a parent like the others.
    static constexpr int kRoot = kWindowSize;

    // Links are window positions, and 0 stands for none. A parent of 0 means the position is not
    // in the tree.
    struct Node
    {
        int32_t parent, smaller, larger;
    };

    void initTree(int node)
    {
        mTree[kRoot].larger = node;
        mTree[node].parent = kRoot;
        mTree[node].larger = mTree[node].smaller = 0;
    }
    void contractNode(int oldNode, int newNode)
    {
        const int parent = mTree[oldNode].parent;
        mTree[newNode].parent = parent;
        if (mTree[parent].larger == oldNode)
            mTree[parent].larger = newNode;
        else
            mTree[parent].smaller = newNode;
        mTree[oldNode].parent = 0;
    }
    // newNode takes over the place and both children of oldNode. It must be out of the tree itself
    // by then, as its own links are overwritten.
    void replaceNode(int oldNode, int newNode)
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
    // Finds the largest string below node among the smaller ones. It needs a smaller child to
    // start from.
    int findNextNode(int node)
    {
        int next = mTree[node].smaller;
        while (mTree[next].larger != 0)
            next = mTree[next].larger;
        return next;
    }
    void deleteString(int node)
    {
        if (mTree[node].parent == 0)
            return;
        if (mTree[node].larger == 0) {
            contractNode(node, mTree[node].smaller);
        } else if (mTree[node].smaller == 0) {
            contractNode(node, mTree[node].larger);
        } else {
            const int replacement = findNextNode(node);
            // The replacement has no larger child, so this inner call takes one of the simple
            // branches. It has to come before replaceNode, because it may change the very links of
            // node that are copied there.
            deleteString(replacement);
            replaceNode(node, replacement);
        }
    }
    // Walks down from the top, remembers the longest match met on the way and hangs the new string
    // in where the walk ends. On equal lengths the node visited later wins. Position 0 is never
    // inserted, as it could not be told from "no node".
    int addString(int newNode, int* matchPosition)
    {
        if (newNode == 0)
            return 0;
        int test = mTree[kRoot].larger;
        if (test == 0) {
            initTree(newNode);
            return 0;
        }
        int matchLength = 0;
        for (;;) {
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
                // All 17 bytes are equal, so the new position takes the old one's place in the
                // tree. The caller still gets the old position, whose bytes are in the window.
                if (matchLength >= kLookAhead) {
                    replaceNode(test, newNode);
                    return matchLength;
                }
            }
            // A reference to the link itself, so that assigning to it below attaches the new node.
            int32_t& child = delta >= 0 ? mTree[test].larger : mTree[test].smaller;
            if (child == 0) {
                child = newNode;
                mTree[newNode].parent = test;
                mTree[newNode].larger = mTree[newNode].smaller = 0;
                return matchLength;
            }
            test = child;
        }
    }

    uint8_t mWindow[kWindowSize] = {};
    Node mTree[kWindowSize + 1] = {};
};

// ---- LZW: open addressing over 35023 entries, strings rebuilt on a stack.

class Lzw
{
public:
    Bytes encode(const Bytes& data)
    {
        resetDictionary();
        BitWriter bits;
        size_t next = 0;
        // Empty data starts with the end code, which is then written twice.
        unsigned int stringCode = next < data.size() ? data[next++] : 256u;
        while (next < data.size()) {
            const uint8_t byte = data[next++];
            Entry& entry = mEntries[findChild(static_cast<int>(stringCode), byte)];
            if (entry.code != -1) {
                stringCode = static_cast<unsigned int>(entry.code);
                continue;
            }
            entry.code = mNextCode++;
            entry.parent = static_cast<int32_t>(stringCode);
            entry.character = byte;
            // Written at the width in force before any change below; the decoder learns of a new
            // width or a reset only from the codes 257 and 258 that follow.
            bits.putValue(stringCode, mWidth);
            stringCode = byte;
            if (mNextCode > 32767) {
                bits.putValue(258, mWidth);
                resetDictionary();
            } else if (mNextCode > mNextBump) {
                bits.putValue(257, mWidth);
                ++mWidth;
                // Limits run 511, 1023 and so on up to 32767. The width reaches 15 once the next
                // code passes 16383, and the reset above comes before a 16th bit would be needed.
                mNextBump = 2 * mNextBump + 1;
            }
        }
        bits.putValue(stringCode, mWidth);
        bits.putValue(256, mWidth);
        return bits.bytes();
    }

    // True when the end code was read; what came before a corrupt code stays in out.
    bool decode(const Bytes& stream, Bytes& out)
    {
        out.clear();
        BitReader bits(stream);
        for (;;) {
            resetDictionary();
            unsigned int oldCode = bits.getValue(9);
            if (!bits.inside())
                return false;
            if (oldCode == 256)
                return true;
            // Right after a reset no strings exist yet, so the first code can only be a single
            // byte or the end.
            if (oldCode > 255)
                return false;
            out.push_back(static_cast<uint8_t>(oldCode));
            uint8_t character = static_cast<uint8_t>(oldCode);
            for (;;) {
                const unsigned int newCode = bits.getValue(mWidth);
                if (!bits.inside())
                    return false;
                if (newCode == 256)
                    return true;
                if (newCode == 258)
                    break;
                if (newCode == 257) {
                    if (mWidth >= 15)
                        return false;
                    ++mWidth;
                    continue;
                }
                // Codes below mNextCode are known, and mNextCode itself is the one special case
                // handled next. The second test keeps the new entry within the table.
                if (newCode > mNextCode || mNextCode >= kTableSize)
                    return false;
                unsigned int count;
                // The encoder may use a string in the very step after adding it, before the
                // decoder has it. For "aaa" it writes 0x61 and 259; the decoder, still without
                // 259, takes the previous string plus its own first character, "aa".
                if (newCode == mNextCode) {
                    mStack[0] = character;
                    count = decodeString(1, oldCode);
                } else {
                    count = decodeString(0, newCode);
                }
                // The stack holds the string backwards, so its top is the first character, which
                // also completes the entry added below.
                character = mStack[count - 1];
                while (count > 0)
                    out.push_back(mStack[--count]);
                // The decoder indexes the table by code, while the encoder uses the same table by
                // hash. Both start with a reset, so neither takes the other's entries for its own.
                Entry& entry = mEntries[mNextCode];
                entry.code = static_cast<int32_t>(mNextCode);
                entry.parent = static_cast<int32_t>(oldCode);
                entry.character = character;
                ++mNextCode;
                oldCode = newCode;
            }
        }
    }

private:
    // A prime above the 32509 strings (codes 259 to 32767) that fit between two resets. The
    // encoder's probing therefore meets every slot and finds a free one.
    static constexpr unsigned int kTableSize = 35023;

    struct Entry
    {
        int32_t code = -1, parent = 0;
        uint8_t character = 0;
    };

    void resetDictionary()
    {
        // A code of -1 alone marks an entry as free; the other fields may keep old values.
        for (Entry& entry : mEntries)
            entry.code = -1;
        mNextCode = 259;
        mWidth = 9;
        mNextBump = 511;
    }
    unsigned int findChild(int parent, int character)
    {
        unsigned int index = (static_cast<unsigned int>(character) << 7) ^ static_cast<unsigned int>(parent);
        // After a collision the index moves on by its own starting value, modulo the table size.
        // For parent 'a' and character 'a' it starts at 12513, and the next slots are 25026 and
        // 2516. A start of 0 would never move, hence the offset of 1.
        const unsigned int offset = index == 0 ? 1 : kTableSize - index;
        for (;;) {
            const Entry& entry = mEntries[index];
            if (entry.code == -1 || (entry.parent == parent && entry.character == character))
                return index;
            if (index >= offset)
                index -= offset;
            else
                index += kTableSize - offset;
        }
    }
    // Follows the parents from the last character back to the first, so the string lands reversed
    // on the stack. count is where to begin: 1 leaves slot 0 to the caller. The limit keeps room
    // for the final single byte, so at least one character is stored.
    unsigned int decodeString(unsigned int count, unsigned int code)
    {
        while (code > 255 && count < kTableSize - 1) {
            mStack[count++] = mEntries[code].character;
            code = static_cast<unsigned int>(mEntries[code].parent);
        }
        mStack[count++] = static_cast<uint8_t>(code);
        return count;
    }

    std::vector<Entry> mEntries = std::vector<Entry>(kTableSize);
    std::vector<uint8_t> mStack = std::vector<uint8_t>(kTableSize);
    unsigned int mNextCode = 259;
    unsigned int mWidth = 9;
    unsigned int mNextBump = 511;
};

} // namespace reference
