// The CRC-32 register behind the engine's name hash: the standard reflected
// CRC-32 (polynomial 0xEDB88320) started at 0xFFFFFFFF, without the final
// inversion, so a hash is the bitwise NOT of the usual CRC-32 of the bytes.
// A value type; the table is constant, so any thread may hash.
#pragma once

#include "kelExport.h"

#include <cstddef>
#include <cstdint>

namespace Kel {

class KEL_API cCRC32
{
public:
    static const uint32_t CRC32Table[256];

    cCRC32() = default;

    void reset() { mRegister = 0xFFFFFFFFu; }
    uint32_t getCRC() const { return mRegister; }

    uint32_t add(const void* bytes, size_t count);
    uint32_t addString(const char* text);

    // The hash of the bytes from a fresh register; this register is left alone.
    uint32_t calcCRC(const void* bytes, size_t count) const;
    // Null counts as the empty text.
    static uint32_t calcCRC(const char* text);

    static void addCrc(uint32_t& reg, uint8_t byte)
    {
        reg = (reg >> 8) ^ CRC32Table[(reg ^ byte) & 0xFF];
    }

    // Steps the register over the bytes; the fast path of every hash above.
    static uint32_t update(uint32_t reg, const void* bytes, size_t count);

    bool operator==(const cCRC32& other) const { return mRegister == other.mRegister; }
    bool operator!=(const cCRC32& other) const { return mRegister != other.mRegister; }

private:
    uint32_t mRegister = 0xFFFFFFFFu;
};

} // namespace Kel
