#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Fails when the project's files include each other in a cycle. The build
# already keeps every include pointing to the same or a lower layer; this
# keeps the files within one layer in an order too.
#   include_cycles.sh SOURCE_DIR
set -euo pipefail
cd "$1"
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
while IFS= read -r file; do
    # Each project include "folder/name.hpp" is an edge from the file to it.
    sed -n 's/^#include "\([a-z_]*\/[A-Za-z0-9_./]*\)".*/\1/p' "$file" |
        while IFS= read -r included; do
            echo "$file $included"
        done
done < <(git ls-files '*.cpp' '*.hpp' 2>/dev/null || find . -name '*.[ch]pp' -printf '%P\n') >"$edges"
if ! tsort <"$edges" >/dev/null 2>"$edges.err"; then
    echo "include cycle among these files:" >&2
    grep -v '^tsort: -: input contains a loop:' "$edges.err" | sed 's/^tsort: /  /' >&2
    rm -f "$edges.err"
    exit 1
fi
rm -f "$edges.err"
echo "no include cycle among $(cut -d' ' -f1 "$edges" | sort -u | wc -l) files"
