#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The track never replaces its picture, however the output's name changes
# while vt_build runs: a swapper turns out.89s, by atomic renames, between a
# link to the picture and a plain file as fast as it can, while vt_build
# writes out.89s RUNS times (default 5000). Fails when the picture changed.
# VT_BUILD names the program (default build/vt_build).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5000}
case "$runs" in
'' | *[!0-9]* | 0)
    echo "usage: scripts/target-race.sh [RUNS]   (a whole number of at least 1)" >&2
    exit 2
    ;;
esac
build=$(realpath "${VT_BUILD:-build/vt_build}")
work=$(mktemp -d)
swapper=
finish() {
    if [ -n "$swapper" ]; then
        kill "$swapper" 2>/dev/null || true
        wait "$swapper" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT

cp examples/oval.bmp "$work/pic.bmp"
cp examples/oval.bmp "$work/pic.orig"
cp examples/oval.89s "$work/like.89s"
cd "$work"
echo plain >out.89s
(
    while :; do
        ln -sfn pic.bmp link.new && mv -fT link.new out.89s
        echo plain >plain.new && mv -fT plain.new out.89s
    done
) &
swapper=$!

declare -A statuses=()
for run in $(seq "$runs"); do
    status=0
    "$build" pic.bmp --like like.89s -o out.89s --quiet >/dev/null 2>&1 || status=$?
    statuses[$status]=$((${statuses[$status]:-0} + 1))
    if ! cmp -s pic.bmp pic.orig; then
        echo "target-race: run $run of $runs replaced the picture (status $status)" >&2
        exit 1
    fi
done
summary=
for status in "${!statuses[@]}"; do
    summary+=" status $status: ${statuses[$status]};"
done
echo "target-race: $runs runs, the picture kept every time;$summary"
