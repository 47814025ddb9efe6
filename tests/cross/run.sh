#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Proves the cross toolchains: builds tests/cross/png_probe natively (Debian's
# libpng), for wasm (run under node) and for Windows (run under wine64) against
# the libraries of scripts/cross-deps.sh, and fails unless all three print, for
# PNG files made here, the line worked out here from the pixels themselves.
#   tests/cross/run.sh            builds the prefixes first if they are missing
#   tests/cross/run.sh wasm       only native and wasm (or: windows)
#   tests/cross/run.sh windows-gui  and Windows with SDL2 and SDL2_ttf: the SDL
#                                 probe must print under wine what it prints natively
# Its build folder is build-cross/ (VT_CROSS_BUILD=DIR for another).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VT_CROSS_BUILD:-$root/build-cross}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(wasm windows)

"$root/scripts/cross-deps.sh" "${targets[@]}"

mkdir -p "$build/pictures"
# The expected line of each picture comes from the same numbers the picture is
# written from, not from any libpng.
python3 - "$build/pictures" >"$build/pictures/expected" <<'PY'
import struct
import sys
import zlib


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data
            + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png(width, height, colour_type, depth, rows, extra=b""):
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    # Each row behind filter type 0, so the row bytes are what libpng hands back.
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def fnv1a(data):
    value = 0xCBF29CE484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return value


def line(width, height, colour_type, depth, rows):
    return "%dx%d colour-type %d depth %d row %d fnv1a %016x" % (
        width, height, colour_type, depth, len(rows[0]), fnv1a(b"".join(rows)))


def main():
    out = sys.argv[1]
    pictures = {}
    # An RGBA picture whose every byte differs from its neighbours'.
    w, h = 61, 29
    rows = [bytes((x * 7 + y * 13 + c * 61) & 0xFF for x in range(w) for c in range(4))
            for y in range(h)]
    pictures["rgba.png"] = (png(w, h, 6, 8, rows), line(w, h, 6, 8, rows))
    # A two-colour track: 1-bit palette, a ring of road on grass, rows that
    # end inside a byte.
    w, h = 75, 40
    rows = []
    for y in range(h):
        bits = [1 if 9 <= ((x - 37) ** 2 + (y - 20) ** 2 * 3) ** 0.5 <= 18 else 0
                for x in range(w)]
        bits += [0] * (-len(bits) % 8)
        rows.append(bytes(int("".join(map(str, bits[i:i + 8])), 2)
                          for i in range(0, len(bits), 8)))
    palette = chunk(b"PLTE", bytes((40, 160, 40, 90, 90, 90)))
    pictures["track.png"] = (png(w, h, 3, 1, rows, palette), line(w, h, 3, 1, rows))
    for name, (data, expected) in pictures.items():
        with open("%s/%s" % (out, name), "wb") as f:
            f.write(data)
        print(name, expected)


main()
PY

passed=0
failed=0
now_us() { echo "${EPOCHREALTIME/./}"; }
seconds_since() { # START_US: the time since then in seconds, to the millisecond
    local us=$(($(now_us) - $1))
    printf '%d.%03d' $((us / 1000000)) $((us % 1000000 / 1000))
}
check() { # PLATFORM PICTURE EXPECTED OUTPUT
    if [ "$4" = "$3" ]; then
        passed=$((passed + 1))
        echo "ok: $1 $2: $4"
    else
        failed=$((failed + 1))
        echo "FAILED: $1 $2: expected \"$3\", got \"$4\""
    fi
}

configure_and_build() { # NAME [CMAKE ARGUMENT...]
    local dir=$build/$1 start=$SECONDS
    shift
    if ! { cmake -S "$root/tests/cross" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" &&
        cmake --build "$dir" -j"$(nproc)"; } >"$dir.log" 2>&1; then
        tail -30 "$dir.log"
        return 1
    fi
    echo "built the probe in $dir in $((SECONDS - start)) s"
}

# run_all PLATFORM COMMAND...: runs COMMAND PICTURE for each picture, from the
# pictures' folder so that every platform gets the same relative name.
run_all() {
    local platform=$1 name expected output
    shift
    while read -r name expected; do
        # Windows programs end their lines with CR LF.
        output=$(cd "$build/pictures" && "$@" "$name" | tr -d '\r') || output="(exit status $?)"
        check "$platform" "$name" "$expected" "$output"
    done <"$build/pictures/expected"
}

gui=OFF
for target in "${targets[@]}"; do
    [ "$target" != windows-gui ] || gui=ON
done
configure_and_build native -DVT_PROBE_SDL=$gui
run_all native "$build/native/png_probe"

for target in "${targets[@]}"; do
    case "$target" in
    wasm)
        configure_and_build wasm -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-wasm.cmake"
        echo "wasm size: $(stat -c %s "$build/wasm/png_probe.wasm") bytes (and $(stat -c %s "$build/wasm/png_probe.js") of JavaScript)"
        run_all wasm node --no-experimental-fetch "$build/wasm/png_probe.js"
        ;;
    windows | windows-gui)
        configure_and_build windows -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
            -DVT_PROBE_SDL=$gui
        # A wine of its own in the build folder; no mono or gecko, which a
        # console program does not need and which could not be downloaded.
        export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
        wine=/usr/lib/wine/wine64
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            start=$(now_us)
            "$wine" wineboot --init >"$build/wineboot.log" 2>&1
            echo "wineboot --init: $(seconds_since "$start") s"
        fi
        start=$(now_us)
        run_all windows "$wine" "$build/windows/png_probe.exe"
        echo "wine runs of the probe: $(seconds_since "$start") s for $(wc -l <"$build/pictures/expected") pictures"
        if [ "$gui" = ON ]; then
            # The font the project's window uses (fonts-dejavu-core), beside the
            # pictures so that wine is given a relative name too.
            cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$build/pictures/"
            expected=$(cd "$build/pictures" && "$build/native/sdl_probe" DejaVuSans.ttf)
            output=$(cd "$build/pictures" && "$wine" "$build/windows/sdl_probe.exe" DejaVuSans.ttf |
                tr -d '\r') || output="(exit status $?)"
            check windows sdl_probe "$expected" "$output"
        fi
        # The wine server would linger a few seconds after the last program.
        /usr/lib/wine/wineserver -k || true
        ;;
    *)
        echo "run.sh: unknown target \"$target\" (known: wasm, windows, windows-gui)" >&2
        exit 2
        ;;
    esac
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
