#!/usr/bin/env bash
# Desktop tests of the GTK window, the page bridge and the framework plugins, under Xvfb with
# openbox, a private D-Bus session and a recording URL handler (never a real browser).
#   test/desktop/run-desktop-tests.sh path/to/tavrin-desktop-test
# Runs itself under xvfb-run when no display is set up for it.
set -u
BIN=$(readlink -f "${1:?usage: run-desktop-tests.sh path/to/tavrin-desktop-test}")
HERE=$(cd "$(dirname "$0")" && pwd)
PAGES="$HERE/pages"

if [ -z "${TAVRIN_DESKTOP_UNDER_XVFB:-}" ]; then
  export TAVRIN_DESKTOP_UNDER_XVFB=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

export WEBKIT_DISABLE_DMABUF_RENDERER=1
export LIBGL_ALWAYS_SOFTWARE=1
export NO_AT_BRIDGE=1
export PLATFORM_SKIP_HARNESS_SPAWN=1
T=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$T"
}
trap cleanup EXIT

FAILS=0
pass() { echo "ok   - $*"; }
fail() { echo "FAIL - $*"; FAILS=$((FAILS + 1)); }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }

# ---- environment: window manager, D-Bus without service activation, URL handler, data dirs ----
. "$HERE/support/desktop-session.sh"
. "$HERE/support/wm-close.sh"
start_desktop_session

export XDG_DATA_HOME="$T/share" XDG_CONFIG_HOME="$T/config" XDG_CACHE_HOME="$T/cache"
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
cat >"$T/record-url.sh" <<REC
#!/bin/sh
printf '%s\n' "\$1" >> "$T/opened.txt"
REC
chmod +x "$T/record-url.sh"
cat >"$XDG_DATA_HOME/applications/tavrin-test-recorder.desktop" <<DESK
[Desktop Entry]
Type=Application
Name=URL recorder
Exec=$T/record-url.sh %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;
NoDisplay=true
DESK
{
  echo "[Default Applications]"
  for s in http https mailto tel; do echo "x-scheme-handler/$s=tavrin-test-recorder.desktop"; done
} >"$XDG_CONFIG_HOME/mimeapps.list"
cp "$XDG_CONFIG_HOME/mimeapps.list" "$XDG_DATA_HOME/applications/mimeapps.list"

# Runs the test program in the background: run_bg NAME ARGS... ; output in $T/NAME.out/.err.
run_bg() {
  local name=$1; shift
  TAVRIN_TEST_DATA_DIR="$T/data-$name" "$BIN" "$@" >"$T/$name.out" 2>"$T/$name.err" &
  BG=$!
}
# Drags with the first button: pressed at screen point (PX, PY), moved by (DX, DY) in two steps,
# then kept moving a pixel to and fro there until CONDITION holds (at most 15 s), and let go. The
# page asks for the move or resize once it sees the press or the motion, which on a busy machine
# comes late; letting go at a fixed time would end the drag before it began.
drag_until() {  # drag_until PX PY DX DY CONDITION...
  local px=$1 py=$2 dx=$3 dy=$4 i
  shift 4
  xdotool mousemove --sync "$px" "$py" mousedown 1; sleep 0.3
  xdotool mousemove --sync $((px + dx / 2)) $((py + dy / 2)); sleep 0.2
  for i in $(seq 150); do
    xdotool mousemove --sync $((px + dx + i % 2)) $((py + dy)); sleep 0.1
    "$@" && break
  done
  xdotool mouseup 1; sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$W")"
}
# The window $W has moved by at least (DX, DY) from (X0, Y0), or grown by (DW, DH) from W0xH0.
moved_by() { eval "$(xdotool getwindowgeometry --shell "$W")"; [ $((X - X0)) -ge "$1" ] && [ $((Y - Y0)) -ge "$2" ]; }
grown_by() { eval "$(xdotool getwindowgeometry --shell "$W")"; [ $((WIDTH - W0)) -ge "$1" ] && [ $((HEIGHT - H0)) -ge "$2" ]; }

