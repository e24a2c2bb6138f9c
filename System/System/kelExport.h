// Marks what crosses the library's boundary. Everything else is hidden.
#pragma once

// Its build defines kelSystem_EXPORTS (CMake does for a shared library).
#if defined(_WIN32)
#if defined(kelSystem_EXPORTS)
#define KEL_API __declspec(dllexport)
#else
#define KEL_API __declspec(dllimport)
#endif
#else
#define KEL_API __attribute__((visibility("default")))
#endif
