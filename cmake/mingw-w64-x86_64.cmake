# Cross-compiling for Windows x64 with Debian's mingw-w64 (posix threads). Used for Qt, for the
# program, and for anything else built for Windows; the libraries found are the mingw sysroot's and
# those of the prefixes in CMAKE_PREFIX_PATH, never the host's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LOMARIX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LOMARIX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LOMARIX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LOMARIX_MINGW_TRIPLET}-windres)

# The prefixes given (Qt, libsodium) are roots of their own, so that the searches below find them.
set(CMAKE_FIND_ROOT_PATH /usr/${LOMARIX_MINGW_TRIPLET} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
