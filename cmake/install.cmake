# The installed package: the five libraries with their headers, the plug-ins,
# a CMake package with imported targets kelSystem::<library>, a pkg-config file
# and a Debian package. Every path inside is relative to the prefix, so an
# install can be moved.
include(CMakePackageConfigHelpers)

set(KEL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/kelSystem)
install(EXPORT kelSystemTargets NAMESPACE kelSystem:: DESTINATION ${KEL_INSTALL_CMAKEDIR} COMPONENT development)
configure_package_config_file(cmake/kelSystemConfig.cmake.in ${CMAKE_BINARY_DIR}/kelSystemConfig.cmake
                              INSTALL_DESTINATION ${KEL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/kelSystemConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/kelSystemConfig.cmake ${CMAKE_BINARY_DIR}/kelSystemConfigVersion.cmake
        DESTINATION ${KEL_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config: the same include folders as the CMake targets.
get_target_property(KEL_ALL_INCLUDES kelSystem INTERFACE_INCLUDE_DIRECTORIES)
foreach(library MemMgr D3DX kelOs kelFont)
    get_target_property(includes ${library} INTERFACE_INCLUDE_DIRECTORIES)
    list(APPEND KEL_ALL_INCLUDES ${includes})
endforeach()
set(KEL_PC_CFLAGS "")
foreach(entry ${KEL_ALL_INCLUDES})
    if(entry MATCHES "^\\$<INSTALL_INTERFACE:(.*)>$")
        string(APPEND KEL_PC_CFLAGS " -I\${prefix}/${CMAKE_MATCH_1}")
    endif()
endforeach()
file(RELATIVE_PATH KEL_PC_TO_PREFIX ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" KEL_PC_TO_PREFIX "${KEL_PC_TO_PREFIX}")
configure_file(cmake/kelSystem.pc.in ${CMAKE_BINARY_DIR}/kelSystem.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/kelSystem.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# cpack -G DEB: one package with the libraries, plug-ins and headers; its
# dependencies are read off the libraries it holds.
set(CPACK_PACKAGE_NAME kelsystem)
set(CPACK_PACKAGE_VENDOR "kelSystem")
set(CPACK_PACKAGE_CONTACT "kelSystem maintainers <maintainers@users.noreply.c-seed-aa808644.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Foundation library of a real-time 3D game engine")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES OFF)
include(CPack)