# Waits for the program started by run_bg; sets RC. Kills it after $2 seconds.
wait_bg() {
  local pid=$1 limit=$2 i=0
  while kill -0 "$pid" 2>/dev/null; do
    i=$((i + 1))
    if [ "$i" -gt $((limit * 10)) ]; then kill -9 "$pid"; echo "  (killed after ${limit}s)"; break; fi
    sleep 0.1
  done
  wait "$pid"; RC=$?
}
wait_line_count() {  # wait_line_count FILE PATTERN COUNT SECONDS: until COUNT lines match
  for _ in $(seq $(($4 * 10))); do [ "$(grep -c -- "$2" "$1" 2>/dev/null)" -ge "$3" ] && return 0; sleep 0.1; done
  return 1
}
wait_line() { wait_line_count "$1" "$2" 1 "$3"; }  # wait_line FILE PATTERN SECONDS
# Every REPORT line of a run must be ok, and the run must have reached `done` (when asked).
check_reports() {
  local name=$1 need_done=$2
  local bad
  bad=$(grep '^REPORT ' "$T/$name.out" | grep -v '^REPORT [^ ]* ok ' || true)
  if [ -n "$bad" ]; then fail "$name: $bad"; else pass "$name: $(grep -c '^REPORT ' "$T/$name.out") reports ok"; fi
  if [ "$need_done" = yes ]; then check "$name: reached the end" grep -q '^REPORT done ok' "$T/$name.out"; fi
}
main_window() {  # the X window of our program: WM_CLASS of the test program
  xdotool search --sync --onlyvisible --classname tavrin-desktop-test 2>/dev/null | tail -1
}
dump_on_fail() {
  echo "  --- $1 stdout"; sed 's/^/  /' "$T/$1.out" | tail -20
  echo "  --- $1 stderr"; sed 's/^/  /' "$T/$1.err" | tail -20
}

# ---- 1. the real program: window attributes, page rendered, native round trip, close = exit 0 ----
run_bg app app
APP=$BG
if wait_line "$T/app.out" '^PROBE main' 30; then
  # The probe's answer, its keys in no fixed order.
  check "app: the shell was drawn and the bridge answered the install kind" \
    grep -q '^PROBE main {.*"installKind":"unknown"' "$T/app.out"
  check "app: the page runs in the desktop shell" grep -q '^PROBE main {.*"shell":true' "$T/app.out"
else
  fail "app: no probe result"
fi
W=$(main_window)
if [ -n "$W" ]; then
  geo=$(xwininfo -id "$W")
  check "app: window 1280x800" sh -c "echo '$geo' | grep -q 'Width: 1280' && echo '$geo' | grep -q 'Height: 800'"
  props=$(xprop -id "$W")
  check "app: titled Tavrin" sh -c "echo '$props' | grep -q '^_NET_WM_NAME(UTF8_STRING) = \"Tavrin\"'"
  # _MOTIF_WM_HINTS: flags, functions, decorations (0 = none)
  check "app: no decorations" sh -c "echo '$props' | grep -Eq '^_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0'"
  check "app: minimum size 960x640" sh -c "echo '$props' | grep -q 'program specified minimum size: 960 by 640'"
  check "app: has an icon" sh -c "echo '$props' | grep -q '^_NET_WM_ICON(CARDINAL)'"
  # Close as a user would: the window manager's close (Alt+F4 in openbox).
  wm_close "$W" "$APP"
else
  fail "app: no window found"
fi
wait_bg "$APP" 20
check "app: closing the window exits 0 (rc=$RC)" test "$RC" -eq 0
check "app: one [harness] line on stderr" test "$(grep -c '^\[harness\] ' "$T/app.err")" -eq 1
check "app: data directory is private" test "$(stat -c %a "$T/data-app")" = 700
[ "$FAILS" -eq 0 ] || dump_on_fail app

