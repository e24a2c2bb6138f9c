# Plug-ins are modules without the "lib" prefix, found in the application's folder.
function(kel_add_plugin name)
    add_library(${name} MODULE ${ARGN})
    set_target_properties(${name} PROPERTIES PREFIX "")
    target_link_libraries(${name} PRIVATE kelSystem)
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
