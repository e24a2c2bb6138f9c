// Marks what crosses the library's boundary. Everything else is hidden.
#pragma once

// Its build defines kelSystem_EXPORTS (CMake does for a shared library).
#if defined(_WIN32)
// Hosts and plug-ins import without dllimport: GCC would import a marked
// class's in-class constants too, which the library's DLL never exports. They
// reach its functions through the import library and its data through the
// linker's auto-import.
#if defined(kelSystem_EXPORTS)
#define KEL_API __declspec(dllexport)
#else
#define KEL_API
#endif
#else
#define KEL_API __attribute__((visibility("default")))
#endif

