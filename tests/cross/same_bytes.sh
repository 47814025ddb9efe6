#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The same picture, positions and answers give the same bytes on every
# platform: runs vt_build and vt_inspect built natively, for the web (under
# node) and for Windows (under wine) on pictures made here by real tools and
# on inputs they must refuse, each in a folder of its own, and fails unless
# every run gives the native run's status, lines and files, byte for byte.
#   tests/cross/same_bytes.sh NATIVE_BUILD WASM_BUILD WINDOWS_BUILD
set -euo pipefail
native=$(realpath "$1")
wasm=$(realpath "$2")
windows=$(realpath "$3")
root=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d)
. "$root/tests/cross/wine.sh"
trap 'rm -rf "$work"; stop_wine' EXIT
use_wine_prefix "$windows"

# The inputs, made once and copied into each platform's folder.
inputs=$work/inputs
mkdir -p "$inputs"
cp "$root/examples/oval.bmp" "$root/examples/oval.89s" "$inputs/"
(
    cd "$inputs"
    road() { convert -size "$1" xc:black -fill white -draw "rectangle 8,8 $2" "${@:3}"; }
    road 333x217 324,208 odd.png                              # 1-bit grey, an odd width
    road 200x120 190,110 -type truecolor rgb24.bmp            # 24 bits a pixel
    road 200x120 190,110 -fill gray -draw "point 50,50" -colors 3 -compress RLE BMP3:rle8.bmp
    road 160x100 150,90 -interlace PNG -define png:color-type=2 interlaced.png
    road 160x100 150,90 PNG48:deep.png                         # RGB, 16 bits a sample
    head -c 300 interlaced.png >damaged.png
    # An anti-aliased ellipse stroke, colour on a light ground, RGBA.
    convert -size 160x100 xc:'#f2efe6' -stroke '#1a2a5a80' -strokewidth 9 -fill none \
        -draw "ellipse 80,50 62,36 0,360" PNG32:shaded.png
    printf 'not a picture at all' >text.bmp
)

segments=10,10,60,10/60,10,60,60/60,60,10,60/10,60,10,10
# name | program | arguments (apart by spaces)
cases=(
    "like-track|vt_build|oval.bmp --like oval.89s -o t.89s"
    "odd-width|vt_build|odd.png --segments $segments --start 20,20 --name odd --comment Très_rapide"
    "24-bit|vt_build|rgb24.bmp --segments $segments --start 30,20 --laps 3 --angle -90 -o t.89s"
    "rle8|vt_build|rle8.bmp --segments $segments --start 30,20 -o t.89s"
    "interlaced|vt_build|interlaced.png --segments $segments --start 30,20 -o t.89s"
    "16-bit|vt_build|deep.png --segments $segments --start 30,20 -o t.89s"
    "replaces-a-track|vt_build|oval.bmp --like oval.89s -o oval.89s"
    "damaged-png|vt_build|damaged.png --segments $segments --start 30,20"
    "not-a-picture|vt_build|text.bmp --segments $segments --start 30,20"
    "missing-picture|vt_build|missing.bmp --like oval.89s"
    "missing-folder|vt_build|oval.bmp --like oval.89s -o no/such/t.89s"
    "bad-option|vt_build|oval.bmp --bogus"
    "threshold|vt_build|shaded.png --threshold=40 --segments $segments --start 30,20 -o t.89s"
    "bad-threshold|vt_build|shaded.png --threshold=4O --segments $segments --start 30,20"
    "outside|vt_build|oval.bmp --like oval.89s --start 500,20 -o t.89s"
    "report|vt_inspect|oval.89s"
    "json|vt_inspect|--json oval.89s"
    "pictures|vt_inspect|--png t.png --bmp t.bmp --scale 3 oval.89s"
)

run() { # PLATFORM PROGRAM ARGUMENTS...
    local platform=$1 program=$2
    shift 2
    case "$platform" in
    native) "$native/$program" "$@" ;;
    wasm) node --no-experimental-fetch "$wasm/$program.js" "$@" ;;
    windows) "$wine" "$windows/$program.exe" "$@" ;;
    esac
}

passed=0
failed=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name program arguments <<<"$entry"
    read -ra args <<<"$arguments"
    args=("${args[@]//_/ }") # a "_" in an argument stands for a blank
    for platform in native wasm windows; do
        dir=$work/$name-$platform
        cp -r "$inputs" "$dir"
        status=0
        (cd "$dir" && run "$platform" "$program" "${args[@]}" >"$work/$name-$platform.out" \
            2>"$work/$name-$platform.err") || status=$?
        echo "$status" >"$work/$name-$platform.status"
        # Windows ends the C runtime's text lines with CR LF; the bytes of files are compared as they are.
        sed -i 's/\r$//' "$work/$name-$platform.out" "$work/$name-$platform.err"
    done
    for platform in wasm windows; do
        problem=""
        for part in status out err; do
            if ! cmp -s "$work/$name-native.$part" "$work/$name-$platform.$part"; then
                problem+=" $part: native \"$(head -c 300 "$work/$name-native.$part")\", $platform \"$(head -c 300 "$work/$name-$platform.$part")\";"
            fi
        done
        if ! diff -r "$work/$name-native" "$work/$name-$platform" >/dev/null; then
            problem+=" files: $(diff -rq "$work/$name-native" "$work/$name-$platform" | head -3 | tr '\n' ' ' || true)"
        fi
        if [ -z "$problem" ]; then
            passed=$((passed + 1))
        else
            echo "FAIL $name on $platform:$problem"
            failed=$((failed + 1))
        fi
    done
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
