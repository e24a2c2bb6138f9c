/*
 * Stores blocks back to back, each as an id and a length of four bytes, padding up to the
 * alignment, then the payload. Reading goes through walk, which checks each block against the size
 * before showing it. A write that changes the layout does not shift bytes in the old buffer: it
 * lists pieces pointing into it, buildStore lays them out in a new buffer, and open then releases
 * the old one. Blocks are told apart by id alone, so two names with the same hash share one block.
 */
#include "dataStore.h"

#include "crc32.h"
#include "logManager.h"

#include "MemMgr.h"

#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Kel {

namespace {

constexpr uint32_t kHeaderSize = 8;

uint32_t loadLittle(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void storeLittle(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

uint64_t alignUp(uint64_t offset, uint8_t alignment)
{
    // Works only for powers of two, which validAlignment ensures: offset 13 with alignment 4
    // becomes 16.
    return (offset + alignment - 1) & ~uint64_t(alignment - 1);
}

uint8_t validAlignment(uint8_t alignment)
{
    // Zero needs its own test, since 0 & (0 - 1) is 0 and would pass as a power of two.
    return alignment != 0 && (alignment & (alignment - 1)) == 0 ? alignment : cDataStore::kDefaultAlignment;
}

// One block of a layout being built; its payload lives elsewhere until then.
struct Piece
{
    uint32_t id;
    const uint8_t* payload;
    uint32_t length;
};

// Lays the pieces out from offset 0 in one new buffer, which then replaces the
// contents; payloads may lie in the old buffer, which is freed last.
bool buildStore(const std::vector<Piece>& pieces, uint8_t alignment, uint8_t*& data, uint32_t& size)
{
    // Summed in 64 bits, so a total beyond 32 bits is noticed instead of wrapping to a small
    // buffer.
    uint64_t total = 0;
    for (const Piece& piece : pieces) {
        // Only payloads are aligned, headers are not. With alignment 4, lengths 5 and 4 give 13,
        // then alignUp(21) + 4 = 28.
        total = alignUp(total + kHeaderSize, alignment) + piece.length;
        if (total > UINT32_MAX)
            return false;
    }
    uint8_t* buffer = nullptr;
    // No pieces means no allocation: the result is a null buffer of size 0, and that counts as
    // success.
    if (total != 0 && !(buffer = static_cast<uint8_t*>(memmgr_malloc(size_t(total)))))
        return false;
    uint64_t offset = 0;
    for (const Piece& piece : pieces) {
        storeLittle(buffer + offset, piece.id);
        storeLittle(buffer + offset + 4, piece.length);
        const uint64_t payload = alignUp(offset + kHeaderSize, alignment);
        // The padding is cleared so that no leftover heap bytes end up in saved data.
        std::memset(buffer + offset + kHeaderSize, 0, size_t(payload - offset - kHeaderSize));
        if (piece.length)
            std::memcpy(buffer + payload, piece.payload, piece.length);
        offset = payload + piece.length;
    }
    // The outputs are set only on success, so a caller still has its old values after a failure.
    data = buffer;
    size = uint32_t(total);
    return true;
}

} // namespace

template <class Visit>
uint32_t cDataStore::walk(Visit visit) const
{
    uint64_t offset = 0;
    // offset never passes mSize, because a block is stepped over only after the check below; the
    // subtraction therefore cannot wrap.
    while (mSize - offset >= kHeaderSize) {
        const uint32_t id = loadLittle(mData + offset);
        const uint32_t length = loadLittle(mData + offset + 4);
        const uint64_t payload = alignUp(offset + kHeaderSize, mAlignment);
        // The sum is 64 bits wide, so a damaged length near 4 GB fails this test instead of
        // wrapping round.
        if (payload + length > mSize)
            break;
        if (!visit(sFindBlock{id, length, uint32_t(payload)}))
            break;
        offset = payload + length;
    }
    return uint32_t(offset);
}

bool cDataStore::find(uint32_t id, sFindBlock& found) const
{
    bool hit = false;
    // Stops at the first block with the id, so that one hides any later duplicate. found is
    // untouched when there is none.
    walk([&](const sFindBlock& block) {
        if (block.id != id)
            return true;
        found = block;
        hit = true;
        return false;
    });
    return hit;
}

cDataStore::cDataStore(const void* data, uint32_t size)
{
    open_shared(data, size);
}

cDataStore::cDataStore(const cDataStore& other)
{
    copyAll(other);
}

cDataStore& cDataStore::operator=(const cDataStore& other)
{
    if (&other != this)
        copyAll(other);
    return *this;
}

cDataStore::~cDataStore()
{
    close();
}

void cDataStore::close()
{
    // Only an owned buffer is freed; a shared view is just forgotten.
    if (mMode == MODE_OWNED && mData)
        memmgr_free(const_cast<uint8_t*>(mData));
    mData = nullptr;
    mSize = 0;
    mMode = MODE_CLOSED;
}

void cDataStore::open(uint8_t alignment)
{
    close();
    mAlignment = validAlignment(alignment);
    mMode = MODE_OWNED;
}

void cDataStore::open_shared(const void* data, uint32_t size)
{
    close();
    mData = static_cast<const uint8_t*>(data);
    // The alignment is not reset here, so the blocks are read with the one this store already has,
    // 4 in a new store.
    mSize = data ? size : 0;
    mMode = MODE_SHARED;
}

void cDataStore::open_shared(const cDataStore& other)
{
    // Viewing itself would free an owned buffer in close and then keep the freed pointer.
    if (&other == this)
        return;
    // Only the pointer is borrowed, so this view lasts no longer than the other store's present
    // buffer.
    open_shared(other.mData, other.mSize);
    // The blocks are laid out by the other store's alignment.
    mAlignment = other.mAlignment;
}

void cDataStore::swap(cDataStore& other)
{
    std::swap(mData, other.mData);
    std::swap(mSize, other.mSize);
    std::swap(mAlignment, other.mAlignment);
    std::swap(mMode, other.mMode);
}

cDataStore::sBlockId cDataStore::calcBlockId(const char* name)
{
    return sBlockId(cCRC32::calcCRC(name));
}

void cDataStore::copyAll(const cDataStore& source)
{
    // What appending every block through writeBlock would leave, in one
    // allocation: a later block of a known id overwrites it in place when the
    // lengths agree, else the earlier one goes and the later is appended.
    std::vector<Piece> pieces;
    // Replaced pieces are marked, not erased, because live holds indexes into pieces. Blocks A of
    // 4 bytes, B of 2 and A of 6 leave B, then the 6-byte A.
    std::vector<bool> removed;
    std::unordered_map<uint32_t, size_t> live;
    source.walk([&](const sFindBlock& block) {
        if (block.id == 0)
            return true;
        const uint8_t* payload = source.mData + block.offset;
        if (auto it = live.find(block.id); it != live.end()) {
            if (pieces[it->second].length == block.length) {
                pieces[it->second].payload = payload;
                return true;
            }
            removed[it->second] = true;
            live.erase(it);
        }
        // A later block of length 0 has already removed its predecessor above and adds nothing
        // itself.
        if (block.length != 0) {
            live.emplace(block.id, pieces.size());
            pieces.push_back(Piece{block.id, payload, block.length});
            removed.push_back(false);
        }
        return true;
    });
    size_t kept = 0;
    for (size_t i = 0; i < pieces.size(); ++i)
        if (!removed[i])
            pieces[kept++] = pieces[i];
    pieces.resize(kept);

    const uint8_t alignment = source.mAlignment;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    // Built before open releases the old buffer, since source may be a view of that very buffer.
    // If building fails, this store ends up empty.
    if (!buildStore(pieces, alignment, data, size))
        data = nullptr, size = 0;
    open(alignment);
    mData = data;
    mSize = size;
}

void cDataStore::writeBlock(sBlockId id, const void* data, uint32_t length)
{
    sFindBlock found;
    const bool exists = find(id.id, found);
    // Overwriting in place is for owned buffers only; a shared or closed store goes through the
    // rebuild and comes out owned. memmove allows data to overlap the block, as when it came from
    // getBlock.
    if (exists && mMode == MODE_OWNED && found.length == length) {
        if (length)
            std::memmove(const_cast<uint8_t*>(mData) + found.offset, data, length);
        return;
    }
    if (!exists && length == 0)
        return;
    // Every block but this id's, then the new one. Bytes after the last whole
    // block are dropped: no search could reach a block appended behind them.
    std::vector<Piece> pieces;
    // Leaves out all duplicates of the id as well, and a resized block moves to the end of the
    // store.
    walk([&](const sFindBlock& block) {
        if (!(exists && block.id == id.id))
            pieces.push_back(Piece{block.id, mData + block.offset, block.length});
        return true;
    });
    if (length)
        pieces.push_back(Piece{id.id, static_cast<const uint8_t*>(data), length});
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    if (!buildStore(pieces, mAlignment, buffer, size))
        return;
    const uint8_t alignment = mAlignment;
    // The alignment is passed on because open would otherwise set the default, and the new buffer
    // was laid out with this one.
    open(alignment);
    mData = buffer;
    mSize = size;
}

void cDataStore::writeBlock(const char* name, const void* data, uint32_t length)
{
    writeBlock(calcBlockId(name), data, length);
}

bool cDataStore::getBlock(sBlockId id, const void*& data, uint32_t& length) const
{
    if (mMode == MODE_CLOSED)
        return false;
    sFindBlock found;
    if (!find(id.id, found)) {
        data = nullptr;
        length = 0;
        return false;
    }
    data = mData + found.offset;
    length = found.length;
    return true;
}

bool cDataStore::getBlock(const char* name, const void*& data, uint32_t& length) const
{
    return getBlock(calcBlockId(name), data, length);
}

bool cDataStore::copyBlock(sBlockId id, const cDataStore& source)
{
    const void* data = nullptr;
    uint32_t length = 0;
    if (!source.getBlock(id, data, length))
        return false;
    // An empty block in the source has length 0, so this removes the block of that id here and the
    // result is still true.
    writeBlock(id, data, length);
    return true;
}

bool cDataStore::copyBlock(const char* name, const cDataStore& source)
{
    return copyBlock(calcBlockId(name), source);
}

bool cDataStore::fixErrors()
{
    const uint32_t end = walk([](const sFindBlock&) { return true; });
    // Fewer than 8 bytes at the end cannot hold a header and are accepted: size 30 with blocks
    // ending at 28 passes unchanged.
    if (mSize - end < kHeaderSize)
        return true;
    // Only the size shrinks and no byte is written, so this also works on a shared view.
    mSize = end;
    if (LogManager::checkDefLogLevel(3))
        LogManager::defLevelMessage("cDataStore::fixErrors failed\n");
    return false;
}

} // namespace Kel
