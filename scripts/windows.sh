#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds vt_conv.exe, vt_build.exe and vt_inspect.exe for x86_64 Windows into
# build-windows/ (each one file, SDL2, SDL2_ttf, freetype, libpng, zlib and the
# C and C++ runtimes linked in; the libraries from Debian's sources by
# scripts/cross-deps.sh windows-gui), and packs
# build-windows/vt-conv-VERSION-windows-x64.zip: the three programs, the
# window's font (DejaVu Sans from fonts-dejavu-core) with its licence, LICENSE,
# README.txt for Windows users and the example (examples\oval.bmp and the
# track made from it), all in one folder of the zip's own name. The build's
# log is build-windows/build.log. Prints the zip's path.
# scripts/setup.sh windows installs what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

werror=OFF
[ -n "${CI:-}" ] && werror=ON

scripts/cross-deps.sh windows-gui

# The font the zip carries beside vt_conv.exe.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
font_licence=/usr/share/doc/fonts-dejavu-core/copyright
if [ ! -f "$font" ] || [ ! -f "$font_licence" ]; then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        fonts-dejavu-core
fi

echo "== build for windows in build-windows" >&2
start=$SECONDS
mkdir -p build-windows
log=build-windows/build.log
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVT_TESTS=OFF -DVT_WINDOW=ON -DVT_WERROR="$werror" \
    >"$log" 2>&1 || { cat "$log" >&2; exit 1; }
cmake --build build-windows -j"$(nproc)" >>"$log" 2>&1 || { tail -60 "$log" >&2; exit 1; }
echo "windows: built the programs in $((SECONDS - start)) s" >&2

version=$(dpkg-parsechangelog -S Version)
name=vt-conv-$version-windows-x64
zip=$root/build-windows/$name.zip
stage=$root/build-windows/zip
rm -rf "$stage" "$zip"
mkdir -p "$stage/$name"
for program in vt_conv vt_build vt_inspect; do
    x86_64-w64-mingw32-strip -o "$stage/$name/$program.exe" "build-windows/$program.exe"
done
cp "$font" "$stage/$name/DejaVuSans.ttf"
# Windows' own programs open text files with CR LF line ends.
sed 's/$/\r/' "$font_licence" >"$stage/$name/DejaVuSans-LICENSE.txt"
sed 's/$/\r/' LICENSE >"$stage/$name/LICENSE.txt"
sed "s/@VERSION@/$version/g; s/\$/\r/" docs/README-windows.txt >"$stage/$name/README.txt"
mkdir "$stage/$name/examples"
cp examples/oval.bmp examples/oval.89s "$stage/$name/examples/"

# Every entry dated by the release's changelog entry, so that the same tree
# gives the same zip.
released=$(date -d "$(dpkg-parsechangelog -S Date)" +%s)
python3 - "$stage" "$name" "$zip" "$released" <<'PY'
import os
import sys
import time
import zipfile

stage, name, out, released = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
stamp = time.gmtime(released)[:6]
top = os.path.join(stage, name)
entries = []
for folder, subfolders, files in os.walk(top):
    subfolders.sort()
    entries += [os.path.relpath(os.path.join(folder, f), stage) for f in files]
with zipfile.ZipFile(out + ".part", "w", zipfile.ZIP_DEFLATED) as archive:
    for entry in sorted(entries):
        info = zipfile.ZipInfo(entry, stamp)
        info.compress_type = zipfile.ZIP_DEFLATED
        info.external_attr = 0o644 << 16
        with open(os.path.join(stage, entry), "rb") as source:
            archive.writestr(info, source.read())
os.replace(out + ".part", out)
PY
rm -rf "$stage"
echo "$zip"
