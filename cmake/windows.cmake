# Windows with mingw-w64: what the build adds beside the Linux one.

# kelOs and kelFont keep default visibility on Linux; on Windows the linker
# exports all they define.
function(kel_export_all target)
    target_link_options(${target} PRIVATE -Wl,--export-all-symbols)
endfunction()

# zlib is linked in: Wine's own programs load a zlib1.dll from the search
# path, and one of the other architecture there stops the 32-bit build's
# prefix from starting.
set(ZLIB_USE_STATIC_LIBS ON)

# The compiler's runtime DLLs sit beside the programs, as an installed
# application ships them, so Wine finds them without a search path.
foreach(runtime libstdc++-6.dll libgcc_s_seh-1.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${runtime}
                    OUTPUT_VARIABLE found OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${found}")
        find_file(found_${runtime} ${runtime} PATHS /usr/${KEL_MINGW_TRIPLE}/lib /usr/${KEL_MINGW_TRIPLE}/bin
                  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
        set(found "${found_${runtime}}")
    endif()
    if(EXISTS "${found}")
        file(COPY ${found} DESTINATION ${KEL_BIN_DIR})
    endif()
endforeach()

# Programs run under Wine in a prefix of this build folder, made at configure
# time with the null display driver: the tests open no window on a screen, and
# message-only windows need no display.
if(CMAKE_CROSSCOMPILING AND KEL_WINE)
    set(KEL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine)
    # WINEPATH stands for the Linux build's run path: a program in a folder of
    # its own below bin/ still finds the libraries there.
    set(KEL_WINE_ENV WINEPREFIX=${KEL_WINE_PREFIX} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
    if(NOT EXISTS ${KEL_WINE_PREFIX}/.kel-ready)
        # Made without our folder on the search path, so Wine's own programs
        # load only their own DLLs.
        execute_process(COMMAND env ${KEL_WINE_ENV} ${KEL_WINE} reg add "HKCU\\Software\\Wine\\Drivers"
                                /v Graphics /d null /f
                        RESULT_VARIABLE made OUTPUT_QUIET ERROR_QUIET)
        execute_process(COMMAND env ${KEL_WINE_ENV} wineserver -w)
        if(NOT made EQUAL 0)
            # Every program would fail or hang in a half-made prefix.
            message(FATAL_ERROR "Wine could not set up its prefix ${KEL_WINE_PREFIX} (${made})")
        endif()
        file(TOUCH ${KEL_WINE_PREFIX}/.kel-ready)
    endif()
    list(APPEND KEL_WINE_ENV WINEPATH=Z:${KEL_BIN_DIR})
    set(CMAKE_CROSSCOMPILING_EMULATOR env ${KEL_WINE_ENV} ${KEL_WINE})
endif()