# ---- 1a. every file of the page build is served with exactly its bytes, all asked for at once; ----
# the document comes with the page's content-security policy, under which a script put into it
# by anything but the page's own files does not run.
WEB_DIST=${TAVRIN_WEB_DIST:-$(dirname "$BIN")/../../web-dist}
POLICY_FILE=content-security-policy.txt
if [ -d "$WEB_DIST" ]; then
  PATHS=$(cd "$WEB_DIST" && find . -type f ! -name "$POLICY_FILE" | sed 's|^\.||' | sort | python3 -c 'import json,sys; print(json.dumps(sys.stdin.read().splitlines()))')
  export TAVRIN_TEST_APP_PROBE="
    const hex = (b) => Array.from(new Uint8Array(b), (x) => x.toString(16).padStart(2, '0')).join('');
    const got = await Promise.all($PATHS.map(async (p) => {
      const r = await fetch(p, { cache: 'no-store' });
      return [p, r.status, hex(await crypto.subtle.digest('SHA-256', await r.arrayBuffer()))];
    }));
    const policy = (await fetch('/', { cache: 'no-store' })).headers.get('content-security-policy');
    const refused = new Promise((resolve) => document.addEventListener('securitypolicyviolation', (e) => resolve(e.violatedDirective), { once: true }));
    window.__injectedRan = false;
    const injected = document.createElement('script');
    injected.textContent = 'window.__injectedRan = true;';
    document.head.appendChild(injected);
    // An inline script runs as it is put in: when it did not, the policy's refusal is reported.
    const inline = window.__injectedRan ? 'ran' : await refused;
    return { served: got, policy, inline };"
  run_bg served app
  unset TAVRIN_TEST_APP_PROBE
  SERVED=$BG
  if wait_line "$T/served.out" '^PROBE main ' 30; then
    verdict=$(grep -m1 '^PROBE main ' "$T/served.out" | cut -d' ' -f3- | WEB_DIST="$WEB_DIST" python3 -c '
import hashlib, json, os, sys
served = json.load(sys.stdin)["served"]
root = os.environ["WEB_DIST"]
bad = [p for p, status, digest in served
       if status != 200 or digest != hashlib.sha256(open(root + p, "rb").read()).hexdigest()]
print("ok: %d files" % len(served) if served and not bad else "differ: %s" % (bad or "no files"))')
    case "$verdict" in ok:*) pass "served: every page file has its own bytes ($verdict)" ;; *) fail "served: $verdict" ;; esac
    policy=$(grep -m1 '^PROBE main ' "$T/served.out" | cut -d' ' -f3- | python3 -c 'import json,sys; print(json.load(sys.stdin)["policy"])')
    check "served: the document carries the page build's policy" test "$policy" = "$(cat "$WEB_DIST/$POLICY_FILE")"
    check "served: an inline script put into the document is refused by script-src" \
      grep -q '^PROBE main .*"inline":"script-src' "$T/served.out"
  else
    fail "served: no probe result"
  fi
  kill "$SERVED" 2>/dev/null; wait_bg "$SERVED" 20
  [ "$FAILS" -eq 0 ] || dump_on_fail served
else
  fail "served: no page build at $WEB_DIST"
fi

# ---- 1b. the shipped page's own title bar drags, maximises, restores and closes the window ----
# The probe answers where the bar's parts are, in page pixels.
export TAVRIN_TEST_APP_PROBE='
  const q = (id) => document.querySelector(`[data-testid="${id}"]`);
  for (let i = 0; i < 400 && !q("window-close"); i++) await new Promise((r) => setTimeout(r, 50));
  if (!q("window-close")) return { timeout: true };
  const at = (id) => { const r = q(id).getBoundingClientRect(); return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]; };
  return { ready: true, spacer: at("app-top-chrome-drag-spacer"), maximize: at("window-maximize"), close: at("window-close") };'
run_bg titlebar app
unset TAVRIN_TEST_APP_PROBE
TB=$BG
maximized() { xprop -id "$W" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_MAXIMIZED_VERT; }
restored() { ! maximized; }
until_true() { for _ in $(seq $(($1 * 10))); do "${@:2}" && return 0; sleep 0.1; done; return 1; }
point() { grep '^PROBE main ' "$T/titlebar.out" | head -1 | sed -E "s/.*\"$1\":\[([0-9]+),([0-9]+)\].*/\1 \2/"; }
# The window's geometry once it holds still: a maximise or restore is seen in the window's state
# before the window manager has finished moving and sizing it, and the page lays itself out anew
# after that, so a click aimed by the geometry read at once can land beside its target.
settled_geometry() {
  local last="" now
  for _ in $(seq 100); do
    now=$(xdotool getwindowgeometry --shell "$W" 2>/dev/null)
    [ -n "$now" ] && [ "$now" = "$last" ] && break
    last=$now; sleep 0.3
  done
  eval "$now"
}
# Clicks at page point (PX, PY) of a window whose width may differ from the probe's 1280: the
# bar's buttons keep their distance from the right edge.
click_at() {  # click_at PX PY REPEAT RIGHT_ALIGNED
  settled_geometry
  local x=$(($1 + ${4:-0} * (WIDTH - 1280)))
  xdotool mousemove --sync $((X + x)) $((Y + $2)); sleep 0.2
  xdotool click --repeat "$3" --delay 80 1
}
if wait_line "$T/titlebar.out" '^PROBE main .*"ready":true' 30; then
  W=$(main_window)
  read -r SX SY <<<"$(point spacer)"; read -r MX MY <<<"$(point maximize)"; read -r CX CY <<<"$(point close)"
  xdotool windowactivate --sync "$W" >/dev/null 2>&1; sleep 0.3
  # Pressed and moved, the bar moves the window with the mouse.
  eval "$(xdotool getwindowgeometry --shell "$W")"; X0=$X; Y0=$Y
  drag_until $((X0 + SX)) $((Y0 + SY)) 150 90 moved_by 100 50
  check "titlebar: pressed and moved, the bar moved the window ($X0,$Y0 -> $X,$Y)" test $((X - X0)) -ge 100 -a $((Y - Y0)) -ge 50
  # A double click on the spacer maximises once; another restores.
  click_at "$SX" "$SY" 2
  check "titlebar: a double click on the bar maximised the window" until_true 10 maximized
  sleep 1
  check "titlebar: and it stays maximised (one toggle per double click)" maximized
  click_at "$SX" "$SY" 2
  check "titlebar: a second double click restored it" until_true 10 restored
  # The middle button maximises, then restores.
  click_at "$MX" "$MY" 1 1
  check "titlebar: Maximize window maximised it" until_true 10 maximized
  sleep 0.5
  click_at "$MX" "$MY" 1 1
  check "titlebar: Restore window restored it" until_true 10 restored
  sleep 0.5
  click_at "$CX" "$CY" 1 1
