/*
 * Checks cDataStore by comparing its bytes with blocks laid out by hand. A block is a
 * little-endian id and length, eight bytes together, then zero padding and the payload. The
 * padding is counted from the start of the buffer, so it depends on where the block begins.
 * addBlock builds such buffers, raw and block turn a store back into plain values, and nameHash
 * gives the id expected for a name. The tests go from layout and rewriting through shared views
 * and damaged lengths to copying and a failed allocation.
 */
#include "dataStore.h"

#include "logManager.h"

#include "MemMgr.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

using Kel::cDataStore;
using Bytes = std::vector<uint8_t>;

// Inverting the result undoes the complement with which zlib ends its CRC-32, so the id is the
// bare register value.
uint32_t nameHash(const char* name)
{
    return ~uint32_t(crc32(0, reinterpret_cast<const Bytes::value_type*>(name), uInt(std::strlen(name))));
}

// A hand-made block, laid out as a writer with the given alignment would.
void addBlock(Bytes& buffer, uint32_t id, const std::string& payload, uint32_t alignment = 4, uint32_t claimed = ~0u)
{
    // A claimed length changes only the header, never the payload, which makes headers that
    // disagree with the data. The default stands for the payload's real size.
    const uint32_t length = claimed == ~0u ? uint32_t(payload.size()) : claimed;
    for (uint32_t value : {id, length})
        for (int i = 0; i < 4; ++i)
            buffer.push_back(uint8_t(value >> (8 * i)));
    // Pads between header and payload, not after the payload. With alignment 4, a block that
    // begins at 11 has its header end at 19, so one zero brings the payload to 20.
    while (buffer.size() % alignment)
        buffer.push_back(0);
    buffer.insert(buffer.end(), payload.begin(), payload.end());
}

Bytes raw(const cDataStore& store)
{
    const auto* data = static_cast<const uint8_t*>(store.getRawData());
    // Without data the result is an empty vector, so a store that holds nothing can be compared
    // like the others.
    return data ? Bytes(data, data + store.getRawSize()) : Bytes();
}

std::string block(const cDataStore& store, uint32_t id)
{
    const void* data = nullptr;
    uint32_t length = 0;
    // A marker text lets a test compare a missing block in the same way as a found one.
    if (!store.getBlock(cDataStore::sBlockId(id), data, length))
        return "<none>";
    return std::string(static_cast<const char*>(data), length);
}

std::string block(const cDataStore& store, const char* name)
{
    return block(store, nameHash(name));
}

// record is a plain function without state, so it collects into a global, which a test has to
// clear before use.
std::vector<std::string> gLogged;
void record(const Kel::String& text)
{
    gLogged.emplace_back(text.c_str());
}

TEST(cDataStore, BlocksAreLaidOutAlignedFromTheStartOfTheBuffer)
{
    cDataStore store;
    store.open(4);
    store.writeBlock("a", "xyz", 3);
    // 8 header bytes and 3 of payload. Nothing is padded at the end, so the next header starts at
    // the odd offset 11 and the whole comes to 20 + 5 = 25 bytes.
    EXPECT_EQ(store.getRawSize(), 11u);
    store.writeBlock("b", "12345", 5);
    Bytes expected;
    addBlock(expected, nameHash("a"), "xyz");
    addBlock(expected, nameHash("b"), "12345");
    ASSERT_EQ(expected.size(), 25u);
    EXPECT_EQ(expected[19], 0);
    EXPECT_EQ(raw(store), expected);
    EXPECT_EQ(store.getMode(), cDataStore::MODE_OWNED);

    const void* data = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(store.getBlock("b", data, length));
    EXPECT_EQ(static_cast<const uint8_t*>(data) - static_cast<const uint8_t*>(store.getRawData()), 20);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(cDataStore::calcBlockId("b").id, nameHash("b"));
    // A null name counts as no bytes at all: their CRC is 0, and inverted that gives all ones.
    EXPECT_EQ(cDataStore::calcBlockId(nullptr).id, 0xFFFFFFFFu);
}

