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

# Tests of what only Linux has (each file says why in its first lines).
set(KEL_LINUX_ONLY_TESTS "/(openalSound|messageQueue_unload)_test\\.cpp$")
