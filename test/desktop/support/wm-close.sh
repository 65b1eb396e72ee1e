# Sourced by the desktop tests: wm_close WINDOW PID closes the window as a user would, through the
# window manager (Alt+F4 in openbox). On a busy machine the key can reach the window manager
# before it takes the window's keys, and is then lost: a program still running 5 s later gets the
# close again, at most three times in all, and each such wait is named, with whether the window
# was still shown (the close was lost) or gone (the program is slow to end after it).
wm_close() {
  local w=$1 pid=$2 attempt shown
  for attempt in 1 2 3; do
    xdotool windowactivate --sync "$w" >/dev/null 2>&1
    xdotool key alt+F4
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
    shown=gone
    xdotool search --onlyvisible --classname tavrin-desktop-test 2>/dev/null | grep -qx "$w" && shown=shown
    echo "note - the program still runs 5 s after close $attempt, its window $shown"
  done
}
