#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Names every source file under a tree that lacks the licence line at its top,
# and fails if there is one. Sources are C and C++ files, CMake files, scripts
# (a "#!" first line or a .sh name), manual pages and debian/rules; in a git
# work tree the files git knows or would add, elsewhere every file outside the
# build folders.
#   check_licence_lines.sh [ROOT]
set -euo pipefail
root=${1:-.}
cd "$root"

identifier="SPDX-License-Identifier: GPL-2.0-or-later"

listFiles() {
    if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]; then
        git ls-files -z --cached --others --exclude-standard
    else
        find . \( -path './.git' -o -path './build*' \) -prune -o -type f -printf '%P\0'
    fi
}

# The line a file of this kind must carry, and its line number; nothing for a
# file that is not a source.
expectedLine() {
    local path=$1 name=${1##*/} first
    case "$name" in
    *.cpp | *.hpp | *.cc | *.hh | *.cxx | *.c | *.h)
        echo "1 // $identifier"
        return
        ;;
    CMakeLists.txt | *.cmake)
        echo "1 # $identifier"
        return
        ;;
    *.[1-9])
        case "$path" in
        */man/* | man/*)
            echo "1 .\\\" $identifier"
            return
            ;;
        esac
        ;;
    esac
    first=$(head -c 2 -- "$path")
    if [ "$first" = "#!" ]; then
        echo "2 # $identifier"
    elif [[ "$name" == *.sh || "$path" == debian/rules ]]; then
        echo "1 # $identifier"
    fi
}

missing=0
while IFS= read -r -d '' path; do
    [ -f "$path" ] || continue
    expected=$(expectedLine "$path")
    [ -n "$expected" ] || continue
    number=${expected%% *}
    line=${expected#* }
    actual=$(sed -n "${number}{p;q}" -- "$path")
    if [ "$actual" != "$line" ]; then
        echo "licence line missing from $path (line $number must be: $line)"
        missing=1
    fi
done < <(listFiles)
exit "$missing"
