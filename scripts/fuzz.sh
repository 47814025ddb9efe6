#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds the libFuzzer targets of the input readers with clang, makes their
# seeds, and runs each target for SECONDS (default 15), all five at once.
# Fails on any crash, leak, timeout, out-of-memory or sanitizer report, and
# prints each target's executions.
#
#   scripts/fuzz.sh [SECONDS_PER_TARGET]
#
# The build goes to build-fuzz/ (FUZZ_BUILD_DIR names another); the corpus
# each target grows is kept there between runs, and an input that fails is
# saved beside its log as fuzz-work/<target>-crash-..., -leak-..., -timeout-...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-15}
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/fuzz.sh [SECONDS_PER_TARGET]" >&2
    exit 2
fi
build=${FUZZ_BUILD_DIR:-build-fuzz}
work="$build/fuzz-work"

echo "fuzz: building the targets in $build"
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVT_FUZZ=ON \
    -DVT_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_all -j"$(nproc)" >"$build/fuzz-build.log" 2>&1 || {
    cat "$build/fuzz-build.log" >&2
    echo "fuzz: the build failed" >&2
    exit 1
}

# Seeds are made afresh each time; the grown corpus is kept.
rm -rf "$work/seeds" "$work/tmp" "$work"/*.log "$work"/*-crash-* "$work"/*-leak-* \
    "$work"/*-timeout-* "$work"/*-oom-*
mkdir -p "$work/tmp"
work=$(cd "$work" && pwd)
"$build/tests/fuzz/make_seeds" "$work/seeds"

# Target, largest input, memory limit (MB) and the outputs closed (libFuzzer's
# -close_fd_mask: 3 closes the target's standard output and error, where the
# option reader writes a line each run; sanitizer reports still reach the
# log). A single allocation over the limit is a finding: no input may make the
# readers allocate much more than their bytes justify. The track reader's
# decoded pictures grow with the stream: 1024 bytes of it cover at most some
# 20 million pixels.
targets=(
    "picture 8192 64 0"
    "number_word 64 64 0"
    "line_editor 1024 64 0"
    "inspect 1024 64 0"
    "build_options 512 64 3"
)

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The track reader writes its pictures here.
export TMPDIR="$work/tmp"

pids=()
for entry in "${targets[@]}"; do
    read -r target max_len malloc_mb close_fd_mask <<<"$entry"
    mkdir -p "$build/fuzz-corpus/$target"
    "$build/tests/fuzz/fuzz_$target" "$build/fuzz-corpus/$target" "$work/seeds/$target" \
        -max_total_time="$seconds" -max_len="$max_len" -malloc_limit_mb="$malloc_mb" \
        -close_fd_mask="$close_fd_mask" \
        -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$work/$target-" >"$work/$target.log" 2>&1 &
    pids+=("$!")
done

failed=0
index=0
for entry in "${targets[@]}"; do
    read -r target _ _ _ <<<"$entry"
    status=0
    wait "${pids[$index]}" || status=$?
    index=$((index + 1))
    log="$work/$target.log"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    # A report that did not end the process is a failure as well.
    if [ "$status" -ne 0 ] || [ -z "$runs" ] ||
        grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY: ' "$log"; then
        echo "fuzz: $target FAILED (exit status $status); its log, $log:" >&2
        grep -v -E '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse|INITED)' "$log" | tail -n 60 >&2
        failed=1
    else
        printf 'fuzz: %-12s %12s executions in %s s, no failure\n' "$target" "$runs" "$seconds"
    fi
done
rm -rf "$work/tmp"

if [ "$failed" -ne 0 ]; then
    echo "fuzz: a target failed; the input that made it fail is in $work" >&2
    exit 1
fi
