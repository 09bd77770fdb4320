#!/usr/bin/env bash
# Runs the editor tests in SHARDS processes at once, each on a virtual display of its own
# (run-with-display.sh) with its share of the tests (GoogleTest's sharding). Most of an editor
# test's time is spent waiting for the window system and the editor's timers, and most of the
# processor time of one process per test goes into starting the process and its display, so a
# few long processes, more of them than there are cores, finish much sooner.
# A test that fails, or the tests of a process that ended before its summary, run once more, each
# in a process and on a display of its own; the run fails only if one of them fails again.
# Usage: tests/support/run-gui-shards.sh TEST_EXECUTABLE SHARDS LOG_DIR
set -euo pipefail
exe="$(realpath "$1")"
shards="$2"
logs="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
rm -rf "$logs" && mkdir -p "$logs"

# Every test that runs, in GoogleTest's order: the n-th (from 0) runs in shard n modulo the shards.
mapfile -t tests < <("$here/run-with-display.sh" "$exe" --gtest_list_tests |
    awk '/^[^ ]/ { suite = $1 } /^  / && suite !~ /DISABLED_/ && $1 !~ /^DISABLED_/ { print suite $1 }')
if [[ ${#tests[@]} -eq 0 ]]; then
    echo "editor tests: $exe lists no tests" >&2
    exit 1
fi

pids=()
for ((i = 0; i < shards; i++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i timeout 1800 \
        "$here/run-with-display.sh" "$exe" --gtest_brief=1 > "$logs/shard-$i.log" 2>&1 &
    pids+=($!)
done

again=()
ran=0
for ((i = 0; i < shards; i++)); do
    status=0
    wait "${pids[$i]}" || status=$?
    log="$logs/shard-$i.log"
    count="$(sed -nE 's/^\[==========\] ([0-9]+) tests? from .* ran\..*/\1/p' "$log" | tail -1)"
    if [[ -n "$count" ]]; then
        ran=$((ran + count))
    fi
    mapfile -t failed < <(sed -nE 's/^\[  FAILED  \] ([^ ,]+\.[^ ,]+).*/\1/p' "$log" | sort -u)
    if [[ -z "$count" ]]; then
        # The process ended early (a crash, a hang stopped after half an hour): every test of its
        # share runs again.
        echo "editor tests: shard $i ended with status $status before its summary (log: $log)" >&2
        tail -20 "$log" >&2
        failed=()
        for ((n = i; n < ${#tests[@]}; n += shards)); do
            failed+=("${tests[$n]}")
        done
        ran=$((ran + ${#failed[@]}))
    elif [[ $status -ne 0 && ${#failed[@]} -eq 0 ]]; then
        echo "editor tests: shard $i failed with status $status after its tests (log: $log)" >&2
        tail -20 "$log" >&2
        exit 1
    fi
    again+=("${failed[@]}")
done

if [[ $ran -ne ${#tests[@]} ]]; then
    echo "editor tests: $ran of the ${#tests[@]} tests ran (logs: $logs)" >&2
    exit 1
fi

failures=0
for test in "${again[@]}"; do
    echo "editor tests: $test failed; running it once more on its own"
    log="$logs/again-${test//\//_}.log"
    if ! timeout 300 "$here/run-with-display.sh" "$exe" --gtest_filter="$test" > "$log" 2>&1; then
        cat "$log" >&2
        echo "editor tests: $test failed again" >&2
        failures=$((failures + 1))
    fi
done
echo "editor tests: ${#tests[@]} tests in $shards processes, ${#again[@]} run again, $failures failed"
[[ $failures -eq 0 ]]
