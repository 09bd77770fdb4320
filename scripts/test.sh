#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds everything and runs the whole test suite, runs the plug-in
# validators on the built VST3, then runs the sanitizer stages, each in its own build directory and
# building only what it runs:
#   build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer: the unit and processor tests, the
#                editor tests (shared out over a few processes, each with a virtual display), then the
#                plug-in tests (ctest names "plugin.*", the editor in the host among them: the VST3
#                built with both sanitizers, loaded by the test host built with them);
#   build-tsan/  ThreadSanitizer: the threaded tests (ctest label "threaded": every test of a test
#                source that starts threads, see tests/CMakeLists.txt).
# Sanitizers instrument the project's own sources (see cmake/FenwarpHelpers.cmake); the JUCE
# module objects are the plain Release ones, which ccache shares with the plain build.
# Any sanitizer finding fails the run. FENWARP_SANITIZERS=0 leaves the sanitizer stages out.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${FENWARP_JOBS:-$(nproc)}"

export CCACHE_BASEDIR="$here" CCACHE_COMPRESS=1 CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# JUCE's core module expands __DATE__ and __TIME__, and a fresh checkout's headers are new: with
# these the plain and sanitizer builds still share its objects. (Compilations with a precompiled
# header do not go through ccache: cmake/ccache-launcher.sh.)
export CCACHE_SLOPPINESS="time_macros,include_file_mtime,include_file_ctime"

timings=()
run_start=$SECONDS
stage_start=$SECONDS
stage_done() { # name
    timings+=("$(printf '%-34s %5d s' "$1" $((SECONDS - stage_start)))")
    stage_start=$SECONDS
}
print_timings() {
    echo "---- test.sh stages (FENWARP_JOBS=$jobs)"
    printf '%s\n' "${timings[@]}"
    printf '%-34s %5d s\n' "total" $((SECONDS - run_start))
}
trap print_timings EXIT

"$here/scripts/ensure-deps.sh"
"$here/scripts/build.sh" "$here/build"
stage_done "build"
# The editor tests drive real windows with real input, and the timing of a loaded machine now and
# then gets between an input event and what JUCE makes of it (a window manager moving a window, a
# menu's own timers): an editor test that fails is run once more, and fails the run only if it
# fails again. Every other test gets one try. The editor tests (ctest's "gui.*", one process and
# display per test) run here as a few processes that share them out, more processes than cores:
# they mostly wait for the window system, and starting a process and display per test cost most
# of their processor time.
gui_shards=$((jobs * 3))
gui_tests() { # build-dir
    "$here/tests/support/run-gui-shards.sh" "$1/tests/gui/fenwarp_gui_tests" "$gui_shards" "$1/gui-test-logs"
}
(cd "$here/build" && ctest --output-on-failure --parallel "$jobs" --timeout 900 -E '^gui\.')
gui_tests "$here/build"
stage_done "tests"

# The plug-in validators on the built VST3: Steinberg's validator (extensive suite) and pluginval at
# its highest strictness with its editor tests, on a virtual X display with a window manager (as the
# editor tests run: a host opening the editor needs one). Any failure
# fails the run. They live next to the checkout (../shared/validators from the checkout's parent
# folder), or where FENWARP_VALIDATORS points; without them the stage is skipped.
validators="${FENWARP_VALIDATORS:-$(dirname "$here")/shared/validators}"
vst3="$here/build/plugin/Fenwarp_artefacts/Release/VST3/Fenwarp.vst3"
if [ -x "$validators/validator" ] && [ -x "$validators/pluginval" ]; then
    logs="$here/build/validators"
    rm -rf "$logs" && mkdir -p "$logs"
    if ! "$validators/validator" -e "$vst3" > "$logs/validator.log" 2>&1; then
        grep -E "ERROR|Failed\]" "$logs/validator.log" | head -40 || true
        tail -3 "$logs/validator.log"
        echo "error: Steinberg's VST3 validator failed (log: $logs/validator.log)" >&2
        exit 1
    fi
    tail -2 "$logs/validator.log" | head -1
    if ! "$here/tests/support/run-with-display.sh" "$validators/pluginval" --strictness-level 10 --validate "$vst3" \
        --output-dir "$logs" > "$logs/pluginval.log" 2>&1; then
        grep -E "^!!!|FAILED|\*\*\*" "$logs/pluginval.log" | head -40 || true
        echo "error: pluginval failed (log: $logs/pluginval.log)" >&2
        exit 1
    fi
    echo "pluginval: all tests passed at strictness level 10"
else
    echo "validators: not found in $validators (set FENWARP_VALIDATORS to their folder); stage skipped"
fi
stage_done "validators"

if [ "${FENWARP_SANITIZERS:-1}" = "0" ]; then
    exit 0
fi

sanitizers="$here/tests/support"
sanitizer_build() { # dir mode targets...
    local dir="$1" mode="$2"
    shift 2
    # The Release build type keeps the JUCE module objects identical to the plain build's.
    cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DFENWARP_SANITIZE="$mode" \
        -DFENWARP_BUILD_BENCH=OFF >/dev/null
    cmake --build "$dir" --parallel "$jobs" --target "$@"
}

# Every finding stops the test at once with a stack trace (UBSan is built without recovery).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:abort_on_error=1:second_deadlock_stack=1:suppressions=$sanitizers/tsan.supp:print_suppressions=0"

sanitizer_build "$here/build-asan" address fenwarp_tests fenwarp_gui_tests
stage_done "address+undefined build"
"$here/build-asan/tests/fenwarp_tests" --gtest_brief=1
gui_tests "$here/build-asan"
stage_done "address+undefined tests"

# The plug-in and the host that loads it both carry the sanitizer run-times; each plug-in test
# runs in its own process, as in the plain stage.
sanitizer_build "$here/build-asan" address Fenwarp_VST3 fenwarp_plugin_tests fenwarp_plugin_editor_tests
stage_done "address+undefined plug-in build"
(cd "$here/build-asan" && ctest --output-on-failure --parallel "$jobs" --timeout 900 -R '^plugin\.')
stage_done "address+undefined plug-in tests"

sanitizer_build "$here/build-tsan" thread fenwarp_threaded_tests
stage_done "thread build"
# Restores during processing: 20 rounds instead of 200 (each restore is many times slower here);
# the mutated-chunk runs start no threads (they are here because their source starts some), so
# they keep to a few cases.
FENWARP_RESTORE_ROUNDS=20 FENWARP_FUZZ_CASES=10 "$here/build-tsan/tests/fenwarp_threaded_tests" --gtest_brief=1

stage_done "thread tests"
