#!/usr/bin/env bash
# The real window's bridge round trip: a page in the GTK window of the desktop test program calls a
# command one request at a time and times each round trip with the native clock. Under Xvfb, with
# software rendering. Not a test: prints p50/p90/p99 in microseconds.
#   bench/bridge_roundtrip.sh build/test/desktop/tavrin-desktop-test [round trips=3000] [runs=3]
# (a bench build has the same host as build-bench/bench/tavrin-bench-bridge-host).
# TASK=1: the command answers from the runtime's loop thread (a task command's reply) instead of
# on the main thread. ANIM=1: the page animates all the while, so the window draws every frame.
set -euo pipefail
BIN=$(readlink -f "${1:?usage: bench/bridge_roundtrip.sh path/to/tavrin-desktop-test [n] [runs]}")
N=${2:-3000}
RUNS=${3:-3}
PAGES=$(cd "$(dirname "$0")/../test/desktop/pages" && pwd)
if [ -z "${TAVRIN_BENCH_UNDER_XVFB:-}" ]; then
  export TAVRIN_BENCH_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
export WEBKIT_DISABLE_DMABUF_RENDERER=1 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 PLATFORM_SKIP_HARNESS_SPAWN=1
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
for run in $(seq "$RUNS"); do
  TAVRIN_TEST_DATA_DIR="$T/data-$run" timeout 120 "$BIN" pages "$PAGES" "bridge-bench.html?n=$N&task=${TASK:-0}&anim=${ANIM:-0}" 2>/dev/null |
    sed -n 's/^REPORT bridge-round-trip-us ok /run '"$run"': /p'
done
