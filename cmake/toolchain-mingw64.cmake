# SPDX-License-Identifier: GPL-2.0-or-later
# Builds for x86_64 Windows with Debian's mingw-w64 (posix threads), against the
# static libraries that scripts/cross-deps.sh windows (or windows-gui) builds
# into build-deps/windows:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
# Another prefix can be given with -DVT_CROSS_PREFIX=DIR. Whether a program links
# libgcc and libstdc++ statically is up to the program, not to this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(vt_triplet x86_64-w64-mingw32)
# The posix flavour: std::thread and std::mutex need its winpthreads.
set(CMAKE_C_COMPILER ${vt_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${vt_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${vt_triplet}-windres)
# The gcc-ar wrappers, so that archives of LTO objects get their symbol index.
set(CMAKE_AR ${vt_triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${vt_triplet}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT VT_CROSS_PREFIX)
    get_filename_component(VT_CROSS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build-deps/windows" ABSOLUTE)
endif()
# Kept in the cache, so that the try_compile projects, which read this file
# again, and a later run see the same prefix.
set(VT_CROSS_PREFIX "${VT_CROSS_PREFIX}" CACHE PATH "the prefix scripts/cross-deps.sh built")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VT_CROSS_PREFIX)

# Libraries, headers and packages come from the prefix and the compiler's own
# tree only; programs (pkg-config, python3) from the build machine.
set(CMAKE_FIND_ROOT_PATH "${VT_CROSS_PREFIX}" /usr/${vt_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the prefix's .pc files and nothing of the build machine's;
# --static, since every library there is a static one and needs the libraries
# it uses named too (libpng needs zlib).
set(ENV{PKG_CONFIG_LIBDIR} "${VT_CROSS_PREFIX}/lib/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
set(PKG_CONFIG_ARGN --static)

# Tests run under wine: ctest and add_custom_command find the programs through it.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(VT_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
    if(VT_WINE)
        set(CMAKE_CROSSCOMPILING_EMULATOR "${VT_WINE}" CACHE FILEPATH "runs the programs built here")
    endif()
endif()
