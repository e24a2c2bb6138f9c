/*
 * Turns bytes into prefix codes and back, for whole files and for small blocks that share one
 * table. Encoding counts the bytes, lets buildTable join leaves into a tree and record each node's
 * path, and repacks the paths in PackedCodes for writing. Decoding rebuilds the tree with
 * readTree; file data then goes through TableDecoder's lookups, while fixed-table blocks walk the
 * tree bit by bit. The fixed-table encoder works in the order init, add, finish, then getTable or
 * compress, and its leaves are owned partly by the tree and partly by the list.
 */
#include "codec_huffman.h"

#include "codecBits.h"
#include "logManager.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>

namespace Kel {

using codecBits::BitReader;
using codecBits::BitWriter;

namespace {

// A tree of 256 leaves has 255 inner nodes; anything bigger is damaged.
constexpr int kMaxTreeNodes = 511;

using Node = cCodecHuffman::sHuffman;

// One path buffer serves the whole recursion: each branch is pushed before the descent and popped
// after it, so the caller gets it back unchanged. A root that is itself a leaf gets an empty code.
void assignCodes(Node* node, std::vector<uint8_t>& path)
{
    node->code = path;
    if (node->isLeaf())
        return;
    for (uint8_t branch = 0; branch < 2; ++branch) {
        path.push_back(branch);
        assignCodes(node->children[branch], path);
        path.pop_back();
    }
}

// Preorder: an inner node is a 1 bit followed by its two subtrees; a leaf is a 0 bit, padding to
// the next byte and the symbol's byte. A root with two leaves takes four bytes: 1, 0, six bits of
// padding, a symbol, then 0, seven bits of padding, a symbol. The last item is a leaf's byte, so
// the codes that follow start on a byte boundary.
void writeTree(BitWriter& bits, const Node* node)
{
    if (!node->isLeaf()) {
        bits.putBit(true);
        writeTree(bits, node->children[0]);
        writeTree(bits, node->children[1]);
        return;
    }
    bits.putBit(false);
    bits.alignToByte();
    bits.putLowFirst(static_cast<uint32_t>(node->symbol) & 0xFFu, 8);
}

// Null when the tree needs more nodes than the budget allows.
std::unique_ptr<Node> readTree(BitReader& bits, int& budget)
{
    // All calls for one tree share the budget, so it bounds the depth of the recursion as well as
    // the number of nodes.
    if (--budget < 0)
        return nullptr;
    auto node = std::make_unique<Node>(-1);
    if (bits.getBit()) {
        for (Node*& child : node->children) {
            // On failure the unique_ptr of each unfinished node frees it together with any child
            // already attached, so no part of a rejected tree survives.
            std::unique_ptr<Node> read = readTree(bits, budget);
            if (!read)
                return nullptr;
            child = read.release();
        }
    } else {
        bits.alignToByte();
        node->symbol = static_cast<int32_t>(bits.getLowFirst(8));
    }
    return node;
}

std::unique_ptr<Node> readTree(BitReader& bits)
{
    int budget = kMaxTreeNodes;
    return readTree(bits, budget);
}

// Every code packed lowest bit first, as it goes into the bit block.
struct PackedCodes
{
    // Reads only the first count leaves, because in encode() the ones after them are already
    // deleted. 256 leaves allow a depth of 255 at most, so eight words hold any code. The code 0,
    // 1, 1 becomes the word 6 with length 3.
    explicit PackedCodes(const std::vector<Node*>& leaves, size_t count)
    {
        for (size_t symbol = 0; symbol < count; ++symbol) {
            const std::vector<uint8_t>& code = leaves[symbol]->code;
            length[symbol] = static_cast<uint16_t>(code.size());
            for (size_t i = 0; i < code.size(); ++i)
                words[symbol][i / 32] |= static_cast<uint32_t>(code[i]) << (i % 32);
        }
    }
    void put(BitWriter& bits, uint8_t symbol) const
    {
        // A 40-bit code goes out as 32 bits and then 8; the empty code of a lone leaf writes
        // nothing.
        unsigned int left = length[symbol];
        for (const uint32_t* word = words[symbol].data(); left; ++word) {
            const unsigned int count = std::min(left, 32u);
            bits.putLowFirst(*word, count);
            left -= count;
        }
    }