else
  fail "titlebar: the page's title bar did not appear"
fi
wait_bg "$TB" 20
check "titlebar: Close window ended the program with 0 (rc=$RC)" test "$RC" -eq 0
[ "$FAILS" -eq 0 ] || dump_on_fail titlebar

# Without any display the program cannot start, as every fatal start-up error: exit code 101.
env -u DISPLAY -u WAYLAND_DISPLAY TAVRIN_TEST_DATA_DIR="$T/data-nodisplay" "$BIN" app >"$T/nodisplay.out" 2>"$T/nodisplay.err"
RC=$?
check "no display: exit 101 (rc=$RC)" test "$RC" -eq 101
check "no display: said on standard error" grep -q '^failed to initialise GTK: no display$' "$T/nodisplay.err"

# ---- 2. the bridge: round trips, texts, events, listener gating ----
run_bg bridge pages "$PAGES" bridge.html
wait_bg "$BG" 60
check_reports bridge yes
check "bridge: exit 0 (rc=$RC)" test "$RC" -eq 0

# ---- 2a. the page's speech recognition class (the recognizer itself: test/unit/speech) ----
run_bg speech pages "$PAGES" speech.html
wait_bg "$BG" 90
check_reports speech yes
check "speech: exit 0 (rc=$RC)" test "$RC" -eq 0

# ---- 3. a frame of another origin cannot invoke ----
PORT=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
(cd "$PAGES/other" && exec /usr/bin/python3 -m http.server "$PORT" --bind 127.0.0.1) >"$T/http.log" 2>&1 &
PIDS+=($!)
wait_line "$T/http.log" "Serving" 10 || sleep 1
run_bg iframe pages "$PAGES" "iframe.html?other=http://127.0.0.1:$PORT/frame.html"
wait_bg "$BG" 60
check_reports iframe yes
check "iframe: the frame really loaded from the other origin" grep -q 'GET /frame.html' "$T/http.log"

# ---- 3b. the native side refuses messages without the invoke key ----
export TAVRIN_TEST_BRIDGE_PROBE='
  const h = window.webkit.messageHandlers.tavrin;
  const send = async (m) => { try { return await h.postMessage(m); } catch (e) { return "threw: " + e; } };
  return {
    noKey: await send(JSON.stringify({ seq: 1, cmd: "test_mark", args: "{}" })),
    badKey: await send(JSON.stringify({ key: "0".repeat(64), seq: 2, cmd: "test_mark", args: "{}" })),
    notText: await send({ cmd: "test_mark" }),
  };'
run_bg forged pages "$PAGES" idle.html
unset TAVRIN_TEST_BRIDGE_PROBE
wait_bg "$BG" 30
check_reports forged no
for want in '"noKey":"{\"err\":\"invalid invoke key\"}"' '"badKey":"{\"err\":\"invalid invoke key\"}"' \
            '"notText":"{\"err\":\"invalid bridge message: expected JSON text\"}"'; do
  check "forged: refused with an envelope: $want" grep -qF "$want" "$T/forged.out"
done

# ---- 4. storage persists across runs; restart re-runs the program after a clean shutdown ----
for run in 1 2; do
  TAVRIN_TEST_DATA_DIR="$T/data-storage" "$BIN" pages "$PAGES" storage.html >"$T/storage$run.out" 2>"$T/storage$run.err"
done
check "storage: localStorage and IndexedDB kept across runs" \
  grep -q '"localStorage":"value-from-first-run","indexedDB":"idb-value","secure":true' "$T/storage2.out"

run_bg restart pages "$PAGES" restart.html
wait_bg "$BG" 60
check "restart: the program ran again and kept its data (rc=$RC)" \
  sh -c "grep -q '^REPORT run-1 ok' '$T/restart.out' && grep -q '^REPORT run-2 ok' '$T/restart.out' && test $RC -eq 0"

