# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# Sourced by the scripts whose tests need an X display. When no DISPLAY is set,
# start_private_xvfb FIRST LAST WHO starts an Xvfb on the first free display
# number from FIRST to LAST and exports DISPLAY; stop_xvfb stops it again.
# VT_X_DISPLAYS=FIRST-LAST, when set, names the numbers to try instead, for a
# machine where only some are free to take.
# -noreset: a pointer move made before a test's program starts is kept.

xvfb_pid=

stop_xvfb() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
}

# The display numbers to try, as "FIRST LAST": VT_X_DISPLAYS's when it is set,
# else the caller's.
xvfb_display_range() {
    local range=${VT_X_DISPLAYS:-}
    if [ -z "$range" ]; then
        echo "$1 $2"
    elif [[ "$range" =~ ^([0-9]+)-([0-9]+)$ ]]; then
        echo "${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"
    else
        echo "VT_X_DISPLAYS=$range: give the display numbers as FIRST-LAST, such as 90-140" >&2
        return 1
    fi
}

# Starts an Xvfb on the first free display number from FIRST to LAST, its
# standard streams closed so that it holds no caller's pipe open; sets
# xvfb_pid and xvfb_number. A number that another server takes at the same
# moment is skipped: the server is ours once the display's lock file names it.
start_xvfb_on_free_display() {
    local first=$1 last=$2 number pid
    for number in $(seq "$first" "$last"); do
        [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
        Xvfb ":$number" -screen 0 1280x1024x24 -noreset -nolisten tcp </dev/null >/dev/null 2>&1 &
        pid=$!
        for _ in $(seq 500); do
            if [ -e "/tmp/.X11-unix/X$number" ] &&
                [ "$(tr -d ' \n' <"/tmp/.X$number-lock" 2>/dev/null)" = "$pid" ]; then
                xvfb_pid=$pid
                xvfb_number=$number
                return 0
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.01
        done
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    return 1
}

start_private_xvfb() {
    local who=$3 range
    [ -z "${DISPLAY:-}" ] || return 0
    range=$(xvfb_display_range "$1" "$2") || exit 1
    # shellcheck disable=SC2086 # the range is two numbers
    if start_xvfb_on_free_display $range; then
        export DISPLAY=":$xvfb_number"
        return 0
    fi
    echo "$who: could not start Xvfb on a display from ${range/ / to }" >&2
    exit 1
}
