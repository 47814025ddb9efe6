#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The include check on small trees: a clean one passes; a relative include,
# a bare include and a circle of rooms (no file including itself) each fail,
# and the failure names what is wrong.
#   include_cycles_test.sh CHECKER
set -euo pipefail
checker=$(realpath "$1")

# name | files (path=content, apart by ";") | expected: pass, or a text the failure shows
cases=(
    "clean|a/x.hpp=#include \"b/y.hpp\";a/x.cpp=#include \"a/x.hpp\";b/y.hpp=;b/y.cpp=#include \"b/y.hpp\"|pass"
    "up and back|a/x.hpp=;b/y.hpp=;a/x.cpp=#include \"a/x.hpp\"\n#include \"../b/y.hpp\"|relative or malformed include in a/x.cpp"
    "bare|a/x.hpp=;a/x.cpp=#include \"x.hpp\"|relative include in a/x.cpp"
    "dot|a/x.hpp=;a/x.cpp=#include \"./x.hpp\"|relative or malformed include in a/x.cpp"
    "rooms in a circle|a/x.hpp=;a/x.cpp=#include \"a/y.hpp\";a/y.hpp=;a/y.cpp=#include \"a/x.hpp\"|include circle among these rooms"
)

failed=0
for entry in "${cases[@]}"; do
    IFS='|' read -r name files expected <<<"$entry"
    tree=$(mktemp -d)
    IFS=';' read -ra parts <<<"$files"
    for part in "${parts[@]}"; do
        path=${part%%=*}
        mkdir -p "$tree/$(dirname "$path")"
        printf '%b\n' "${part#*=}" >"$tree/$path"
    done
    status=0
    output=$(cd "$tree" && bash "$checker" . 2>&1) || status=$?
    rm -rf "$tree"
    if [ "$expected" = pass ]; then
        [ "$status" -eq 0 ] || { echo "FAIL $name: refused a clean tree: $output"; failed=1; }
    elif [ "$status" -eq 0 ] || [[ "$output" != *"$expected"* ]]; then
        echo "FAIL $name: expected a failure saying \"$expected\", got status $status: $output"
        failed=1
    fi
done
[ "$failed" -eq 0 ] && echo "the include check refuses every bad tree and passes the clean one"
exit "$failed"
