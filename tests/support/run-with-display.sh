#!/bin/sh
# Runs a command on a virtual X display of its own (Xvfb through xvfb-run) with the light window
# manager openbox, so that editor tests get real windows, peers and keyboard focus, and a host that
# opens the built VST3's editor (two JUCE copies in one process) is not ended by an X error when the
# window appears. Each run has its own display: tests that run in parallel never share focus.
# The window manager runs with openbox-rc.xml (no key or mouse bindings of its own).
# Usage: tests/support/run-with-display.sh COMMAND [ARGS...]
set -eu

for tool in xvfb-run xauth openbox flock; do
    command -v "$tool" >/dev/null || { echo "run-with-display.sh: $tool is missing (deps/debian-packages.txt)" >&2; exit 1; }
done

# xvfb-run -a takes the first display number without a lock file; two runs starting at the same
# moment would take the same one. The start is serialised: the lock is released once the server
# runs (and so holds its display's lock file).
exec 9>"${TMPDIR:-/tmp}/fenwarp-xvfb-start.lock"
flock 9

here="$(cd "$(dirname "$0")" && pwd)"
export FENWARP_OPENBOX_RC="$here/openbox-rc.xml"
exec xvfb-run -a -s "-screen 0 2560x1600x24 -dpi 96 -nolisten tcp" sh -c '
    flock -u 9
    exec 9>&-
    ready="$(mktemp -u)"
    openbox --sm-disable --config-file "$FENWARP_OPENBOX_RC" --startup "touch $ready" >/dev/null 2>&1 &
    wm=$!
    tries=0
    while [ ! -e "$ready" ] && [ $tries -lt 250 ]; do sleep 0.02; tries=$((tries + 1)); done
    rm -f "$ready"
    status=0
    "$@" || status=$?
    kill $wm 2>/dev/null || true
    exit $status
' run-with-display "$@"
