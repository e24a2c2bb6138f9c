// Library attach and detach. The loader drives them through the static objects
// of startup.cpp; tests may call the handler with any reason.
#pragma once

#include "kelExport.h"

namespace Kel {

enum LibraryReason { LIBRARY_DETACH = 0, LIBRARY_ATTACH = 1, THREAD_ATTACH = 2, THREAD_DETACH = 3 };

// Attach starts the memory manager, registers the two memory contexts, installs
// its callbacks and builds the character maps; detach stops the memory manager.
// Every other reason does nothing. Always returns 1.
KEL_API int libraryAttachDetach(int reason);

// The memory contexts of the library.
constexpr unsigned kStringDataContext = 0x08C76F20u;
constexpr unsigned kResourceDataContext = 0x228FC766u;

} // namespace Kel
