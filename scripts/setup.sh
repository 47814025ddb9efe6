#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing vt_conv need.
# Safe to run again: it installs only what is missing. Runs as root or through sudo.
set -euo pipefail

packages=(
    # build
    g++ cmake make pkg-config dpkg-dev libsdl2-dev libpng-dev
    # tests
    libgtest-dev libtifiles-dev libx11-dev xvfb xdotool x11-apps imagemagick netpbm
    # benchmarks (bench/compare)
    libbenchmark-dev strace time heaptrack
    # fuzz targets: clang with its libFuzzer and sanitizer runtimes (only recommended by
    # clang, so named here), and llvm-symbolizer for readable reports
    clang libclang-rt-14-dev llvm
)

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
