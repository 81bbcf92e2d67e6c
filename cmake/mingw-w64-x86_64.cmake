# SPDX-License-Identifier: MIT OR Apache-2.0
# Cross-compiling for 64-bit Windows with Debian's MinGW-w64. The posix thread
# model's compilers are named directly, whatever the machine's alternatives
# choose. Libraries for the target (a static Qt and SFML) are found through
# CMAKE_FIND_ROOT_PATH, which the caller extends with their install prefixes.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVALIS_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVALIS_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVALIS_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVALIS_MINGW_TRIPLE}-windres)

list(APPEND CMAKE_FIND_ROOT_PATH /usr/${ORVALIS_MINGW_TRIPLE})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
# Host programs (Qt's moc, rcc, uic) run here; everything else is the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# SFML's package asks for "OpenGL32", Windows' own spelling; MinGW on Linux has
# libopengl32.a, and this file system tells the two apart. A link under the
# other name, in the build tree, lets the linker find it.
set(orvalis_mingw_links ${CMAKE_BINARY_DIR}/mingw-links)
if(NOT EXISTS ${orvalis_mingw_links}/libOpenGL32.a)
    file(MAKE_DIRECTORY ${orvalis_mingw_links})
    file(CREATE_LINK /usr/${ORVALIS_MINGW_TRIPLE}/lib/libopengl32.a
        ${orvalis_mingw_links}/libOpenGL32.a SYMBOLIC)
endif()
# Quoted: the flags reach the command line as they are, and the path may have blanks.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-L\"${orvalis_mingw_links}\"")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-L\"${orvalis_mingw_links}\"")
