# SPDX-License-Identifier: GPL-2.0-or-later
# Builds for the web (WebAssembly) with Debian's emscripten, against the static
# libraries that scripts/cross-deps.sh wasm builds into build-deps/wasm:
#   cmake -S . -B build-wasm -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-wasm.cmake
# Not through emcmake: emcmake points pkg-config at emscripten's own tree only.
# Another prefix can be given with -DVT_CROSS_PREFIX=DIR, another emscripten
# with the environment's EMSCRIPTEN.
if(DEFINED ENV{EMSCRIPTEN})
    set(vt_emscripten "$ENV{EMSCRIPTEN}")
else()
    set(vt_emscripten /usr/share/emscripten)
endif()
# Node 20 has fetch(), and emscripten 3.1.6's loader then fetches the .wasm by
# a file path, which fails; without fetch the loader reads the file. Set before
# Emscripten.cmake, which would otherwise name plain node.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR "/usr/bin/node;--no-experimental-fetch" CACHE STRING
        "runs the programs built here")
endif()
include("${vt_emscripten}/cmake/Modules/Platform/Emscripten.cmake")

if(NOT VT_CROSS_PREFIX)
    get_filename_component(VT_CROSS_PREFIX "${CMAKE_CURRENT_LIST_DIR}/../build-deps/wasm" ABSOLUTE)
endif()
set(VT_CROSS_PREFIX "${VT_CROSS_PREFIX}" CACHE PATH "the prefix scripts/cross-deps.sh built")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VT_CROSS_PREFIX)
# After emscripten's own sysroot, which Emscripten.cmake put there.
list(APPEND CMAKE_FIND_ROOT_PATH "${VT_CROSS_PREFIX}")

set(ENV{PKG_CONFIG_LIBDIR} "${VT_CROSS_PREFIX}/lib/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
set(PKG_CONFIG_ARGN --static)

# Debian's emscripten runs its JavaScript optimizer at link time with node
# modules from /usr/share/nodejs; the build step does not see this process's
# environment, so every link is started with it.
if(NOT DEFINED CMAKE_C_LINKER_LAUNCHER AND NOT DEFINED CMAKE_CXX_LINKER_LAUNCHER)
    set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
    set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
endif()
