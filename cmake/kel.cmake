include(GNUInstallDirs)

# Where plug-ins are installed. The operating-system layer searches it after
# the application's folder, so an installed host finds them by bare name.
set(KEL_INSTALL_PLUGINDIR ${CMAKE_INSTALL_LIBDIR}/kelSystem/plugins)
set(KEL_PLUGIN_SOURCE_DIR ${PROJECT_SOURCE_DIR}/plugins)

# Plug-ins are modules without the "lib" prefix, found in the application's
# folder. Those under plugins/ ship; the tests' own plug-ins do not.
function(kel_add_plugin name)
    add_library(${name} MODULE ${ARGN})
    set_target_properties(${name} PROPERTIES PREFIX "" INSTALL_RPATH "$ORIGIN/../..")
    target_link_libraries(${name} PRIVATE kelSystem)
    cmake_path(IS_PREFIX KEL_PLUGIN_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR} shipped)
    if(shipped)
        install(TARGETS ${name} LIBRARY DESTINATION ${KEL_INSTALL_PLUGINDIR} COMPONENT runtime)
    endif()
endfunction()

# Every folder holding headers is an include directory of its own, so a header
# is included by its file name, which is its class's name.
function(kel_header_dirs out root)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${root}/*.h)
    set(dirs "")
    foreach(h ${headers})
        get_filename_component(d ${h} DIRECTORY)
        list(APPEND dirs ${d})
    endforeach()
    list(REMOVE_DUPLICATES dirs)
    set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# kel_public_headers(<target> <root> [<prefix>]): the header folders below
# <root> become <target>'s public include directories, and each is installed
# as include/kelSystem/<prefix><folder below root>, so a host's includes read
# the same against the source tree and against an installed package.
function(kel_public_headers target root)
    set(prefix "${ARGV2}")
    kel_header_dirs(dirs ${root})
    foreach(dir ${dirs})
        file(RELATIVE_PATH area ${root} ${dir})
        set(installed ${CMAKE_INSTALL_INCLUDEDIR}/kelSystem/${prefix}${area})
        file(GLOB headers ${dir}/*.h)
        install(FILES ${headers} DESTINATION ${installed} COMPONENT development)
        target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${dir}> $<INSTALL_INTERFACE:${installed}>)
    endforeach()
endfunction()

# A shared library of the package: versioned, its SONAME carrying the major version.
function(kel_install_library target)
    set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
    install(TARGETS ${target} EXPORT kelSystemTargets
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
endfunction()
