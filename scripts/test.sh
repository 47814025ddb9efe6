#!/usr/bin/env bash
# Sets up, builds and runs every test. The window tests need an X display: when
# none is set, a private Xvfb is started for the run and stopped afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

xvfb_pid=
stop_xvfb() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null || true; }
trap stop_xvfb EXIT
if [ -z "${DISPLAY:-}" ]; then
    for number in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] && continue
        # -noreset: a pointer move made before a test's program starts is kept.
        Xvfb ":$number" -screen 0 1280x1024x24 -noreset -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 50); do
            [ -e "/tmp/.X11-unix/X$number" ] && break
            sleep 0.1
        done
        if [ -e "/tmp/.X11-unix/X$number" ]; then
            export DISPLAY=":$number"
            break
        fi
        stop_xvfb
        xvfb_pid=
    done
    [ -n "${DISPLAY:-}" ] || { echo "test: could not start Xvfb" >&2; exit 1; }
fi

ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
