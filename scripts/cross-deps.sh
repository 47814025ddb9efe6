#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libraries that the web (wasm) and Windows builds link, from
# Debian's source packages, as static libraries under build-deps/TARGET/
# (include/, lib/, lib/pkgconfig/), and installs the cross compilers first.
# Safe to run again: it installs, fetches and builds only what is missing.
#   scripts/cross-deps.sh wasm                 zlib and libpng for emscripten
#   scripts/cross-deps.sh windows              zlib and libpng for x86_64 mingw-w64
#   scripts/cross-deps.sh windows-gui          and SDL2, freetype and SDL2_ttf
#   scripts/cross-deps.sh wasm windows ...     several at once
# Runs as root or through sudo (apt-get install, and the deb-src entry that
# apt-get source needs, which is removed again before the script ends).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
deps=$root/build-deps
src=$deps/src
jobs=$(nproc)

if [ $# -eq 0 ]; then
    echo "usage: scripts/cross-deps.sh TARGET... (wasm, windows, windows-gui)" >&2
    exit 2
fi

# The build tools every target needs; dpkg-dev unpacks what apt-get source fetches.
packages=(make cmake pkg-config dpkg-dev autoconf automake libtool python3 nlohmann-json3-dev)
sources=(zlib libpng1.6)
targets=()
for target in "$@"; do
    case "$target" in
    wasm)
        # Debian's emscripten runs on the system's node; its optimizer needs
        # node modules that Debian ships under /usr/share/nodejs.
        packages+=(emscripten)
        ;;
    windows | windows-gui)
        packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools wine64)
        if [ "$target" = windows-gui ]; then
            sources+=(libsdl2 freetype libsdl2-ttf)
        fi
        ;;
    *)
        echo "cross-deps: unknown target \"$target\" (known: wasm, windows, windows-gui)" >&2
        exit 2
        ;;
    esac
    targets+=("$target")
done

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    as_root=(false)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "cross-deps: installing ${missing[*]}"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# --- the sources ---------------------------------------------------------------
# Each source package is unpacked (with Debian's patches) into build-deps/src/NAME.

apt_sources_sum() {
    # Every file apt reads its sources from, so that an added or changed one shows.
    # (find, since /etc/apt/sources.list itself may not exist)
    find /etc/apt -maxdepth 2 -type f \( -path /etc/apt/sources.list \
        -o -path '/etc/apt/sources.list.d/*' \) -exec sha256sum {} + | sort
}

to_fetch=()
for name in "${sources[@]}"; do
    [ -d "$src/$name" ] || to_fetch+=("$name")
done

