#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the end-to-end and fault-matrix tests N times (default 10), then the
# race on the output's name 5000 times, while every core but one is kept busy,
# as on a machine running a full CI beside them.
# Each round's output goes to build/soak/round-K.log; every failure is named
# with its round and its log, and the status is 1 when any round failed.
# The window tests run on ctest's own pool of Xvfb servers (see
# scripts/display-pool.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}
case "$rounds" in
'' | *[!0-9]* | 0)
    echo "usage: scripts/soak.sh [ROUNDS]   (a whole number of at least 1)" >&2
    exit 2
    ;;
esac

scripts/build.sh >/dev/null

busy_pids=()
stop_all() {
    for pid in "${busy_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${busy_pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
trap stop_all EXIT

# The load: one spinning process on every core but one.
cores=$(nproc)
for _ in $(seq $((cores > 1 ? cores - 1 : 1))); do
    bash -c 'while :; do :; done' &
    busy_pids+=("$!")
done

logs=build/soak
rm -rf "$logs"
mkdir -p "$logs"
failures=0
started=$(date +%s)
for round in $(seq "$rounds"); do
    log="$logs/round-$round.log"
    if ctest --test-dir build -L e2e --output-on-failure -j4 >"$log" 2>&1; then
        echo "soak: round $round of $rounds passed"
        continue
    fi
    # Each failed test, with its own output from the round's log.
    while IFS= read -r name; do
        failures=$((failures + 1))
        echo "soak: round $round: FAILED $name (log: $log)"
        awk -v name="$name" '
            index($0, "Test #") && index($0, name) { show = 1 }
            show && /^ *Start +[0-9]+: / && !index($0, name) { show = 0 }
            show { print "    " $0 }
        ' "$log" | head -n 80
    done < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(Failed\|Timeout\|Exception\|SEGFAULT\|Child aborted\|Subprocess aborted\|Not Run\))$/\1/p' "$log" |
        sed 's/  # GetParam.*//')
    if ! grep -q ' - .* (\(Failed\|Timeout\|Exception\|SEGFAULT\|Child aborted\|Subprocess aborted\|Not Run\))' "$log"; then
        failures=$((failures + 1))
        echo "soak: round $round: ctest failed without naming a test (log: $log)"
        tail -n 20 "$log" | sed 's/^/    /'
    fi
done
# The race on the output's name, longer than a round's.
if ! scripts/target-race.sh 5000 >"$logs/target-race.log" 2>&1; then
    failures=$((failures + 1))
    echo "soak: FAILED the race on the output's name (log: $logs/target-race.log)"
    sed 's/^/    /' "$logs/target-race.log"
fi
elapsed=$(($(date +%s) - started))
echo "soak: $rounds rounds in ${elapsed} s on $cores cores with $((cores > 1 ? cores - 1 : 1)) kept busy: $failures failures"
[ "$failures" -eq 0 ]
