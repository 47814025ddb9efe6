#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The fault-matrix rows that exist on Windows, for vt_build.exe under wine
# beside the native vt_build: each run over the same folder, set up alike,
# must give the native run's status, lines and files, byte for byte; a run
# that fails leaves the old track whole and no file of its own behind.
#   tests/windows/faults_under_wine.sh NATIVE_BUILD WINDOWS_BUILD
set -euo pipefail
native=$(realpath "$1")
windows=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)

work=$(mktemp -d)
. "$root/tests/cross/wine.sh"
trap 'chmod -R u+w "$work"; rm -rf "$work"; stop_wine' EXIT
use_wine_prefix "$windows"

# The old track is examples/oval.89s; every run that writes makes another
# (five laps), so that an old track left in place is told from a new one.
# name | set-up (old: t.89s is the old track; read-only: and mode 0444;
#        folder: t.89s is a folder) | status | arguments (apart by spaces)
cases=(
    "missing-folder|old|3|oval.bmp --like oval.89s --laps 5 -o no/such/t.89s"
    "read-only-track|read-only|5|oval.bmp --like oval.89s --laps 5 -o t.89s"
    "name-is-a-folder|folder|5|oval.bmp --like oval.89s --laps 5 -o t.89s"
    "bad-picture-over-a-track|old|65|text.bmp --like oval.89s --laps 5 -o t.89s"
    "replaces-the-track|old|0|oval.bmp --like oval.89s --laps 5 -o t.89s"
    "accented-names|old|0|piste-été.bmp --like oval.89s --laps 5 -o piste-été.89s"
    "accented-missing-picture|old|2|absent-été.bmp --like oval.89s -o t.89s"
)

setup() { # DIR SETUP
    mkdir -p "$1"
    cp "$root/examples/oval.bmp" "$root/examples/oval.89s" "$1/"
    cp "$root/examples/oval.bmp" "$1/piste-été.bmp"
    printf 'not a picture at all' >"$1/text.bmp"
    case "$2" in
    old) cp "$1/oval.89s" "$1/t.89s" ;;
    read-only) cp "$1/oval.89s" "$1/t.89s" && chmod 444 "$1/t.89s" ;;
    folder) mkdir "$1/t.89s" ;;
    esac
}

listing() { (cd "$1" && find . -mindepth 1 | LC_ALL=C sort); }

passed=0
failed=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name kind expected arguments <<<"$entry"
    read -ra args <<<"$arguments"
    for platform in native windows; do
        dir=$work/$name-$platform
        setup "$dir" "$kind"
        listing "$dir" >"$work/$name-$platform.before"
        status=0
        if [ "$platform" = native ]; then
            (cd "$dir" && "$native/vt_build" "${args[@]}") >"$work/$name-$platform.out" \
                2>"$work/$name-$platform.err" || status=$?
        else
            (cd "$dir" && "$wine" "$windows/vt_build.exe" "${args[@]}") \
                >"$work/$name-$platform.out" 2>"$work/$name-$platform.err" || status=$?
        fi
        echo "$status" >"$work/$name-$platform.status"
        # Windows ends the C runtime's text lines with CR LF; files are compared as they are.
        sed -i 's/\r$//' "$work/$name-$platform.out" "$work/$name-$platform.err"
    done
    dir=$work/$name-windows
    problem=""
    for part in status out err; do
        if ! cmp -s "$work/$name-native.$part" "$work/$name-windows.$part"; then
            problem+=" $part: native \"$(head -c 300 "$work/$name-native.$part")\", windows \"$(head -c 300 "$work/$name-windows.$part")\";"
        fi
    done
    if [ "$(cat "$work/$name-native.status")" != "$expected" ]; then
        problem+=" native status $(cat "$work/$name-native.status"), not $expected;"
    fi
    if ! diff -r "$work/$name-native" "$dir" >/dev/null; then
        problem+=" files: $(diff -rq "$work/$name-native" "$dir" | head -3 | tr '\n' ' ' || true);"
    fi
    if [ "$expected" -ne 0 ]; then
        # A failed run: the folder as it was, the old track in it whole.
        if ! cmp -s "$work/$name-windows.before" <(listing "$dir"); then
            problem+=" left behind: $(diff "$work/$name-windows.before" <(listing "$dir") | tr '\n' ' ');"
        fi
        if [ "$kind" != folder ] && ! cmp -s "$dir/t.89s" "$root/examples/oval.89s"; then
            problem+=" the old track changed;"
        fi
        if [ "$kind" = read-only ] && [ -n "$(find "$dir/t.89s" -perm -u+w)" ]; then
            problem+=" the old track is no longer read-only;"
        fi
    fi
    if [ -z "$problem" ]; then
        passed=$((passed + 1))
    else
        echo "FAIL $name:$problem"
        failed=$((failed + 1))
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
