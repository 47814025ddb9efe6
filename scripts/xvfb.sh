# SPDX-License-Identifier: GPL-2.0-or-later
# shellcheck shell=bash
# Sourced by the scripts whose tests need an X display. When no DISPLAY is set,
# start_private_xvfb FIRST LAST WHO starts an Xvfb on the first free display
# number from FIRST to LAST and exports DISPLAY; stop_xvfb stops it again.
# -noreset: a pointer move made before a test's program starts is kept.

xvfb_pid=

stop_xvfb() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=
    fi
}

start_private_xvfb() {
    local first=$1 last=$2 who=$3 number
    [ -z "${DISPLAY:-}" ] || return 0
    for number in $(seq "$first" "$last"); do
        [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
        Xvfb ":$number" -screen 0 1280x1024x24 -noreset -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 50); do
            [ -e "/tmp/.X11-unix/X$number" ] && break
            sleep 0.1
        done
        if [ -e "/tmp/.X11-unix/X$number" ]; then
            export DISPLAY=":$number"
            return 0
        fi
        stop_xvfb
    done
    echo "$who: could not start Xvfb" >&2
    exit 1
}
