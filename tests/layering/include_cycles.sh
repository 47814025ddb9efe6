#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Fails when the project's code includes itself in a circle, or includes by a
# relative path. The build keeps every include pointing to the same or a lower
# layer; this keeps the rooms within one layer in an order too. A room is a
# header and its source together (base/failure.hpp and base/failure.cpp): a
# source that includes another room's header while that room's source
# includes this room's header is a circle, though no file includes itself.
# A relative include ("../control/x.hpp", "./x.hpp", or a bare "x.hpp") would
# pass by the build's view of the layers below, so none is taken.
#   include_cycles.sh SOURCE_DIR
set -euo pipefail
cd "$1"
edges=$(mktemp)
trap 'rm -f "$edges" "$edges.err"' EXIT
relative=0
while IFS= read -r file; do
    room=${file%.*}
    while IFS= read -r included; do
        case "$included" in
        ../* | ./* | */../* | */./* | [!a-z]* | *[!a-z0-9_./]* | */*/*/*)
            echo "relative or malformed include in $file: \"$included\"" >&2
            relative=1
            ;;
        */*)
            target=${included%.*}
            # The tests' own headers live under tests/ and name it.
            [ "$target" != "$room" ] && echo "$room $target"
            ;;
        *)
            echo "relative include in $file: \"$included\" (name its folder)" >&2
            relative=1
            ;;
        esac
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files '*.cpp' '*.hpp' 2>/dev/null || find . -name '*.[ch]pp' -printf '%P\n') >"$edges"
if [ "$relative" -ne 0 ]; then
    exit 1
fi
if ! tsort <"$edges" >/dev/null 2>"$edges.err"; then
    echo "include circle among these rooms (a header with its source):" >&2
    grep -v '^tsort: -: input contains a loop:' "$edges.err" | sed 's/^tsort: /  /' >&2
    exit 1
fi
echo "no include circle and no relative include among $(cut -d' ' -f1 "$edges" | sort -u | wc -l) rooms"
