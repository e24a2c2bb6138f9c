// cDataStore: named binary blocks, found by the name hash of their name, in one
// flat little-endian byte buffer that can be saved and read back whole. The
// store owns a buffer from memmgr_malloc or views the caller's memory, which it
// never writes or frees. No lock: one thread at a time.
// Damaged data ends every search where it starts (fixErrors cuts it off with a
// log line); no operation raises an error.
#pragma once

#include "kelExport.h"

#include <cstddef>
#include <cstdint>

namespace Kel {

class KEL_API cDataStore
{
public:
    enum eMode : uint8_t { MODE_CLOSED = 0, MODE_OWNED = 1, MODE_SHARED = 2 };

    struct sBlockId
    {
        explicit sBlockId(uint32_t value = 0) : id(value) {}
        bool operator==(const sBlockId& other) const { return id == other.id; }
        uint32_t id;
    };

    cDataStore() = default;
    // A shared view of memory that stays the caller's.
    cDataStore(const void* data, uint32_t size);
    cDataStore(const cDataStore& other);
    cDataStore& operator=(const cDataStore& other);
    ~cDataStore();

    void close();
    // An alignment that is not a power of two counts as the default 4.
    void open(uint8_t alignment = kDefaultAlignment);
    void open_shared(const void* data, uint32_t size);
    void open_shared(const cDataStore& other);
    void swap(cDataStore& other);

    uint8_t getWriteAlignment() const { return mAlignment; }
    eMode getMode() const { return mMode; }
    const void* getRawData() const { return mData; }
    uint32_t getRawSize() const { return mSize; }

    static sBlockId calcBlockId(const char* name);

    // A length of 0 removes the block. When the grown store would not fit 32
    // bits, or memory runs out, the store stays as it was.
    void writeBlock(sBlockId id, const void* data, uint32_t length);
    void writeBlock(const char* name, const void* data, uint32_t length);

    // The payload stays inside the store, valid until the store next changes.
    // Not found: null and 0 (closed: outputs unchanged), false.
    bool getBlock(sBlockId id, const void*& data, uint32_t& length) const;
    bool getBlock(const char* name, const void*& data, uint32_t& length) const;

    bool copyBlock(sBlockId id, const cDataStore& source);
    bool copyBlock(const char* name, const cDataStore& source);

    // Cuts the size before the first block that runs past the end; false then.
    bool fixErrors();

    static constexpr uint8_t kDefaultAlignment = 4;

private:
    struct sFindBlock
    {
        uint32_t id;
        uint32_t length;
        uint32_t offset;
    };

    // Walks the blocks in order; visit returns false to stop. Returns the offset
    // where the walk ended: after the last whole block, or at a damaged one.
    template <class Visit>
    uint32_t walk(Visit visit) const;
    bool find(uint32_t id, sFindBlock& found) const;
    // The blocks of source (ids 0 left out) replace this store's contents, as
    // writing each through writeBlock would leave them.
    void copyAll(const cDataStore& source);

    const uint8_t* mData = nullptr;
    uint32_t mSize = 0;
    uint8_t mAlignment = kDefaultAlignment;
    eMode mMode = MODE_CLOSED;
};

} // namespace Kel
