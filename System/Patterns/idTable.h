// A flat hash table from a key to a non-zero id and a small payload: open
// addressing with linear probing, so a lookup touches one run of adjacent slots
// and nothing is allocated per entry. Keys may repeat; find takes the first
// slot whose key and caller's test agree. Not thread-safe; nothing fails but
// allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Kel {

// For keys that are texts, read by words of eight bytes: the bytes after the
// last whole word, from the low end (the whole text when it is shorter), read
// without going past the text.
inline uint64_t textTailWord(const char* text, size_t length)
{
    const size_t tail = length % 8;
    uint64_t word = 0;
    if (length >= 8) {
        std::memcpy(&word, text + length - 8, 8);
        word = tail ? word >> 8 * (8 - tail) : 0;
    } else {
        for (size_t i = 0; i < tail; ++i)
            word |= uint64_t(uint8_t(text[i])) << 8 * i;
    }
    return word;
}

// What a slot holds when the id is all there is: no bytes.
struct sNoPayload
{
};

template <typename Key, typename Payload = sNoPayload>
class tIdTable
{
public:
    struct Slot
    {
        Key key{};
        unsigned id = 0;   // 0: free
        [[no_unique_address]] Payload payload{};
    };

    // match(slot) decides among the slots of the key.
    template <typename Match>
    unsigned find(Key key, Match&& match) const
    {
        if (mSlots.empty())
            return 0;
        for (size_t i = home(key);; i = (i + 1) & mask()) {
            const Slot& slot = mSlots[i];
            if (slot.id == 0)
                return 0;
            if (slot.key == key && match(slot))
                return slot.id;
        }
    }

    void insert(Key key, unsigned id, Payload payload = {})
    {
        // Up to four slots in five taken: probe runs stay within a cache line
        // or two, and a smaller table stays in the cache.
        if ((mCount + 1) * 5 > mSlots.size() * 4)
            grow();
        place(Slot{key, id, payload});
        ++mCount;
    }

    // Visits every entry; it may change the slot's id, never its key.
    template <typename Visit>
    void forEach(Visit&& visit)
    {
        for (Slot& slot : mSlots)
            if (slot.id != 0)
                visit(slot);
    }

    // Takes out the one entry of that key and id, closing the gap behind it
    // so that no later entry of its run becomes unreachable.
    void erase(Key key, unsigned id)
    {
        if (mSlots.empty())
            return;
        size_t hole = home(key);
        for (;; hole = (hole + 1) & mask()) {
            if (mSlots[hole].id == 0)
                return;
            if (mSlots[hole].id == id && mSlots[hole].key == key)
                break;
        }
        for (size_t next = (hole + 1) & mask(); mSlots[next].id != 0; next = (next + 1) & mask()) {
            const size_t wanted = home(mSlots[next].key);
            // The entry may fill the hole unless its home lies cyclically in (hole, next].
            const bool staysBehind = hole <= next ? (wanted > hole && wanted <= next) : (wanted > hole || wanted <= next);
            if (!staysBehind) {
                mSlots[hole] = mSlots[next];
                hole = next;
            }
        }
        mSlots[hole] = Slot{};
        --mCount;
    }

    void clear()
    {
        mSlots.clear();
        mCount = 0;
    }

private:
    size_t mask() const { return mSlots.size() - 1; }
    size_t home(Key key) const
    {
        return size_t((uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 32) & mask();
    }
    void place(const Slot& slot)
    {
        size_t i = home(slot.key);
        while (mSlots[i].id != 0)
            i = (i + 1) & mask();
        mSlots[i] = slot;
    }
    void grow()
    {
        std::vector<Slot> old(mSlots.empty() ? 16 : mSlots.size() * 2);
        old.swap(mSlots);
        for (const Slot& slot : old)
            if (slot.id != 0)
                place(slot);
    }

    std::vector<Slot> mSlots;
    size_t mCount = 0;
};

} // namespace Kel
