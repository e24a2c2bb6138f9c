# The tests on Windows: GoogleTest built from Debian's sources with the cross
# compiler, and the header-only oracles taken from the build machine.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# GLM is headers over the standard library alone; only its folder is shared,
# never the build machine's other headers.
set(KEL_HOST_HEADERS ${CMAKE_BINARY_DIR}/hostHeaders)
file(MAKE_DIRECTORY ${KEL_HOST_HEADERS})
file(CREATE_LINK /usr/include/glm ${KEL_HOST_HEADERS}/glm SYMBOLIC)
include_directories(SYSTEM ${KEL_HOST_HEADERS})

# Tests of what only Linux has: the OpenAL Soft plug-in (no Windows build in
# Debian), the ELF symbol tables of the libraries, and the unload of a library
# by dlclose, watched from forked children and glibc's heap counters. The MD5
# test leaves out its OpenSSL comparisons there (no Windows OpenSSL in Debian).
set(KEL_LINUX_ONLY_TESTS "/(openalSound|exports|messageQueue_unload|startup_load)_test\\.cpp$")

# Wine shows the build machine's root as drive Z:.
set(KEL_TEST_BIN_DIR Z:${KEL_BIN_DIR})

# POSIX calls the tests set their fixtures up with, on the Windows C runtime.
function(kel_windows_test name)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/windows)
    target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/windows/posixShim.h)
endfunction()