# ---- 5. window commands change the real window under openbox ----
mkdir -p "$T/sync"
run_bg window pages "$PAGES" "window.html?sync=$T/sync"
WIN=$BG
state() { xprop -id "$W" _NET_WM_STATE 2>/dev/null; }
step() { touch "$T/sync/go-$1"; }
if wait_line "$T/window.out" 'REPORT initial-not-maximized' 30; then
  W=$(main_window)
  step 0
  wait_line "$T/window.out" 'REPORT maximized' 10
  check "window: maximised for the window manager" sh -c "xprop -id $W _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_VERT"
  step 1
  wait_line "$T/window.out" 'REPORT restored' 10
  check "window: restored for the window manager" sh -c "! xprop -id $W _NET_WM_STATE | grep -q MAXIMIZED"
  step 2
  wait_line "$T/window.out" 'REPORT title-set' 10
  check "window: title changed" sh -c "xprop -id $W _NET_WM_NAME | grep -q 'Renamed ☃'"
  step 3
  wait_line "$T/window.out" 'REPORT minimized' 10
  sleep 0.3
  check "window: minimised" sh -c "xprop -id $W _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN"
  xdotool windowactivate --sync "$W" >/dev/null 2>&1; sleep 0.3
  step 4
  wait_line "$T/window.out" 'REPORT ready-drag' 10
  eval "$(xdotool getwindowgeometry --shell "$W")"; X0=$X; Y0=$Y
  drag_until $((X0 + 200)) $((Y0 + 200)) 150 80 moved_by 100 50
  check "window: start_dragging moved the window ($X0,$Y0 -> $X,$Y)" test $((X - X0)) -ge 100 -a $((Y - Y0)) -ge 50
  step 5
  wait_line "$T/window.out" 'REPORT ready-resize' 10
  eval "$(xdotool getwindowgeometry --shell "$W")"; X0=$X; Y0=$Y; W0=$WIDTH; H0=$HEIGHT
  drag_until $((X0 + W0 - 20)) $((Y0 + H0 - 20)) 100 80 grown_by 50 30
  check "window: start_resize_dragging SouthEast grew the window (${W0}x${H0} -> ${WIDTH}x${HEIGHT})" \
    test $((WIDTH - W0)) -ge 50 -a $((HEIGHT - H0)) -ge 30
  step 6
  wait_line "$T/window.out" 'REPORT ready-late' 10
  eval "$(xdotool getwindowgeometry --shell "$W")"; X0=$X; Y0=$Y
  xdotool mousemove --sync $((X0 + 200)) $((Y0 + 200)) click 1
  wait_line "$T/window.out" 'REPORT late-drag' 10
  xdotool mousemove --sync $((X0 + 320)) $((Y0 + 260)); sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$W")"
  check "window: a drag asked for once the button is up is refused; the window stays ($X0,$Y0 -> $X,$Y)" test "$X" -eq "$X0" -a "$Y" -eq "$Y0"
  step 7
else
  fail "window: page did not start"
fi
wait_bg "$WIN" 20
check_reports window no
check "window: plugin:window|close exits 0 (rc=$RC)" test "$RC" -eq 0

# Without a window manager (a second X server of its own) toggle_maximize answers after its bound.
TAVRIN_TEST_DATA_DIR="$T/data-nowm" xvfb-run -a "$BIN" pages "$PAGES" nowm.html >"$T/nowm.out" 2>"$T/nowm.err"
RC=$?
check_reports nowm no
check "nowm: both reports and exit 0 (rc=$RC)" sh -c "test \$(grep -c '^REPORT ' '$T/nowm.out') -eq 2 && test $RC -eq 0"

# ---- 6. opener: open_url, link clicks and window.open go to the recording handler; the page's ----
# own script navigations of the window go nowhere.
FRAME_GETS=$(grep -c 'GET /frame.html ' "$T/http.log")
run_bg opener pages "$PAGES" "opener.html?sync=$T/sync&other=http://127.0.0.1:$PORT/frame.html"
OP=$BG
if wait_line "$T/opener.out" 'REPORT ready-window-open' 30; then
  W=$(main_window)
  eval "$(xdotool getwindowgeometry --shell "$W")"
  xdotool mousemove --sync $((X + 100)) $((Y + 400)) click 1   # the window.open button
  sleep 1
  touch "$T/sync/go-open"
