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
# The test executables use precompiled headers, which ccache caches only with these.
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"

cmake -S "$here" -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" "$@" >/dev/null
cmake --build "$build_dir" --parallel "$jobs"
