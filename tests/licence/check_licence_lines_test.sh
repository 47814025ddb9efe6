#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The licence check on a small tree of each kind of file, with and without its
# line, as a plain folder and as a git work tree: it must fail and name
# exactly the sources that lack the line.
#   check_licence_lines_test.sh CHECKER
set -euo pipefail
checker=$(realpath "$1")
id="SPDX-License-Identifier: GPL-2.0-or-later"

# path | file content (printf format) | named by the check?
cases=(
    "good.cpp|// $id\nint main() {}\n|no"
    "bad.cpp|int main() {}\n|yes"
    "late.hpp|#pragma once\n// $id\n|yes"
    "other.hpp|// SPDX-License-Identifier: MIT\n|yes"
    "lib/part.c|/* $id */\n|yes"
    "CMakeLists.txt|project(x)\n|yes"
    "sub/CMakeLists.txt|# $id\nadd_library(x)\n|no"
    "cmake/extra.cmake|# $id\n|no"
    "tool.sh|#!/bin/sh\n# $id\necho hi\n|no"
    "third.sh|#!/bin/sh\nset -e\n# $id\n|yes"
    "plain.sh|# $id\necho hi\n|no"
    "bin/run|#!/usr/bin/env bash\necho hi\n|yes"
    "debian/rules|#!/usr/bin/make -f\n# $id\n|no"
    "man/tool.1|.TH TOOL 1\n|yes"
    "docs/man/good.1|.\\\\\" $id\n.TH GOOD 1\n|no"
    "README.md|# Readme\n|no"
    "notes.1|not a manual page\n|no"
    "build/generated.cpp|int x;\n|no"
    "build-sanitize/generated.cpp|int x;\n|no"
)

failed=0
runMode() {
    local mode=$1 tree expected actual status
    tree=$(mktemp -d)
    expected=()
    for entry in "${cases[@]}"; do
        IFS='|' read -r path content named <<<"$entry"
        mkdir -p "$tree/$(dirname "$path")"
        # shellcheck disable=SC2059 # the content is a format on purpose
        printf "$content" >"$tree/$path"
        [ "$named" = yes ] && expected+=("$path")
    done
    if [ "$mode" = git ]; then
        printf '/build*/\n' >"$tree/.gitignore"
        git -C "$tree" init -q
        # One file committed, the rest new: both kinds are checked.
        git -C "$tree" add bad.cpp
        git -C "$tree" -c user.name=t -c user.email=t@example.org commit -q -m t
    fi
    status=0
    "$checker" "$tree" >"$tree.out" || status=$?
    actual=$(sed -E 's/^licence line missing from ([^ ]+) .*/\1/' "$tree.out" | sort)
    rm -rf "$tree" "$tree.out"
    if [ "$status" -ne 1 ]; then
        echo "$mode tree: the check ended with $status, not 1"
        failed=1
    fi
    if [ "$actual" != "$(printf '%s\n' "${expected[@]}" | sort)" ]; then
        echo "$mode tree: named"
        echo "$actual"
        echo "instead of"
        printf '%s\n' "${expected[@]}" | sort
        failed=1
    fi
}
runMode folder
runMode git

# A tree where every source has its line passes.
clean=$(mktemp -d)
printf '// %s\n' "$id" >"$clean/a.cpp"
printf '#!/bin/sh\n# %s\n' "$id" >"$clean/b.sh"
status=0
output=$("$checker" "$clean") || status=$?
rm -rf "$clean"
if [ "$status" -ne 0 ] || [ -n "$output" ]; then
    echo "clean tree: the check ended with $status and said: $output"
    failed=1
fi
exit "$failed"