    std::array<std::array<uint32_t, 8>, 256> words{};
    std::array<uint16_t, 256> length{};
};

Node* cloneTree(const Node* node)
{
    // Null gives null, which covers both a table that was not built and the children of a leaf.
    if (!node)
        return nullptr;
    // Held by a unique_ptr until both halves are cloned, so an allocation that fails midway frees
    // what was built so far.
    auto copy = std::make_unique<Node>(node->symbol);
    copy->count = node->count;
    copy->code = node->code;
    for (int branch = 0; branch < 2; ++branch)
        copy->children[branch] = cloneTree(node->children[branch]);
    return copy.release();
}

// The list must already have 256 entries. Entries whose symbol is not in the tree stay untouched;
// copyFrom fills those itself.
void collectLeaves(Node* node, std::vector<Node*>& leaves)
{
    if (node->isLeaf()) {
        if (node->symbol >= 0 && node->symbol < 256)
            leaves[static_cast<size_t>(node->symbol)] = node;
        return;
    }
    collectLeaves(node->children[0], leaves);
    collectLeaves(node->children[1], leaves);
}

// Index and symbol agree, so a byte value indexes its leaf directly. The nodes belong to the
// caller until buildTable links them into a tree.
std::vector<Node*> makeLeaves()
{
    std::vector<Node*> leaves(256);
    for (int symbol = 0; symbol < 256; ++symbol)
        leaves[static_cast<size_t>(symbol)] = new Node(symbol);
    return leaves;
}

// A run carries no code bits, so six bytes may announce 4 GiB: it is written in
// pieces, a memory output must first make room for all of it, and the first
// piece the output does not take whole ends it.
bool writeRun(cFile& out, uint8_t symbol, uint32_t n)
{
    if (n == 0)
        return true;
    const unsigned int at = out.tell();
    // Compared by subtraction, since at + n could wrap round and look like a small size.
    if (at > UINT_MAX - n || (out.getType() == FILE_CLASS_MEMORY && !out.reserve(at + n)))
        return false;
    uint8_t piece[16384];
    std::memset(piece, symbol, sizeof piece);
    while (n) {
        // A run of 40000 goes out as 16384, 16384 and 7232 bytes.
        const unsigned int k = std::min<uint32_t>(n, sizeof piece);
        if (out.write(piece, k) != k)
            return false;
        n -= k;
    }
    return true;
}

// The tree flattened for decoding: the next kTableBits bits of a stream name
// the code they begin with, its leaf and length, in one lookup; a longer code
// gives the inner node at that depth, from which it is walked bit by bit.
class TableDecoder
{
public:
    static constexpr unsigned int kTableBits = 12;
    // Zero bytes the code bits must be followed by.
    static constexpr size_t kPadding = 8;

    // The root must be an inner node: a leaf at depth 0 would get length 0, which marks a longer
    // code. The steps depend on each other, as fill reads mNodes and runUp reads the finished
    // mTable.
    explicit TableDecoder(const Node* root)
    {
        flatten(root);
        fill(0, 0, 0);
        runUp();
    }

    // n codes from bits [first, last) of data; false when a code needs bits
    // beyond last, the codes before it written.
    bool decode(const uint8_t* data, size_t first, size_t last, uint32_t n, cFile& out) const
    {
        uint8_t buffer[16384];
        unsigned int filled = 0;
        size_t position = first;
        uint32_t i = 0;
        bool inside = true;
        while (inside && i < n) {
            // A turn adds at most twelve symbols, and the last four-byte copy can reach one byte
            // past them, so 16 free bytes are enough.
            if (filled + 3 * kWindowCodes + 4 > sizeof buffer) {
                out.write(buffer, filled);
                filled = 0;
            }
            // Far from the end, a window's codes need no checks: kWindowCodes
            // lookups of up to three codes each stay inside the data and within n.
            if (n - i >= 3 * kWindowCodes && last - position >= kWindowCodes * kTableBits) {
                // Four lookups use at most 48 bits, so one load serves the whole turn. The loop
                // goes on only while position is at or before last, which keeps the subtraction
                // above from wrapping, provided first does not lie beyond last.
                uint64_t window = codecBits::bitWindow(data, position);
                int k = 0;
                for (; k < kWindowCodes; ++k) {
                    const uint32_t entry = mRuns[window & kMask];
                    const unsigned int count = entry >> 30;
                    if (count == 0)
                        break;
                    // The symbols are the entry's low bytes; the fourth is overwritten later.
                    std::memcpy(buffer + filled, &entry, 4);
                    filled += count;
                    i += count;
                    const unsigned int length = (entry >> 24) & 0x3F;
                    position += length;
                    window >>= length;
                }
                // A break means a code longer than the table is next. At most nine of the twelve
                // codes allowed for are taken by then, so the one decodeOne adds stays within n.
                if (k == kWindowCodes)
                    continue;
            }
            // When this fails, the symbol may already be in the buffer, but filled does not
            // advance and it is not written out.
            inside = decodeOne(data, last, position, buffer[filled]);
            if (inside) {
                ++filled;
                ++i;
            }
        }
        if (filled)
            out.write(buffer, filled);
        return inside;
    }

private:
    static constexpr uint64_t kMask = (uint64_t{1} << kTableBits) - 1;
    // 57 bits of a window hold this many table lookups.
    static constexpr int kWindowCodes = 57 / kTableBits;