fi
wait_bg "$OP" 30
check_reports opener no
check "opener: both navigations were reported" test "$(grep -c "REPORT navigation-to-" "$T/opener.out")" -eq 2
check "opener: exit 0 (rc=$RC)" test "$RC" -eq 0
check "opener: the script's navigations of the window are refused, named on standard error" sh -c \
  "grep -q '^navigation: refused http://127.0.0.1:$PORT/frame.html\$' '$T/opener.err' && grep -q '^navigation: refused https://example.test/navigated-away\$' '$T/opener.err'"
check "opener: the refused navigation never asked the other place" test "$(grep -c 'GET /frame.html ' "$T/http.log")" -eq "$FRAME_GETS"
sleep 0.5
expected="http://example.test/
https://example.test/%7e/%C3%BC?q=%C3%A9
https://example.test/blank-link
https://example.test/ctrl-link
https://example.test/plain-link
https://example.test/serialised
https://example.test/window-open
mailto:other@example.test
mailto:someone@example.test
tel:+15550100
tel:+15550101"
got=$(LC_ALL=C sort "$T/opened.txt" 2>/dev/null)
if [ "$got" = "$expected" ]; then pass "opener: the system handler got exactly the allowed URLs"; else
  fail "opener: handler got:"; echo "$got" | sed 's/^/    /'; fi

# ---- 6b. navigation: frames of another origin cannot move the window, about:blank is refused ----
run_bg navigation pages "$PAGES" "navigation.html?sync=$T/sync&other=http://127.0.0.1:$PORT"
NAV=$BG
if wait_line "$T/navigation.out" 'REPORT ready-frame-click' 60; then
  W=$(main_window)
  eval "$(xdotool getwindowgeometry --shell "$W")"
  xdotool mousemove --sync $((X + 100)) $((Y + 100)) click 1   # the frame's link
  sleep 1
  touch "$T/sync/go-nav-click"
fi
wait_bg "$NAV" 90
check_reports navigation yes
check "navigation: exit 0 (rc=$RC)" test "$RC" -eq 0
check "navigation: the refusals are named on standard error" sh -c \
  "grep -q '^navigation: refused app://main/navigation.html?join=evil-invite#/channels/evil' '$T/navigation.err' &&
   grep -q '^navigation: refused http://127.0.0.1:$PORT/frame.html?moved-by-frame\$' '$T/navigation.err'"
check "navigation: the window a frame tried to move asked nothing of the other place and handed nothing on" sh -c \
  "! grep -q 'moved-by-frame' '$T/http.log' && ! grep -q 'moved-by-frame' '$T/opened.txt'"

# ---- 7. notifications: a daemon on the private bus gets escaped text; without one notify fails ----
start_notification_daemon "$T/notify-daemon.log"
MOCK=$MOCK_PID
run_bg notify pages "$PAGES" notify.html
wait_bg "$BG" 30
check "notify: handed to the daemon" grep -q '^REPORT notify ok {"resolved":null}' "$T/notify.out"
check "notify: body escaped, title kept" grep -q '"New message" "a &lt;b&gt;bold&lt;/b&gt; &amp; &lt;a href=&quot;x&quot;&gt;link&lt;/a&gt;"' "$T/notify-daemon.log"
kill "$MOCK"; wait "$MOCK" 2>/dev/null
run_bg notify-none pages "$PAGES" notify.html
wait_bg "$BG" 30
check "notify: no daemon gives a failed notify, and the program carries on (rc=$RC)" \
  sh -c "grep -q '^REPORT notify ok {\"rejected\":\"notification: ' '$T/notify-none.out' && test $RC -eq 0"

