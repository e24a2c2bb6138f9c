// cSystem: small process-wide utilities offered to the engine's modules.
// Stateless; any thread may use them; nothing fails.
#pragma once

#include "kelExport.h"

#include <cstddef>
#include <cstdint>

namespace Kel {

class KEL_API cSystem
{
public:
    using MemoryCopy = void* (*)(void* target, const void* source, size_t size);
    static MemoryCopy memcpy;

    static void init(bool, bool, bool, bool, bool);
    // True when all count bytes of data equal value (true for no bytes).
    static bool memcmp(const uint8_t* data, uint8_t value, uint32_t count);
};

} // namespace Kel
