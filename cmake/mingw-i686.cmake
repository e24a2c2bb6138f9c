# Cross-building for Windows with Debian's mingw-w64 (posix threads model);
# programs run under Wine, so ctest works as it does natively.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KEL_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${KEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KEL_MINGW_TRIPLE}-windres)
# The SSE2 code paths and float results to the bit as on x86-64: SSE2
# arithmetic, never x87's wider registers. Windows keeps the stack only 4-byte
# aligned into thread starts and callbacks, so functions with 16-byte aligned
# locals or spills realign it themselves.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_FIND_ROOT_PATH /usr/${KEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(KEL_WINE NAMES wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KEL_WINE})
# libogg and libvorbis cross-built into the build folder (tools/run-windows-tests).
if(KEL_WINDOWS_DEPS)
    list(APPEND CMAKE_FIND_ROOT_PATH ${KEL_WINDOWS_DEPS})
endif()