TEST(cDataStore, AlignmentsPlaceThePayload)
{
    // The second payload shows the rounding. With 4, the first block ends at 14 and the second
    // header at 22, so the payload goes to 24. With 16, the first payload lies at 16 to 22, the
    // header ends at 30 and the payload goes to 32. With 128 the header ends at 142, hence 256.
    // Zero and values that are no power of two fall back to 4.
    const struct { uint8_t asked; uint8_t used; uint32_t payloadAt; } cases[] = {
        {1, 1, 22}, {2, 2, 22}, {4, 4, 24}, {8, 8, 24}, {16, 16, 32}, {128, 128, 256}, {0, 4, 24}, {3, 4, 24},
        {12, 4, 24},
    };
    for (const auto& c : cases) {
        cDataStore store;
        store.open(c.asked);
        EXPECT_EQ(store.getWriteAlignment(), c.used) << "alignment " << int(c.asked);
        store.writeBlock("first", "abcdef", 6);
        store.writeBlock("second", "x", 1);
        const void* data = nullptr;
        uint32_t length = 0;
        ASSERT_TRUE(store.getBlock("second", data, length)) << "alignment " << int(c.asked);
        EXPECT_EQ(static_cast<const uint8_t*>(data) - static_cast<const uint8_t*>(store.getRawData()),
                  std::ptrdiff_t(c.payloadAt))
            << "alignment " << int(c.asked);
        EXPECT_EQ(block(store, "first"), "abcdef") << "alignment " << int(c.asked);
    }
}

TEST(cDataStore, RewritingInPlaceOrBehind)
{
    cDataStore store;
    store.open();
    store.writeBlock("a", "xyz", 3);
    store.writeBlock("b", "12345", 5);
    const void* before = nullptr;
    uint32_t length = 0;
    store.getBlock("a", before, length);

    // The length is unchanged, so the bytes are replaced where they are: pointers got earlier stay
    // good and the size stays 25.
    store.writeBlock("a", "XYZ", 3);
    const void* after = nullptr;
    store.getBlock("a", after, length);
    EXPECT_EQ(before, after);
    EXPECT_EQ(block(store, "a"), "XYZ");
    EXPECT_EQ(store.getRawSize(), 25u);

    // Another length cannot use the old place. The old block is taken out and the new one goes to
    // the end, while b moves to the front and has its padding worked out anew: its payload now
    // starts at 8 instead of 20.
    store.writeBlock("a", "long", 4);
    Bytes expected;
    addBlock(expected, nameHash("b"), "12345");
    addBlock(expected, nameHash("a"), "long");
    EXPECT_EQ(raw(store), expected);

    // A length of 0 removes the block and leaves b alone with 8 + 5 = 13 bytes. For an id that is
    // not there it changes nothing.
    store.writeBlock("a", nullptr, 0);
    EXPECT_EQ(block(store, "b"), "12345");
    // Both outputs are preset, so the checks show that an open store clears them when it finds
    // nothing.
    const void* data = &length;
    length = 9;
    EXPECT_FALSE(store.getBlock("a", data, length));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(store.getRawSize(), 13u);
    store.writeBlock("never", nullptr, 0);
    EXPECT_EQ(store.getRawSize(), 13u);
}

TEST(cDataStore, DamagedLengthEndsTheSearchAndIsCutOff)
{
    Bytes buffer;
    // The header claims 100 bytes but only 12 follow. A search that trusted it would run past the
    // end of the 20 bytes.
    addBlock(buffer, nameHash("a"), std::string(12, 'p'), 4, 100);
    ASSERT_EQ(buffer.size(), 20u);
    const Bytes original = buffer;
    cDataStore store(buffer.data(), uint32_t(buffer.size()));
    EXPECT_EQ(store.getMode(), cDataStore::MODE_SHARED);
    EXPECT_EQ(block(store, "a"), "<none>");

    Kel::LogManager manager;
    // The log has to exist under this name before fixErrors runs, or the callback would not
    // receive its message.
    manager.createLog("dataStore", true, false, false)->setCallback(record);
    gLogged.clear();
    // The damage is cut off by shrinking the view to size 0. The shared bytes and the pointer stay
    // as they were, and a second call finds nothing left to cut, so it returns true.
    EXPECT_FALSE(store.fixErrors());
    EXPECT_EQ(store.getRawSize(), 0u);
    EXPECT_EQ(store.getRawData(), buffer.data());
    EXPECT_EQ(buffer, original);
    ASSERT_EQ(gLogged.size(), 1u);
    EXPECT_NE(gLogged[0].find("cDataStore::fixErrors failed"), std::string::npos) << gLogged[0];
    EXPECT_TRUE(store.fixErrors());
}

TEST(cDataStore, FixErrorsKeepsWholeBlocksAndShortTails)
{
    // The whole block with id 7 takes 8 + 4 = 12 bytes. Three more bytes are too few for a header,
    // so they are no error and stay. A full header whose payload would run past the end is cut,
    // which brings the size back to 12.
    const struct { const char* name; uint32_t tail; uint32_t claimed; uint32_t size; bool ok; } cases[] = {
        {"three stray bytes stay", 3, ~0u, 12 + 3, true},
        {"a header without payload is cut", 8, 1, 12, false},
        {"a payload one byte short is cut", 8, 5, 12, false},
        {"a length near 2^32 is cut", 8, 0xFFFFFFFFu, 12, false},
    };
    for (const auto& c : cases) {
        Bytes buffer;
        addBlock(buffer, 7, "four");
        if (c.claimed == ~0u)
            buffer.insert(buffer.end(), c.tail, 0xAB);
        else
            addBlock(buffer, 8, "abcd", 4, c.claimed);
        buffer.resize(12 + c.tail);
        cDataStore store(buffer.data(), uint32_t(buffer.size()));
        EXPECT_EQ(store.fixErrors(), c.ok) << c.name;
        EXPECT_EQ(store.getRawSize(), c.size) << c.name;
        EXPECT_EQ(block(store, 7), "four") << c.name;
    }
}