# ---- 8. a flood of stream events while the page stops its event loop for a few seconds ----
# The real program streams 64 MiB from a local server in 1 KiB pieces; the page stands still for
# 4 s early on. Meanwhile the server must be held back (it cannot finish before the page moves
# again) and the memory of the program and of its web process must stay put; every piece arrives
# in order once the page goes on.
node "$HERE/flood-server.mjs" "$T/flood.pid" 65536 >"$T/flood-server.out" 2>"$T/flood-server.err" &
PIDS+=($!)
wait_line "$T/flood-server.out" '"port"' 10
FLOOD_PORT=$(sed -n 's/^{"port":\([0-9]*\)}$/\1/p' "$T/flood-server.out" | head -1)
FLOOD_PROBE=$(cat <<'JS'
  const T = window.__TAVRIN__;
  const piece = (i) => { const head = 'data: ' + String(i).padStart(8, '0') + ' '; return head + 'x'.repeat(1024 - head.length - 2) + '\n\n'; };
  // Checked as they come, so that the page itself keeps nothing.
  let carry = '';
  let next = 0;
  let chunks = 0;
  let inOrder = true;
  let end = null;
  await T.listen('host-sse-chunk', (e) => {
    if (e.payload.streamId !== 'flood') return;
    chunks++;
    carry += e.payload.chunk;
    let at = 0;
    for (; carry.length - at >= 1024; at += 1024) inOrder = inOrder && carry.startsWith(piece(next++), at);
    carry = carry.slice(at);
    if (e.payload.done) end = e.payload;
  });
  await T.invoke('host_http_sse_start', { url: 'http://127.0.0.1:@PORT@/events/flood', streamId: 'flood' });
  while (chunks < 1 && !end) await new Promise((r) => setTimeout(r, 2));
  const stallFrom = Date.now();
  while (Date.now() - stallFrom < 4000) { /* the page's event loop stands still */ }
  const stallTo = Date.now();
  const limit = Date.now() + 120000;
  while (!end && Date.now() < limit) await new Promise((r) => setTimeout(r, 20));
  return { inOrder: inOrder && next === 65536 && carry === '', pieces: next, chunks, end, stallFrom, stallTo };
JS
)
export TAVRIN_TEST_APP_PROBE=${FLOOD_PROBE//@PORT@/$FLOOD_PORT}
run_bg flood app
FLOOD=$BG
echo "$FLOOD" >"$T/flood.pid"
unset TAVRIN_TEST_APP_PROBE
if wait_line "$T/flood.out" '^PROBE main' 150 && wait_line "$T/flood-server.out" '"sent"' 10; then
  verdict=$(/usr/bin/python3 - "$T/flood.out" "$T/flood-server.out" <<'PY'
import json, sys
page = json.loads([l for l in open(sys.argv[1]) if l.startswith('PROBE main ')][0][len('PROBE main '):])
srv = [json.loads(l) for l in open(sys.argv[2]) if '"sent"' in l][0]
MiB = 1024 * 1024
bad = []
if not page.get('inOrder'): bad.append('pieces lost or out of order: %r' % {k: page.get(k) for k in ('pieces', 'chunks')})
if page.get('end') != {'streamId': 'flood', 'chunk': '', 'done': True, 'error': None}: bad.append('end: %r' % page.get('end'))
if srv['finishedAt'] <= page['stallTo']: bad.append('the server finished while the page stood still')
if srv['longestHoldMs'] < 2000: bad.append('the server was never held back for long')
# Memory from the request on, and while the page stood still (from the stall's start to half a
# second after its end) against the memory at the stall's start.
still = [x for x in srv['samples'] if page['stallFrom'] <= x[0] <= page['stallTo'] + 500] or [[0, 0, 0, 0]]
peak = lambda k, xs: max(x[k] for x in xs)
main_all, web_all = (peak(1, srv['samples']) - srv['baseMain']) / MiB, (peak(2, srv['samples']) - srv['baseWeb']) / MiB
main_still, web_still = (peak(1, still) - still[0][1]) / MiB, (peak(2, still) - still[0][2]) / MiB
if srv['baseWeb'] == 0: bad.append('no web process found')
if main_all > 48: bad.append('program memory grew by %.1f MiB' % main_all)
# The web process collects its garbage when it likes, so over the whole 64 MiB its figure holds
# garbage too (66 to 267 MiB seen, more when the machine is busy); a backlog without bound grew it
# by gigabytes.
if web_all > 512: bad.append('web process memory grew by %.1f MiB' % web_all)
seen = ('held back %.1f s at most; memory grew by %.1f MiB (program) and %.1f MiB (web process), by %.1f and %.1f MiB'
        ' while the page stood still') % (srv['longestHoldMs'] / 1000, main_all, web_all, main_still, web_still)
print(('; '.join(bad) + ' (' + seen + ')') if bad else 'ok: ' + seen)
PY
)
  case "$verdict" in ok:*) pass "flood: $verdict" ;; *) fail "flood: $verdict" ;; esac
else
  fail "flood: no probe result or no server report"
fi
kill "$FLOOD" 2>/dev/null; wait "$FLOOD" 2>/dev/null

