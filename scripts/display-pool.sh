#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The X display pool of a ctest run, so that the tests that reach a display
# run side by side, each on a server of its own (its own screen and pointer).
# ctest runs it as the setup and the clean-up of the fixture that those tests
# require; each of them is handed one server as the resource x_display (ids 0
# to SIZE-1, from the build's resource file) and finds its display in DIR/ID.
#
#   scripts/display-pool.sh start DIR SIZE   stops a pool left in DIR, starts SIZE servers
#   scripts/display-pool.sh stop DIR         stops them
#
# VT_X_DISPLAYS=FIRST-LAST names the display numbers the servers may take
# (default 100-399); numbers in use are skipped. Should the run end without
# its clean-up (ctest interrupted or killed), a watcher stops the servers
# within a second of the end of the ctest that started them.
set -euo pipefail
# shellcheck source=scripts/xvfb.sh
. "$(dirname "$0")/xvfb.sh"

usage() {
    echo "usage: scripts/display-pool.sh start DIR SIZE | stop DIR" >&2
    exit 2
}

# Whether the process PID has the argument ARG on its command line.
has_argument() {
    grep -qxzF -- "$2" "/proc/$1/cmdline" 2>/dev/null
}

# Ends the processes listed in DIR/processes ("PID DISPLAY-NUMBER" for a
# server, "PID watcher" for the watcher), each only while its pid is still the
# process that was started, and forgets the pool.
stop_pool() {
    local dir=$1 pid what
    [ -f "$dir/processes" ] || return 0
    while read -r pid what; do
        [ "$pid" != $$ ] || continue # the watcher, stopping the pool itself
        if [ "$what" = watcher ]; then
            # The watcher is this script, waiting in its loop.
            has_argument "$pid" watch || continue
        elif [ "$(cat "/proc/$pid/comm" 2>/dev/null)" != Xvfb ] ||
            ! has_argument "$pid" ":$what"; then
            continue
        fi
        # A server takes about a second to end and remove its lock file; the
        # next pool skips the numbers still taken, so nothing waits for it.
        kill "$pid" 2>/dev/null || true
    done <"$dir/processes"
    rm -f "$dir/processes" "$dir"/[0-9]*
}

start_pool() {
    local dir=$1 size=$2 range id
    [[ "$size" =~ ^[1-9][0-9]*$ ]] || usage
    if ! command -v Xvfb >/dev/null; then
        echo "display pool: Xvfb is not installed (scripts/setup.sh test installs it)" >&2
        exit 1
    fi
    mkdir -p "$dir"
    stop_pool "$dir"
    range=$(xvfb_display_range 100 399)
    : >"$dir/processes"
    for ((id = 0; id < size; id++)); do
        # shellcheck disable=SC2086 # the range is two numbers
        if ! start_xvfb_on_free_display $range; then
            stop_pool "$dir"
            echo "display pool: could not start server $((id + 1)) of $size on a display" \
                "from ${range/ / to } (VT_X_DISPLAYS names others)" >&2
            exit 1
        fi
        echo "$xvfb_pid $xvfb_number" >>"$dir/processes"
        echo ":$xvfb_number" >"$dir/$id"
        echo "display pool: server $id on :$xvfb_number"
    done
    # The watcher outlives this script, with no pipe of ctest's held open.
    "$0" watch "$dir" "$PPID" </dev/null >/dev/null 2>&1 &
    echo "$! watcher" >>"$dir/processes"
}

# Waits for the process that started the pool to end, then stops the pool.
watch_pool() {
    local dir=$1 starter=$2
    while kill -0 "$starter" 2>/dev/null; do
        sleep 1
    done
    stop_pool "$dir"
}

case "${1:-}" in
start)
    [ $# -eq 3 ] || usage
    start_pool "$2" "$3"
    ;;
stop)
    [ $# -eq 2 ] || usage
    stop_pool "$2"
    ;;
watch)
    [ $# -eq 3 ] || usage
    watch_pool "$2" "$3"
    ;;
*)
    usage
    ;;
esac