    // A first child of -1 marks a leaf. Indices stay below 511, so 16 bits hold them.
    struct Flat
    {
        int16_t children[2] = {-1, -1};
        uint8_t symbol = 0;
    };

    // Bits at or beyond last read as 0.
    static unsigned int bitAt(const uint8_t* data, size_t last, size_t position)
    {
        return position < last ? (data[position >> 3] >> (position & 7)) & 1u : 0u;
    }

    // One code of any length, false when it needs bits beyond last.
    bool decodeOne(const uint8_t* data, size_t last, size_t& position, uint8_t& symbol) const
    {
        // Padding zeros can complete a code that the data cut short; comparing position with last
        // afterwards rejects it.
        const uint32_t entry = mTable[codecBits::bitWindow(data, position) & kMask];
        if (entry >> 16) {
            position += entry >> 16;
            symbol = static_cast<uint8_t>(entry);
            return position <= last;
        }
        position += kTableBits;
        int node = static_cast<int>(entry);
        // A long code can run past the padding, so its remaining bits come from bitAt rather than
        // from a window. The zeros it gives beyond last still lead down to a leaf, so the walk
        // ends.
        while (mNodes[static_cast<size_t>(node)].children[0] >= 0)
            node = mNodes[static_cast<size_t>(node)].children[bitAt(data, last, position++)];
        symbol = mNodes[static_cast<size_t>(node)].symbol;
        return position <= last;
    }

    int flatten(const Node* node)
    {
        // Taken before the children are added, so the root is node 0. The node is looked up by
        // index again after the recursion because adding nodes may move the vector.
        const auto index = static_cast<int>(mNodes.size());
        mNodes.emplace_back();
        if (node->isLeaf()) {
            mNodes[static_cast<size_t>(index)].symbol = static_cast<uint8_t>(node->symbol);
            return index;
        }
        const int zero = flatten(node->children[0]);
        const int one = flatten(node->children[1]);
        mNodes[static_cast<size_t>(index)].children[0] = static_cast<int16_t>(zero);
        mNodes[static_cast<size_t>(index)].children[1] = static_cast<int16_t>(one);
        return index;
    }

    // An entry: the code length above bit 16 and the symbol below, or length 0
    // and the node reached after kTableBits bits.
    void fill(int node, unsigned int depth, uint32_t code)
    {
        const Flat& flat = mNodes[static_cast<size_t>(node)];
        // Tested before the depth, so a code of exactly 12 bits still gets a direct entry.
        if (flat.children[0] < 0) {
            // The first code bit is the lowest index bit, so every index whose low bits equal the
            // code must lead to this leaf. The code 0, 1 has depth 2 and value 2, and fills the
            // 1024 entries 2, 6, 10 and so on.
            for (uint32_t high = 0; high < (1u << (kTableBits - depth)); ++high)
                mTable[code | high << depth] = depth << 16 | flat.symbol;
            return;
        }
        if (depth == kTableBits) {
            // A node index is below 511, so the upper half stays 0 and tells this entry from a
            // leaf's.
            mTable[code] = static_cast<uint32_t>(node);
            return;
        }
        fill(flat.children[0], depth + 1, code);
        fill(flat.children[1], depth + 1, code | 1u << depth);
    }

