// The sound subsystem's one log call: level 1 is written when the library-wide
// detail is at least 3, level 2 at least 2, level 3 at least 1. Without a
// LogManager nothing is written. Main thread only, like the rest of the sound code.
#pragma once

#include "kelExport.h"

namespace Kel {

KEL_API void soundLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace Kel
