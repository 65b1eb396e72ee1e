#!/usr/bin/env bash
# Closing the window, or a SIGTERM (a logout), stops the computer-use driver: the whole program
# (tavrin-desktop-test app) under Xvfb with openbox, the page starts the stand-in driver through
# cua_try_spawn, the window is closed as a user would (Alt+F4) or the program gets SIGTERM, it
# exits 0, and the process table must no longer hold the driver.
#   test/sidecar/desktop-close.sh path/to/tavrin-desktop-test
set -u
BIN=$(readlink -f "${1:?usage: desktop-close.sh path/to/tavrin-desktop-test}")
HERE=$(cd "$(dirname "$0")" && pwd)
. "$HERE/../desktop/support/wm-close.sh"

if [ -z "${TAVRIN_SIDECAR_UNDER_XVFB:-}" ]; then
  export TAVRIN_SIDECAR_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

export WEBKIT_DISABLE_DMABUF_RENDERER=1 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
T=$(mktemp -d)
OPENBOX=
cleanup() {
  [ -n "$OPENBOX" ] && kill "$OPENBOX" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT

FAILS=0
check() {
  local what=$1; shift
  if "$@"; then echo "ok   - $what"; else echo "FAIL - $what"; FAILS=$((FAILS + 1)); fi
}
# Alive: some thread of the process is listed and not a zombie.
alive() {
  local s
  for s in /proc/"$1"/task/*/stat; do
    [ -r "$s" ] || continue
    case "$(sed 's/.*) //' "$s" | cut -c1)" in Z | X) ;; *) return 0 ;; esac
  done
  return 1
}
gone() { ! alive "$1"; }

openbox --sm-disable >"$T/openbox.log" 2>&1 &
OPENBOX=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

for HOW in close sigterm; do
rm -rf "$T/state" "$T/data"
mkdir -p "$T/state"
TAVRIN_TEST_APP_PROBE='return JSON.stringify(await window.__TAVRIN__.invoke("cua_try_spawn"));' \
  TAVRIN_TEST_DATA_DIR="$T/data" FAKE_STATE_DIR="$T/state" \
  PLATFORM_CUA_ENABLED=1 CUA_DRIVER_PATH="$HERE/fake-cua-driver.sh" PLATFORM_HARNESS_URL= \
  "$BIN" app >"$T/app.out" 2>"$T/app.err" &
APP=$!

for _ in $(seq 300); do grep -q '^PROBE main' "$T/app.out" 2>/dev/null && break; sleep 0.1; done
# The page's own view of the reply, as text (keys in the native order).
check "$HOW: the page started the driver" grep -qF 'PROBE main "{\"enabled\":true,\"spawned\":true,\"message\":\"Spawned ' "$T/app.out"
for _ in $(seq 50); do [ -s "$T/state/driver.pids" ] && break; sleep 0.1; done
DRIVER=$(head -1 "$T/state/driver.pids" 2>/dev/null)
check "$HOW: the driver runs (pid ${DRIVER:-none})" alive "${DRIVER:-0}"

if [ "$HOW" = close ]; then
  W=
  for _ in $(seq 100); do
    W=$(xdotool search --onlyvisible --classname tavrin-desktop-test 2>/dev/null | tail -1)
    [ -n "$W" ] && break
    kill -0 "$APP" 2>/dev/null || break
    sleep 0.1
  done
  if [ -n "$W" ]; then
    wm_close "$W" "$APP"
  else
    check "$HOW: the window was found" false
  fi
else
  kill -TERM "$APP"
fi
for _ in $(seq 200); do kill -0 "$APP" 2>/dev/null || break; sleep 0.1; done
kill -0 "$APP" 2>/dev/null && kill -9 "$APP"
wait "$APP"
RC=$?
check "$HOW: the program exits 0 (rc=$RC)" test "$RC" -eq 0
# Checked right away: the driver was killed and reaped before the program ended.
check "$HOW: the driver is gone once the program has ended" gone "${DRIVER:-0}"
[ "$FAILS" -ne 0 ] && break
done

if [ "$FAILS" -ne 0 ]; then
  echo "  --- stdout"; tail -20 "$T/app.out" | sed 's/^/  /'
  echo "  --- stderr"; tail -20 "$T/app.err" | sed 's/^/  /'
  [ -n "${DRIVER:-}" ] && alive "$DRIVER" && kill -9 "$DRIVER"
  exit 1
fi
echo "all sidecar desktop checks passed"