    // A run entry: the number of codes (1 to 3, 0 for a longer code) above
    // bit 30, their total length above bit 24, the symbols in the low bytes.
    void runUp()
    {
        for (uint32_t bits = 0; bits <= kMask; ++bits) {
            uint32_t entry = 0;
            unsigned int used = 0;
            unsigned int count = 0;
            while (count < 3) {
                // The shift brings in zeros that are not stream bits. A match counts only if its
                // code fits in the bits that are left: lengths 5, 4, 3 give three codes, while 5,
                // 4, 4 stop after two.
                const uint32_t next = mTable[bits >> used];
                const unsigned int length = next >> 16;
                if (length == 0 || used + length > kTableBits)
                    break;
                entry |= (next & 0xFF) << (8 * count);
                used += length;
                ++count;
            }
            // Codes of 2, 3 and 4 bits for the bytes 0x61, 0x62 and 0x63 give 0xC9636261: count 3,
            // length 9, first symbol lowest.
            mRuns[bits] = count ? count << 30 | used << 24 | entry : 0;
        }
    }

    std::vector<Flat> mNodes;
    std::array<uint32_t, 1u << kTableBits> mTable{};
    std::array<uint32_t, 1u << kTableBits> mRuns{};
};

uint32_t readLength(const uint8_t* block)
{
    // Copied bytewise because a block may start at any address; the byte order is the machine's
    // own, as in the write.
    uint32_t n;
    std::memcpy(&n, block, 4);
    return n;
}

} // namespace

cCodecHuffman::sHuffman::~sHuffman()
{
    // Deleting a root frees its whole tree, leaves included, so list pointers to those leaves
    // dangle afterwards.
    delete children[0];
    delete children[1];
}

cCodecHuffman::cCodecHuffman(const cCodecHuffman& other) : iCodec(other)
{
    copyFrom(other);
}

cCodecHuffman& cCodecHuffman::operator=(const cCodecHuffman& other)
{
    // Without this test, self-assignment would free the trees before copying them.
    if (this != &other) {
        release();
        copyFrom(other);
    }
    return *this;
}

cCodecHuffman::~cCodecHuffman()
{
    release();
}

void cCodecHuffman::release()
{
    delete mEncodingTable;
    delete mDecodingTable;
    // The leaves in the encoding tree went with it.
    for (size_t i = mEncodingTable ? mLeavesInTable : 0; i < mLeaves.size(); ++i)
        delete mLeaves[i];
    // Cleared only after the loop, which needs to know whether a tree owned the first
    // mLeavesInTable leaves. With 122 as the highest sampled value, the tree owns leaves 0 to 122
    // and the list 123 to 255.
    mEncodingTable = mDecodingTable = nullptr;
    mLeaves.clear();
    mLeavesInTable = 0;
}

// Expects an object that holds nothing, since it overwrites the pointers without freeing them.
void cCodecHuffman::copyFrom(const cCodecHuffman& other)
{
    mDecodingTable = cloneTree(other.mDecodingTable);
    mLeavesInTable = other.mLeavesInTable;
    if (other.mLeaves.empty())
        return;
    mLeaves.assign(other.mLeaves.size(), nullptr);
    size_t first = 0;
    if (other.mEncodingTable) {
        mEncodingTable = cloneTree(other.mEncodingTable);
        // Points the list at the cloned leaves, so that list and tree share nodes as in the
        // source. The loop below copies the rest, or all of them with their counts when no tree
        // exists yet, so sampling can go on in the copy.
        collectLeaves(mEncodingTable, mLeaves);
        first = mLeavesInTable;
    }
    for (size_t i = first; i < mLeaves.size(); ++i) {
        mLeaves[i] = new Node(other.mLeaves[i]->symbol);
        mLeaves[i]->count = other.mLeaves[i]->count;
    }
}

unsigned int cCodecHuffman::countFrequencies(cFile& in, std::vector<sHuffman*>& leaves)
{
    const unsigned int position = in.tell();
    unsigned int total = 0;
    uint8_t buffer[16384];
    while (const unsigned int k = in.read(buffer, sizeof buffer)) {
        for (unsigned int i = 0; i < k; ++i)
            ++leaves[buffer[i]]->count;
        total += k;
    }
    // Back to the start, because encode() reads the same bytes a second time to write their codes.
    in.seek(position);
    return total;
}

// Works on its own copy of the list, so the caller's stays indexed by symbol while this one is
// used up.
cCodecHuffman::sHuffman* cCodecHuffman::buildTable(std::vector<sHuffman*> nodes, bool deleteDropped, size_t* kept)
{
    // Only the tail is trimmed: unused values below the highest used one keep a leaf and get a
    // code. Data made only of byte 65 thus has 66 leaves. One node always stays, so empty input
    // yields a lone leaf for 0.
    while (nodes.size() > 1 && nodes.back()->count == 0) {
        if (deleteDropped)
            delete nodes.back();
        nodes.pop_back();
    }
    if (kept)
        *kept = nodes.size();
    // The last two nodes are joined each time, the last becoming branch 0. Counts 5, 1, 3 for
    // symbols 0, 1, 2 first join 2 and 1 into a node of 4, which goes behind the 5; the codes are
    // then 1 for symbol 0, 00 for symbol 2 and 01 for symbol 1.
    while (nodes.size() > 1) {
        auto* parent = new sHuffman(-1);
        for (sHuffman*& child : parent->children) {
            child = nodes.back();
            nodes.pop_back();
        }
        parent->count = parent->children[0]->count + parent->children[1]->count;
        // The parent goes before the first node with a smaller count, hence behind equal ones: 4
        // put into 7, 4, 2 lands between the 4 and the 2.
        const auto before = std::find_if(nodes.begin(), nodes.end(), [parent](const sHuffman* node) {
            return static_cast<int32_t>(node->count) < static_cast<int32_t>(parent->count);
        });
        nodes.insert(before, parent);
    }
    if (nodes.empty())
        return nullptr;
    std::vector<uint8_t> path;
    assignCodes(nodes.front(), path);
    return nodes.front();
}

bool cCodecHuffman::encode(cFile& in, cFile& out, ...)
{
    std::vector<sHuffman*> leaves = makeLeaves();
    const uint32_t n = countFrequencies(in, leaves);
    out.write(&n, 4);
    size_t kept = 0;
    // From here root owns the leaves that were kept and the others are deleted, so the list needs
    // no cleanup but must not be read from kept on.
    std::unique_ptr<sHuffman> root(buildTable(leaves, true, &kept));
    const PackedCodes codes(leaves, kept);

    BitWriter bits;
    bits.reserve(size_t{n} / 2 + 64);
    writeTree(bits, root.get());
    uint8_t buffer[16384];
    while (const unsigned int k = in.read(buffer, sizeof buffer))
        for (unsigned int i = 0; i < k; ++i)
            codes.put(bits, buffer[i]);
    const std::vector<uint8_t>& bytes = bits.finish();
    out.write(bytes.data(), static_cast<unsigned int>(bytes.size()));
    return true;
}

bool cCodecHuffman::decode(cFile& in, cFile& out, ...)
{
    uint32_t n = 0;
    if (in.read(&n, 4) != 4)
        return false;
    const std::vector<uint8_t> bytes = codecBits::readRemaining(in, TableDecoder::kPadding);
    const size_t size = bytes.size() - TableDecoder::kPadding;
    BitReader bits(bytes.data(), size);
    const std::unique_ptr<sHuffman> root = readTree(bits);
    if (!root)
        return false;
    // A lone leaf has an empty code, so the length alone tells the output; TableDecoder cannot
    // take such a tree.
    if (root->isLeaf())
        return writeRun(out, static_cast<uint8_t>(root->symbol), n);
    // A sound block ends inside its last byte: codes beyond it were cut off.
    if (!bits.inside())
        return n == 0;
    // The decoder's two tables take 16 KB each, so it lives on the heap.
    const auto decoder = std::make_unique<TableDecoder>(root.get());
    return decoder->decode(bytes.data(), bits.position(), size * 8, n, out);
}

// Calling it again before finish starts the counts afresh; once a tree exists it does nothing, and
// the table stays as it is.
void cCodecHuffman::fixedTable_encode_init()
{
    if (mEncodingTable)
        return;
    for (sHuffman* leaf : mLeaves)
        delete leaf;
    mLeaves = makeLeaves();
}

// Counts add up over calls. Calls before init or after finish are ignored without notice.
void cCodecHuffman::fixedTable_encode_add(const void* data, unsigned int size)
{
    if (mEncodingTable || mLeaves.size() != 256 || !data)
        return;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (unsigned int i = 0; i < size; ++i)
        ++mLeaves[bytes[i]]->count;
}

void cCodecHuffman::fixedTable_encode_finish()
{
    if (mEncodingTable || mLeaves.size() != 256)
        return;
    // The dropped leaves are not deleted, because mLeaves still points to them and release() frees
    // them.
    mEncodingTable = buildTable(mLeaves, false, &mLeavesInTable);
}

bool cCodecHuffman::fixedTable_encode_getTable(cFile& out)
{
    if (!mEncodingTable)
        return false;
    BitWriter bits;
    writeTree(bits, mEncodingTable);
    const std::vector<uint8_t>& bytes = bits.finish();
    out.write(bytes.data(), static_cast<unsigned int>(bytes.size()));
    return true;
}

// A block is the 4-byte length followed by the code bits. Every refusal comes before the first
// write, so it leaves the output untouched.
bool cCodecHuffman::fixedTable_encode_compress(cFile& out, const void* data, unsigned int size)
{
    if (!mEncodingTable || !data || size <= 4)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Checking the largest byte is enough, as each value below mLeavesInTable has a code even if
    // no sample held it.
    if (*std::max_element(bytes, bytes + size) >= mLeavesInTable)
        return false;
    const PackedCodes codes(mLeaves, mLeavesInTable);
    BitWriter bits;
    bits.reserve(size / 2 + 8);
    for (unsigned int i = 0; i < size; ++i)
        codes.put(bits, bytes[i]);
    out.write(&size, 4);
    const std::vector<uint8_t>& packed = bits.finish();
    out.write(packed.data(), static_cast<unsigned int>(packed.size()));
    return true;
}

// The old table goes first, so a null or rejected one leaves none and decompressing then returns
// false.
void cCodecHuffman::fixedTable_decode_init(const void* table, unsigned int size)
{
    delete mDecodingTable;
    mDecodingTable = nullptr;
    if (!table)
        return;
    BitReader bits(static_cast<const uint8_t*>(table), size);
    mDecodingTable = readTree(bits).release();
}

// Returns 0 for a block with nothing after its length field, which the decompressor treats as a
// failure.
unsigned int cCodecHuffman::fixedTable_decode_getuncompressedlength(const void* block, unsigned int size) const
{
    if (!block || size <= 4)
        return 0;
    return readLength(static_cast<const uint8_t*>(block));
}

bool cCodecHuffman::fixedTable_decode_decompress(void* destination, unsigned int destinationSize, const void* block,
                                                 unsigned int blockSize) const
{
    const unsigned int n = fixedTable_decode_getuncompressedlength(block, blockSize);
    if (!mDecodingTable || !destination || !block || blockSize == 0 || n == 0 || n > destinationSize)
        return false;
    const auto* codes = static_cast<const uint8_t*>(block) + 4;
    // A nonzero n implies a block longer than 4 bytes, so the subtraction cannot wrap and there
    // are at least 8 code bits.
    const size_t codeBits = (size_t{blockSize} - 4) * 8;
    BitReader bits(codes, blockSize - 4);
    auto* to = static_cast<uint8_t*>(destination);
    for (unsigned int i = 0; i < n; ++i) {
        const sHuffman* node = mDecodingTable;
        while (!node->isLeaf()) {
            // The walk wraps round to the first code byte.
            if (bits.position() == codeBits)
                bits.seek(0);
            node = node->children[bits.getBit()];
        }
        to[i] = static_cast<uint8_t>(node->symbol);
    }
    return true;
}

void cCodecHuffman::debugTable(const std::vector<sHuffman*>& leaves)
{
    for (const sHuffman* leaf : leaves) {
        if (!LogManager::checkDefLogLevel(3))
            continue;
        LogManager::defLevelMessage("ch=%3d bits=", leaf->symbol);
        for (uint8_t bit : leaf->code)
            LogManager::defLevelMessage("%d", bit);
        LogManager::defLevelMessage("\n");
    }
}

} // namespace Kel
