#!/usr/bin/env bash
# The demo check (demo.test.mjs) on a desktop of its own: Xvfb with openbox, and, as `make demo`
# has it, no session bus. Runs itself under xvfb-run when no display is set up for it.
#   test/desktop/demo/run-demo-check.sh [node --test arguments]
# Environment (ctest sets it): TAVRIN_BUILD_DIR, TAVRIN_WEBDRIVER.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)

if [ -z "${TAVRIN_DEMO_CHECK_UNDER_XVFB:-}" ]; then
  export TAVRIN_DEMO_CHECK_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

openbox --sm-disable >/dev/null 2>&1 &
WM=$!
trap 'kill $WM 2>/dev/null; wait 2>/dev/null' EXIT
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

node --test --test-reporter=spec "$@" "$HERE/demo.test.mjs"
