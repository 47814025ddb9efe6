#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Sets up, builds and runs every test: the unit and end-to-end tests, the
# builds for the web (emscripten) and Windows (mingw-w64) compared with the
# native programs under node and wine, the web page in chromium, then the
# same suite built with AddressSanitizer and UndefinedBehaviorSanitizer, then
# the fuzz targets for a short time, and, as root, the Debian package's install
# test. ctest's window tests run on a pool of Xvfb servers of their own (see
# scripts/display-pool.sh); the Windows programs' window under wine needs an X
# display too: when none is set, a private Xvfb is started for the run and
# stopped afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each step's name, and when the next begins, the time the last one took.
step_name=
step_start=$SECONDS
step() {
    [ -z "$step_name" ] || echo "   ($step_name: $((SECONDS - step_start)) s)"
    step_name=$1
    step_start=$SECONDS
    [ -z "$step_name" ] || echo "== $step_name"
}

step "set-up: the Debian packages the build and the tests need"
scripts/setup.sh test web windows

. scripts/xvfb.sh
trap stop_xvfb EXIT
start_private_xvfb 90 140 test

werror=OFF
[ -n "${CI:-}" ] && werror=ON
jobs=$(nproc)

step "build and test"
scripts/build.sh
ctest --test-dir build --output-on-failure -j"$jobs"

step "the three programs for Windows, and the zip"
scripts/windows.sh

step "the core and vt_build for the web and for Windows, the same bytes as here"
scripts/cross.sh

step "the Windows programs under wine: the fault-matrix rows, paths, console, zip, vt_conv.exe's runs"
tests/windows/faults_under_wine.sh build build-windows
tests/windows/windows_under_wine.py build build-windows
tests/windows/vt_conv_under_wine.py build build-windows

step "the web page in chromium, the same bytes as vt_build"
tests/web/run.sh

step "build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVT_SANITIZE=ON -DVT_WERROR="$werror" >/dev/null
cmake --build build-sanitize -j"$jobs"
# ctest starts the tests it knows to be longest first; a first run knows none
# and may start its longest last, so it takes the times of the run above.
costs=Testing/Temporary/CTestCostData.txt
if [ ! -e "build-sanitize/$costs" ] && [ -e "build/$costs" ]; then
    mkdir -p "build-sanitize/$(dirname "$costs")"
    cp "build/$costs" "build-sanitize/$costs"
fi
# Any report ends the test that met it; leaks are reported too.
LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0" \
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

if [ -x scripts/fuzz.sh ]; then
    step "fuzz targets, briefly"
    scripts/fuzz.sh 15
fi

if [ "$(id -u)" -eq 0 ] && [ -n "${CI:-}" ]; then
    step "Debian package"
    scripts/package-test.sh
fi
step ""
echo "== every step passed in $SECONDS s"
