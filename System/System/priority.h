// ePriority: how urgent a request is, 0 the most urgent. One enumeration shared
// by the task pool, resource loading and sound channels; any 32-bit value is
// allowed, the names are common points on the scale.
#pragma once

#include <cstdint>

namespace Kel {

// For resources 0 loads now; any other value is a request to the streaming
// manager.
enum ePriority : uint32_t
{
    PRIORITY_IMMEDIATE = 0,
    PRIORITY_HIGH = 3,
    PRIORITY_NORMAL = 7,
    PRIORITY_LOW = 10,
    PRIORITY_LOWEST = 14,
};

} // namespace Kel
