// ePriority: how urgent a request is, 0 the most urgent. Shared by the task
// pool, resource loading and sound channels; any 32-bit value is allowed.
#pragma once

#include <cstdint>

namespace Kel {

enum ePriority : uint32_t {};

} // namespace Kel
