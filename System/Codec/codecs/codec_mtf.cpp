/*
 * Recodes bytes as their positions in a table ordered by recent use, and back. Each call starts a
 * fresh table and passes its data through it byte by byte. Encoding and decoding make the same
 * move after each byte, so both tables stay in step and every index can be undone.
 */
#include "codec_mtf.h"

#include "file.h"

#include <cstdint>
#include <cstring>

namespace Kel {

namespace {

struct MoveToFront
{
    MoveToFront()
    {
        for (int i = 0; i < 256; ++i)
            table[i] = static_cast<uint8_t>(i);
    }
    // From a fresh table the bytes 5, 5, 3 give 5, 0, 4: moving 5 to the front pushes 3 from slot
    // 3 to slot 4.
    uint8_t indexOf(uint8_t byte)
    {
        // The table always holds each byte value exactly once, so the search cannot come back
        // null.
        const auto* found = static_cast<const uint8_t*>(std::memchr(table, byte, sizeof table));
        const auto index = static_cast<uint8_t>(found - table);
        toFront(index);
        return index;
    }
    uint8_t byteAt(uint8_t index)
    {
        const uint8_t byte = table[index];
        toFront(index);
        return byte;
    }
    void toFront(uint8_t index)
    {
        // Saved first, as the shift overwrites this slot.
        const uint8_t byte = table[index];
        std::memmove(table + 1, table, index);
        table[0] = byte;
    }

    uint8_t table[256];
};

template <typename Step>
void transform(cFile& in, cFile& out, Step step)
{
    uint8_t buffer[16384];
    while (const unsigned int k = in.read(buffer, sizeof buffer)) {
        for (unsigned int i = 0; i < k; ++i)
            buffer[i] = step(buffer[i]);
        out.write(buffer, k);
    }
}

} // namespace

bool cCodecMTF::encode(cFile& in, cFile& out, ...)
{
    MoveToFront table;
    transform(in, out, [&table](uint8_t byte) { return table.indexOf(byte); });
    return true;
}

bool cCodecMTF::decode(cFile& in, cFile& out, ...)
{
    MoveToFront table;
    transform(in, out, [&table](uint8_t index) { return table.byteAt(index); });
    return true;
}

bool cCodecMTF::decode(void* destination, const void* source, unsigned int size)
{
    if (!destination || !source)
        return false;
    MoveToFront table;
    auto* to = static_cast<uint8_t*>(destination);
    const auto* from = static_cast<const uint8_t*>(source);
    for (unsigned int i = 0; i < size; ++i)
        to[i] = table.byteAt(from[i]);
    return true;
}

} // namespace Kel