TEST(cDataStore, ClosedStoreLeavesTheOutputs)
{
    cDataStore store;
    EXPECT_EQ(store.getMode(), cDataStore::MODE_CLOSED);
    // The marker values show that a closed store returns before it touches the outputs, unlike an
    // open one, which clears them on a miss.
    int marker = 0;
    const void* data = &marker;
    uint32_t length = 77;
    EXPECT_FALSE(store.getBlock("a", data, length));
    EXPECT_EQ(data, &marker);
    EXPECT_EQ(length, 77u);
    cDataStore other;
    other.open();
    other.writeBlock("a", "x", 1);
    EXPECT_FALSE(other.copyBlock("a", store));
    other.close();
    EXPECT_EQ(other.getMode(), cDataStore::MODE_CLOSED);
    EXPECT_EQ(other.getRawSize(), 0u);
    EXPECT_EQ(other.getRawData(), nullptr);
}

TEST(cDataStore, WritingToASharedViewMakesAnOwnedCopy)
{
    Bytes buffer;
    addBlock(buffer, nameHash("a"), "abc");
    const Bytes original = buffer;
    cDataStore store;
    store.open_shared(buffer.data(), uint32_t(buffer.size()));
    // An owned store would overwrite a payload of the same length in place. A view must copy
    // everything first, as the bytes belong to the caller.
    store.writeBlock("a", "ABC", 3);
    EXPECT_EQ(store.getMode(), cDataStore::MODE_OWNED);
    EXPECT_NE(store.getRawData(), buffer.data());
    EXPECT_EQ(block(store, "a"), "ABC");
    EXPECT_EQ(buffer, original);
}

TEST(cDataStore, AppendedBlocksAreFoundBehindStrayOrDuplicateData)
{
    // Each buffer holds something that could hide a block that is merely appended: a tail shorter
    // than a header, a header that claims 50 bytes where 2 follow, or two older blocks with the id
    // that is written. The write has to leave a chain of blocks that can be walked to its end, so
    // fixErrors has nothing to cut.
    const struct { const char* name; Bytes buffer; } cases[] = {
        {"stray tail", [] { Bytes b; addBlock(b, 1, "one"); b.insert(b.end(), {1, 2, 3}); return b; }()},
        {"damaged tail", [] { Bytes b; addBlock(b, 1, "one"); addBlock(b, 2, "xx", 4, 50); return b; }()},
        {"duplicate id", [] { Bytes b; addBlock(b, 1, "one"); addBlock(b, 9, "old"); addBlock(b, 9, "older"); return b; }()},
    };
    for (const auto& c : cases) {
        cDataStore store(c.buffer.data(), uint32_t(c.buffer.size()));
        store.writeBlock(cDataStore::sBlockId(9), "new", 3);
        EXPECT_EQ(block(store, 9), "new") << c.name;
        EXPECT_EQ(block(store, 1), "one") << c.name;
        EXPECT_TRUE(store.fixErrors()) << c.name;
    }
}

TEST(cDataStore, PayloadFromTheStoreItself)
{
    cDataStore store;
    store.open();
    store.writeBlock("a", "source", 6);
    const void* data = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(store.getBlock("a", data, length));
    // The payload lies in the store's own buffer, which may move as it grows, so the bytes have to
    // stay readable until they are copied.
    store.writeBlock("b", data, length);
    EXPECT_EQ(block(store, "b"), "source");
    ASSERT_TRUE(store.getBlock("b", data, length));
    // Harder than the write before: a shrinks from 6 bytes to 3, so its old block is taken out,
    // and that shifts b, the source of the payload.
    store.writeBlock("a", data, 3);
    EXPECT_EQ(block(store, "a"), "sou");
    EXPECT_TRUE(store.copyBlock("a", store));
    EXPECT_EQ(block(store, "a"), "sou");
}

