#!/usr/bin/env bash
# Configures and builds the project. Usage: scripts/build.sh [build-dir] [extra cmake args...]
# Environment: FENWARP_BUILD_TYPE (default Release), FENWARP_JOBS (default: number of cores).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$here/build}"
shift || true
build_type="${FENWARP_BUILD_TYPE:-Release}"
jobs="${FENWARP_JOBS:-$(nproc)}"

export CCACHE_BASEDIR="$here"
export CCACHE_COMPRESS=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# JUCE's core module expands __DATE__ and __TIME__, and a fresh checkout's headers are new: with
# these the plain and sanitizer builds still share its objects. (Compilations with a precompiled
# header do not go through ccache: cmake/ccache-launcher.sh.)
export CCACHE_SLOPPINESS="time_macros,include_file_mtime,include_file_ctime"

cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" "$@" >/dev/null
cmake --build "$build_dir" --parallel "$jobs"
