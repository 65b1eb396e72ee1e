# Sourced by the desktop suites, inside their X server: starts openbox and a private D-Bus session
# bus (no service activation, nothing of the machine's desktop reached) and exports its address.
# Needs $T (a temporary folder) and the array PIDS (each process started is added, for the
# caller's clean-up).
start_desktop_session() {
  openbox --sm-disable >"$T/openbox.log" 2>&1 &
  PIDS+=($!)
  # Every window test needs the window manager: waited for, up to a minute, until it names its
  # check window on the root (before that, xprop says "no such atom on any window"), and a suite
  # without one stops here, naming the cause.
  local wm=no until=$((SECONDS + 60))
  while [ "$SECONDS" -lt "$until" ]; do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id #'; then wm=yes; break; fi
    sleep 0.1
  done
  if [ "$wm" != yes ]; then
    echo "FAIL - openbox did not start within 60 s:" >&2
    cat "$T/openbox.log" >&2
    exit 1
  fi

  cat >"$T/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$T</listen>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy>
</busconfig>
CONF
  dbus-daemon --config-file="$T/bus.conf" --nofork --print-address=3 3>"$T/bus.addr" &
  PIDS+=($!)
  for _ in $(seq 50); do [ -s "$T/bus.addr" ] && break; sleep 0.1; done
  DBUS_SESSION_BUS_ADDRESS=$(head -1 "$T/bus.addr")
  export DBUS_SESSION_BUS_ADDRESS
}

# Starts python-dbusmock's notification daemon on the session bus, logging each call to $1, and
# waits until it answers. Its process id is left in MOCK_PID.
start_notification_daemon() {
  /usr/bin/python3 -m dbusmock --session -t notification_daemon -l "$1" >"$T/dbusmock.out" 2>&1 &
  MOCK_PID=$!
  PIDS+=($MOCK_PID)
  for _ in $(seq 100); do
    dbus-send --session --print-reply --dest=org.freedesktop.Notifications /org/freedesktop/Notifications \
      org.freedesktop.Notifications.GetServerInformation >/dev/null 2>&1 && break
    sleep 0.1
  done
}