// A copy holds what writing each block of the source in order leaves.
TEST(cDataStore, CopyActsAsWritingEveryBlock)
{
    struct Entry { uint32_t id; std::string payload; };
    const struct { const char* name; std::vector<Entry> entries; uint8_t alignment; } cases[] = {
        {"plain", {{1, "a"}, {2, "bb"}, {3, "ccc"}}, 4},
        {"id 0 is left out", {{1, "a"}, {0, "zero"}, {3, "ccc"}}, 4},
        {"same length overwrites in place", {{1, "aa"}, {2, "b"}, {1, "AA"}}, 4},
        {"other length moves behind", {{1, "aa"}, {2, "b"}, {1, "AAA"}}, 8},
        {"empty removes", {{1, "aa"}, {2, "b"}, {1, ""}, {3, "c"}}, 2},
        {"removed then back", {{1, "aa"}, {1, ""}, {2, "b"}, {1, "aa"}}, 1},
    };
    for (const auto& c : cases) {
        Bytes buffer;
        for (const auto& e : c.entries)
            addBlock(buffer, e.id, e.payload, c.alignment);
        cDataStore source;
        // The buffer does not say which alignment it was built with. open sets it first, so that
        // the view made by open_shared finds the payloads.
        source.open(c.alignment);
        source.open_shared(buffer.data(), uint32_t(buffer.size()));
        cDataStore aligned;
        aligned.open(c.alignment);
        aligned.open_shared(source);
        EXPECT_EQ(aligned.getWriteAlignment(), c.alignment) << c.name;

        cDataStore expected;
        expected.open(c.alignment);
        // Replays the entries one by one. For 1 "aa", 2 "b", 1 "AAA" this leaves block 2 in front
        // and the longer block 1 behind it.
        for (const auto& e : c.entries)
            if (e.id != 0)
                expected.writeBlock(cDataStore::sBlockId(e.id), e.payload.data(), uint32_t(e.payload.size()));

        const cDataStore copy(aligned);
        EXPECT_EQ(copy.getMode(), cDataStore::MODE_OWNED) << c.name;
        EXPECT_EQ(copy.getWriteAlignment(), c.alignment) << c.name;
        EXPECT_EQ(raw(copy), raw(expected)) << c.name;

        cDataStore assigned;
        assigned.open();
        // This block must be gone after the assignment, which replaces the contents and does not
        // merge them. As the bytes also have to match for alignments 1, 2 and 8, the source's
        // layout comes along, although assigned was opened with the default.
        assigned.writeBlock("gone", "x", 1);
        assigned = aligned;
        EXPECT_EQ(raw(assigned), raw(expected)) << c.name;
        // Assigning a store to itself must not release the data before it is read.
        assigned = assigned;
        EXPECT_EQ(raw(assigned), raw(expected)) << c.name;
    }
}

TEST(cDataStore, CopyBlockAndSwap)
{
    cDataStore a, b;
    a.open(8);
    a.writeBlock("x", "from a", 6);
    // The target is still closed here, and copyBlock opens it. It keeps its own alignment of 4 and
    // lays the block out anew, without taking over the 8 of the source.
    EXPECT_TRUE(b.copyBlock("x", a));
    EXPECT_FALSE(b.copyBlock("y", a));
    EXPECT_EQ(block(b, "x"), "from a");
    EXPECT_EQ(b.getMode(), cDataStore::MODE_OWNED);
    EXPECT_EQ(b.getWriteAlignment(), 4);

    b.writeBlock("only b", "b", 1);
    // The pointer shows that swap exchanges the buffers themselves and copies no bytes; the
    // alignment goes with them.
    const void* dataA = a.getRawData();
    a.swap(b);
    EXPECT_EQ(b.getRawData(), dataA);
    EXPECT_EQ(b.getWriteAlignment(), 8);
    EXPECT_EQ(block(a, "only b"), "b");
    EXPECT_EQ(block(b, "only b"), "<none>");
}

TEST(cDataStore, OutOfMemoryKeepsTheStore)
{
    cDataStore store;
    store.open();
    store.writeBlock("a", "abc", 3);
    const Bytes before = raw(store);
    // Either the buffer or a bookkeeping allocation fails; neither may change the store.
    MemMgr::fail_next_allocations(1);
    // Whether the write throws is left open. What counts is that the store afterwards holds the
    // same bytes as before.
    try {
        store.writeBlock("b", "def", 3);
    } catch (const std::bad_alloc&) {
    }
    // Takes back a failure that was not used up, which could otherwise hit a later allocation.
    MemMgr::fail_next_allocations(0);
    EXPECT_EQ(raw(store), before);
    EXPECT_EQ(block(store, "b"), "<none>");
    store.writeBlock("b", "def", 3);
    EXPECT_EQ(block(store, "b"), "def");
}

TEST(cDataStore, NullViewIsEmpty)
{
    // With a null pointer the given size of 64 is dropped, so nothing is read through it.
    cDataStore store(nullptr, 64);
    EXPECT_EQ(store.getRawSize(), 0u);
    EXPECT_EQ(block(store, "a"), "<none>");
    EXPECT_TRUE(store.fixErrors());
}

} // namespace