# ---- 9. the page's file chooser opens and answers: with the session bus, with no bus at all, and
# with GTK_USE_PORTAL set on a bus where no portal runs (the toolkit's own default then shows
# nothing); the test build started by hand (as make demo starts it) opens one too ----
CHOSEN="$HERE/../../web/e2e/fixtures/media/edited.png"
# The file chooser of process $1 (titled "Select File" or "Select Files"; not the input's tooltip,
# a window of its own too), once it shows (at most $2 seconds).
chooser_window() {
  local w
  for _ in $(seq 0 $(($2 * 10))); do
    w=$(xdotool search --all --onlyvisible --pid "$1" --name '^Select File' 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}
# Presses anywhere in the window of process $1 (its page is one file input).
press_page() {
  local w
  w=$(xdotool search --all --onlyvisible --pid "$1" --name '^Tavrin$' 2>/dev/null | head -1)
  [ -n "$w" ] || return 1
  xdotool windowactivate --sync "$w" >/dev/null 2>&1
  xdotool mousemove --window "$w" 200 200 click 1
}
# The chooser of process $1, answered as a member would: its location field (Ctrl+L), the file's
# path typed, then Enter (again while the field's completion still holds the dialog open).
answer_chooser() {
  local c
  c=$(chooser_window "$1" 30) || return 1
  xdotool windowactivate --sync "$c" >/dev/null 2>&1
  xdotool key ctrl+l; sleep 0.3
  xdotool type --delay 30 "$CHOSEN"; sleep 1
  for _ in 1 2 3; do
    xdotool key Return
    for _ in $(seq 30); do chooser_window "$1" 0 >/dev/null || return 0; sleep 0.1; done
  done
}
for run in "chooser-bus" "chooser-nobus DBUS_SESSION_BUS_ADDRESS=unix:path=$T/no-bus" "chooser-portal GTK_USE_PORTAL=1"; do
  read -r name vars <<<"$run"
  # shellcheck disable=SC2086 # vars holds NAME=VALUE words
  env $vars TAVRIN_TEST_DATA_DIR="$T/data-$name" "$BIN" pages "$PAGES" "chooser.html?expect=edited.png" >"$T/$name.out" 2>"$T/$name.err" &
  CH=$!
  if wait_line "$T/$name.out" '^REPORT chooser-ready ok' 30 && press_page "$CH" && answer_chooser "$CH"; then
    # Keys typed into a dialog that is still setting itself up can be lost, and the dialog then
    # closes as cancelled: the page says so, and the member opens it and answers again.
    for attempt in 1 2 3; do
      wait_line_count "$T/$name.out" '^REPORT chosen ' "$attempt" 60
      [ "$(grep -c '^REPORT chosen FAIL "cancelled"' "$T/$name.out")" -ge "$attempt" ] || break
      [ "$attempt" -lt 3 ] && { press_page "$CH" && answer_chooser "$CH" || break; }
    done
    if grep -q '^REPORT chosen ok' "$T/$name.out"; then
      pass "$name: the chooser opened and handed the page the file chosen"
    else
      fail "$name: the chooser opened and handed the page the file chosen"
      dump_on_fail "$name"
    fi
  else
    fail "$name: no file chooser opened"
    dump_on_fail "$name"
  fi
  kill "$CH" 2>/dev/null; wait_bg "$CH" 10
done
if [ -n "${TAVRIN_WEBDRIVER_HOST:-}" ]; then
  mkdir -p "$T/chooser-page"
  cp "$PAGES/chooser.html" "$T/chooser-page/index.html"
  cp "$PAGES/common.js" "$T/chooser-page/"
  DBUS_SESSION_BUS_ADDRESS="unix:path=$T/no-bus" "$TAVRIN_WEBDRIVER_HOST" --page-dir "$T/chooser-page" --data-dir "$T/data-by-hand" \
    >"$T/chooser-by-hand.out" 2>"$T/chooser-by-hand.err" &
  CH=$!
  # Its page says nothing to this script: pressed until a chooser shows (a press before the page
  # has loaded opens none).
  opened=
  for _ in $(seq 15); do
    press_page "$CH" 2>/dev/null || { sleep 1; continue; }
    if chooser_window "$CH" 2 >/dev/null; then opened=1; break; fi
  done
  if [ -n "$opened" ]; then
    pass "chooser-by-hand: the test build started without a driver opens the chooser"
    [ -n "${TAVRIN_SCREENSHOTS:-}" ] && mkdir -p "$TAVRIN_SCREENSHOTS" && import -window root "$TAVRIN_SCREENSHOTS/desktop-file-chooser-no-bus.png"
  else
    fail "chooser-by-hand: no file chooser opened"
    dump_on_fail chooser-by-hand
  fi
  kill "$CH" 2>/dev/null; wait_bg "$CH" 10
fi

if [ "$FAILS" -ne 0 ]; then
  [ -n "${KEEP:-}" ] && cp -r "$T" /tmp/desktop-test-keep
  for n in bridge speech iframe forged restart window nowm opener navigation notify notify-none flood; do [ -f "$T/$n.out" ] && dump_on_fail $n; done
  echo "$FAILS desktop check(s) failed"
  exit 1
fi
echo "all desktop checks passed"
