#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the core, vt_build and vt_inspect for the two other platforms from the
# same tree: WebAssembly with Debian's emscripten (build-wasm/, run under
# node) and x86_64 Windows with Debian's mingw-w64 (build-windows/, run under
# wine), against zlib and libpng built from Debian's sources by
# scripts/cross-deps.sh. Then checks that both give the native programs'
# bytes, statuses and lines (tests/cross/same_bytes.sh).
#   scripts/cross.sh          build both and compare (needs build/ from scripts/build.sh)
#   scripts/cross.sh build    build both only
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

werror=OFF
[ -n "${CI:-}" ] && werror=ON
jobs=$(nproc)

scripts/cross-deps.sh wasm windows

for platform in wasm windows; do
    toolchain=$root/cmake/toolchain-$([ "$platform" = windows ] && echo mingw64 || echo wasm).cmake
    echo "== build for $platform in build-$platform"
    mkdir -p "build-$platform"
    # Windows gets vt_conv.exe too where scripts/windows.sh built the window's libraries.
    window=(-DVT_WINDOW=OFF)
    [ "$platform" = windows ] && window=()
    cmake -S . -B "build-$platform" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DVT_TESTS=OFF "${window[@]}" -DVT_WERROR="$werror" >"build-$platform/cross-build.log" 2>&1 ||
        { cat "build-$platform/cross-build.log" >&2; exit 1; }
    cmake --build "build-$platform" -j"$jobs" >>"build-$platform/cross-build.log" 2>&1 ||
        { tail -60 "build-$platform/cross-build.log" >&2; exit 1; }
done

if [ "${1:-}" != build ]; then
    tests/cross/same_bytes.sh build build-wasm build-windows
fi
