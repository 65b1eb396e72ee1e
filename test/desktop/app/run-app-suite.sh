#!/usr/bin/env bash
# The app's desktop end-to-end suite (app.test.mjs) in a desktop of its own: Xvfb with openbox, a
# private D-Bus session bus and python-dbusmock's notification daemon, whose log the notification
# scenario reads. Runs itself under xvfb-run when no display is set up for it.
#   test/desktop/app/run-app-suite.sh [node --test arguments]
# Environment (ctest sets it): TAVRIN_WEBDRIVER_HOST, TAVRIN_APP_PAGE, TAVRIN_WEBDRIVER.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)

if [ -z "${TAVRIN_APP_SUITE_UNDER_XVFB:-}" ]; then
  export TAVRIN_APP_SUITE_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

T=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT

. "$HERE/../support/desktop-session.sh"
start_desktop_session
export TAVRIN_NOTIFY_LOG="$T/notify-daemon.log"
start_notification_daemon "$TAVRIN_NOTIFY_LOG"

node --test --test-reporter=spec "$@" "$HERE/app.test.mjs"
