# What the Windows x64 build (mingw-w64, see mingw-w64-x86_64.cmake) takes in place of the Linux
# packages: libsodium from the prefix in CMAKE_PREFIX_PATH, the Firebird client's C header from
# Debian's firebird-dev (the library itself is the installation's, loaded when the program runs),
# GoogleTest from Debian's source, and the mingw run-time DLLs the package ships.

# libsodium, cross-built: its import library, DLL and headers.
find_path(SODIUM_INCLUDE_DIR sodium.h REQUIRED)
find_library(SODIUM_IMPORT_LIBRARY NAMES libsodium.dll.a sodium REQUIRED)
get_filename_component(_lomarix_sodium_prefix "${SODIUM_INCLUDE_DIR}" DIRECTORY)
file(GLOB _lomarix_sodium_dll "${_lomarix_sodium_prefix}/bin/libsodium-*.dll")
if(NOT _lomarix_sodium_dll)
    message(FATAL_ERROR "No libsodium DLL in ${_lomarix_sodium_prefix}/bin")
endif()
add_library(Sodium::sodium SHARED IMPORTED)
set_target_properties(Sodium::sodium PROPERTIES
    IMPORTED_IMPLIB "${SODIUM_IMPORT_LIBRARY}"
    IMPORTED_LOCATION "${_lomarix_sodium_dll}"
    INTERFACE_INCLUDE_DIRECTORIES "${SODIUM_INCLUDE_DIR}")

# The client's API is the same C header on Windows x64. Only that header is copied into the build
# tree: the host's include folder never joins the cross compiler's.
find_file(LOMARIX_IBASE_HEADER ibase.h PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
configure_file("${LOMARIX_IBASE_HEADER}" "${CMAKE_BINARY_DIR}/firebird-include/ibase.h" COPYONLY)
add_library(Firebird::fbclient INTERFACE IMPORTED)
set_target_properties(Firebird::fbclient PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_BINARY_DIR}/firebird-include")

# GoogleTest for the tests that run under Wine, from the source libgtest-dev installs; built without
# the program's warning flags.
if(LOMARIX_BUILD_TESTS)
    set(LOMARIX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source")
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    get_directory_property(_lomarix_options COMPILE_OPTIONS)
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
    add_subdirectory(${LOMARIX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_lomarix_options}")
endif()

# The DLLs of GCC's run time, which Qt's DLLs use too: shipped beside the program.
set(LOMARIX_MINGW_RUNTIME_DLLS)
foreach(dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE _lomarix_dll OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${_lomarix_dll}" OR NOT EXISTS "${_lomarix_dll}")
        message(FATAL_ERROR "The compiler does not know where ${dll} is")
    endif()
    list(APPEND LOMARIX_MINGW_RUNTIME_DLLS "${_lomarix_dll}")
endforeach()
