#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian packages that building and running vt_conv need, and with
# "test", "bench" or "package" those that running the tests, the benchmarks or
# building and testing the Debian package need too.
# Safe to run again: it installs only what is missing. Runs as root or through sudo.
#   scripts/setup.sh              build and run (the build includes the tests' code)
#   scripts/setup.sh test         and run every test
#   scripts/setup.sh bench        and run bench/compare
#   scripts/setup.sh package      and build the Debian package and test it
#   scripts/setup.sh web          and build the web page and test it in chromium
#                                 (tests/web/run.sh runs npm ci in web/ itself)
#   scripts/setup.sh windows      and build the Windows programs and their zip
#                                 (scripts/windows.sh) and run them under wine
set -euo pipefail

packages=(
    # build: the programs and the tests' code
    g++ cmake make pkg-config dpkg-dev libsdl2-dev libpng-dev nlohmann-json3-dev
    libticonv-dev libgtest-dev libtifiles-dev libx11-dev
    # the window's text: SDL2_ttf, fontconfig and the font it finds
    libsdl2-ttf-dev libfontconfig-dev fonts-dejavu-core
)
for group in "$@"; do
    case "$group" in
    test)
        packages+=(
            # the window tests and the pictures made by real tools
            xvfb xdotool x11-apps imagemagick netpbm graphicsmagick optipng python3-pil gimp
            # fuzz targets: clang with its libFuzzer and sanitizer runtimes (only
            # recommended by clang, so named here), and llvm-symbolizer for reports
            clang libclang-rt-14-dev llvm
            # the licence check's own test makes a small git work tree
            git
        )
        ;;
    bench)
        # Google Benchmark; strace counts the calls; Xvfb with the Damage and XTest
        # extensions (their headers) for the window; netpbm is the peer
        packages+=(libbenchmark-dev strace xvfb libxdamage-dev libxtst-dev netpbm)
        ;;
    web)
        # emscripten builds the core (scripts/cross-deps.sh wasm builds its
        # libraries); the tests drive Debian's chromium through playwright-core
        # from npm, and make their pictures with real tools
        packages+=(emscripten chromium nodejs imagemagick netpbm python3-pil)
        # Debian's npm, unless the nodejs at hand brings its own
        if ! command -v npm >/dev/null; then
            packages+=(npm)
        fi
        ;;
    windows)
        # mingw-w64 builds the programs (windres, strip and objdump are its
        # binutils), its libraries come from Debian's sources through the
        # autotools; wine runs them; the zip carries the font; python3 packs
        # it and draws the icon, dpkg-parsechangelog names its version
        packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools wine64
            autoconf automake libtool python3 dpkg-dev fonts-dejavu-core)
        ;;
    package)
        # debhelper builds the package, lintian checks it, debootstrap makes
        # the clean system its install test installs it on
        packages+=(debhelper lintian debootstrap)
        ;;
    *)
        echo "setup: unknown group \"$group\" (known: test, bench, package, web, windows)" >&2
        exit 2
        ;;
    esac
done

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "setup: these packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
    exit 1
fi

echo "setup: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
