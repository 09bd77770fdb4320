#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the whole test suite; then, with
# FENWARP_SANITIZERS=1, builds the unit and processor tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them, and builds them with ThreadSanitizer and runs the
# threaded tests. Sanitizers instrument only the project's own sources (see FenwarpHelpers.cmake).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${FENWARP_JOBS:-$(nproc)}"
"$here/scripts/ensure-deps.sh"
"$here/scripts/build.sh" "$here/build"
(cd "$here/build" && ctest --output-on-failure --parallel "$jobs" --timeout 900)

if [ "${FENWARP_SANITIZERS:-0}" != "1" ]; then
    exit 0
fi

export CCACHE_BASEDIR="$here" CCACHE_COMPRESS=1 CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
sanitizer_build() { # dir mode
    local start=$SECONDS
    cmake -S "$here" -B "$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFENWARP_SANITIZE="$2" -DFENWARP_BUILD_BENCH=OFF >/dev/null
    cmake --build "$1" --parallel "$jobs" --target fenwarp_tests
    echo "sanitizer build ($2): $((SECONDS - start)) s"
}

# The fuzzing runs shorter under the sanitizers: the plain build above ran the full count.
sanitizer_build "$here/build-asan" address
start=$SECONDS
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" FENWARP_FUZZ_CASES=2000 \
    "$here/build-asan/tests/fenwarp_tests" --gtest_brief=1
echo "address+undefined tests: $((SECONDS - start)) s"

# The threaded tests: host-parameter hand-over, analyzer and capture read-out, smoothed parameter
# mailboxes, preset and state restores during processing.
sanitizer_build "$here/build-tsan" thread
start=$SECONDS
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    "$here/build-tsan/tests/fenwarp_tests" --gtest_brief=1 \
    --gtest_filter='*HandOver*:*Thread*:*Concurren*:*SpectrumAnalyzer*:*SignalCapture*:*SmoothedParams*:*PresetFile*:*WhileProcessing*:*DuringProcessing*'
echo "thread tests: $((SECONDS - start)) s"