if [ ${#to_fetch[@]} -gt 0 ]; then
    mkdir -p "$src"
    src_list=/etc/apt/sources.list.d/vt-cross-deps-src.sources
    sum_before=$(apt_sources_sum)
    restore_apt() {
        "${as_root[@]}" rm -f "$src_list"
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null ||
            echo "cross-deps: apt-get update after removing $src_list failed" >&2
        if [ "$(apt_sources_sum)" != "$sum_before" ]; then
            echo "cross-deps: the apt sources differ from what they were before" >&2
            return 1
        fi
    }
    # The restore runs however the fetch ends, so apt is never left with the entry.
    trap restore_apt EXIT
    # Only the main suite has sources on the mirror this machine uses.
    printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm' \
        'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
        "${as_root[@]}" tee "$src_list" >/dev/null
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null
    for name in "${to_fetch[@]}"; do
        # Unpacked in a folder of its own first, so the versioned folder name is
        # found without guessing and a failed fetch leaves no half folder.
        tmp=$src/.fetch-$name
        rm -rf "$tmp"
        mkdir -p "$tmp"
        echo "cross-deps: fetching the source of $name"
        (cd "$tmp" && apt-get source -q "$name/bookworm" >apt-get-source.log 2>&1) || {
            cat "$tmp/apt-get-source.log" >&2
            exit 1
        }
        dirs=("$tmp"/*/)
        if [ ${#dirs[@]} -ne 1 ]; then
            echo "cross-deps: expected one folder from apt-get source $name, got ${dirs[*]}" >&2
            exit 1
        fi
        mv "${dirs[0]%/}" "$src/$name"
        basename "${dirs[0]%/}" >"$src/$name/.debian-source-version"
        rm -rf "$tmp"
    done
    trap - EXIT
    restore_apt
fi

# --- the builds ----------------------------------------------------------------

# A library is built once per target: its stamp says it is installed in the prefix.
# Each build happens in a copy of the source, so the targets do not share objects.
build_dir() { # TARGET NAME
    local dir=$deps/work/$1/$2
    rm -rf "$dir"
    mkdir -p "$(dirname "$dir")"
    cp -a "$src/$2" "$dir"
    echo "$dir"
}

stamp() { echo "$deps/$1/.stamps/$2"; }

built() { [ -f "$(stamp "$1" "$2")" ]; }

done_building() { # TARGET NAME START
    mkdir -p "$deps/$1/.stamps"
    cat "$src/$2/.debian-source-version" >"$(stamp "$1" "$2")"
    echo "cross-deps: $1: built $2 in $((SECONDS - $3)) s"
}

build_wasm() {
    local prefix=$deps/wasm dir start
    # Debian's emscripten: its optimizer imports node modules from here.
    export NODE_PATH=/usr/share/nodejs
    export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
    unset PKG_CONFIG_PATH
    mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
    if ! built wasm zlib; then
        start=$SECONDS
        dir=$(build_dir wasm zlib)
        (cd "$dir" && emconfigure ./configure --static --prefix="$prefix" &&
            emmake make -j"$jobs" libz.a && emmake make install) >"$dir.log" 2>&1 ||
            { tail -40 "$dir.log" >&2; exit 1; }
        done_building wasm zlib $start
    fi
    if ! built wasm libpng1.6; then
        start=$SECONDS
        dir=$(build_dir wasm libpng1.6)
        (cd "$dir" && emconfigure ./configure --host=wasm32-unknown-emscripten \
            --prefix="$prefix" --disable-shared --enable-static \
            CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" &&
            emmake make -j"$jobs" && emmake make install) >"$dir.log" 2>&1 ||
            { tail -40 "$dir.log" >&2; exit 1; }
        done_building wasm libpng1.6 $start
    fi
}

mingw=x86_64-w64-mingw32

build_windows() {
    local prefix=$deps/windows dir start
    export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig
    unset PKG_CONFIG_PATH
    mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
    if ! built windows zlib; then
        start=$SECONDS
        dir=$(build_dir windows zlib)
        # zlib's own configure knows mingw from CHOST and then makes only libz.a.
        (cd "$dir" && CHOST=$mingw CC=$mingw-gcc-posix AR=$mingw-ar RANLIB=$mingw-ranlib \
            ./configure --static --prefix="$prefix" &&
            make -j"$jobs" libz.a && make install) >"$dir.log" 2>&1 ||
            { tail -40 "$dir.log" >&2; exit 1; }
        done_building windows zlib $start
    fi
    if ! built windows libpng1.6; then
        start=$SECONDS
        dir=$(build_dir windows libpng1.6)
        (cd "$dir" && ./configure --host=$mingw CC=$mingw-gcc-posix AR=$mingw-ar \
            RANLIB=$mingw-ranlib STRIP=$mingw-strip \
            --prefix="$prefix" --disable-shared --enable-static \
            CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" &&
            make -j"$jobs" && make install) >"$dir.log" 2>&1 ||
            { tail -40 "$dir.log" >&2; exit 1; }
        done_building windows libpng1.6 $start
    fi
}

# cmake_build TARGET NAME DIR [CMAKE ARGUMENT...]: configures, builds and
# installs DIR's CMake project into TARGET's prefix with the project's toolchain.
cmake_build() {
    local target=$1 name=$2 dir=$3 prefix=$deps/$1
    shift 3
    (cmake -S "$dir" -B "$dir/build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
        -DVT_CROSS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@" &&
        cmake --build "$dir/build" -j"$jobs" && cmake --install "$dir/build") >"$dir.log" 2>&1 ||
        { tail -40 "$dir.log" >&2; exit 1; }
}

build_windows_gui() {
    local dir start
    if ! built windows libsdl2; then
        start=$SECONDS
        dir=$(build_dir windows libsdl2)
        # No dynamic API: a static SDL that could be swapped at run time for
        # another SDL2.dll through SDL_DYNAMIC_API would not be the one tested.
        # SDL refuses the switch from the command line, so its header is edited.
        sed -i 's/^#define SDL_DYNAMIC_API 1$/#define SDL_DYNAMIC_API 0/' "$dir/src/dynapi/SDL_dynapi.h"
        grep -q '^#define SDL_DYNAMIC_API 0$' "$dir/src/dynapi/SDL_dynapi.h"
        cmake_build windows libsdl2 "$dir" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
            -DSDL2_DISABLE_SDL2MAIN=OFF
        done_building windows libsdl2 $start
    fi
    if ! built windows freetype; then
        start=$SECONDS
        dir=$(build_dir windows freetype)
        # zlib from the prefix for compressed fonts; none of the others.
        cmake_build windows freetype "$dir" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
            -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
        done_building windows freetype $start
    fi
    if ! built windows libsdl2-ttf; then
        start=$SECONDS
        dir=$(build_dir windows libsdl2-ttf)
        # Its CMake build writes SDL2_ttf.pc only for a shared library, and the
        # project finds SDL2_ttf through pkg-config: the condition is lifted.
        sed -i '/^    if(SDL2TTF_BUILD_SHARED_LIBS)$/{N;s/^\( *\)if(SDL2TTF_BUILD_SHARED_LIBS)\(\n *# Only create a .pc file\)/\1if(TRUE)\2/}' \
            "$dir/CMakeLists.txt"
        grep -q '^    if(TRUE)$' "$dir/CMakeLists.txt"
        cmake_build windows libsdl2-ttf "$dir" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
            -DSDL2TTF_SAMPLES=OFF
        [ -f "$deps/windows/lib/pkgconfig/SDL2_ttf.pc" ]
        done_building windows libsdl2-ttf $start
    fi
}

# nlohmann-json is header-only and the same for every machine: Debian's own
# headers are copied into the prefix, which is all the cross builds search.
copy_json_headers() { # TARGET
    local include=$deps/$1/include
    if [ ! -f "$include/nlohmann/json.hpp" ]; then
        mkdir -p "$include"
        cp -r /usr/include/nlohmann "$include/"
    fi
}

for target in "${targets[@]}"; do
    [ "$target" = windows-gui ] && copy_json_headers windows || copy_json_headers "$target"
done

for target in "${targets[@]}"; do
    case "$target" in
    wasm) build_wasm ;;
    windows) build_windows ;;
    windows-gui)
        build_windows
        build_windows_gui
        ;;
    esac
done

for target in "${targets[@]}"; do
    [ "$target" = windows-gui ] && target=windows
    echo "cross-deps: the $target prefix is $deps/$target"
done
