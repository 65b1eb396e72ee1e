#!/bin/sh
# Runs a command inside a private D-Bus session with a throw-away home and runtime directory.
#   run-in-session.sh unlocked CMD...   with gnome-keyring's Secret Service and its login keyring
#                                       unlocked, as after a desktop login
#   run-in-session.sh silent CMD...     with no Secret Service (the command may stand in for one)
# The situation is passed on in TAVRIN_TEST_KEYRING.
set -eu
situation="$1"
shift
case "$situation" in
  unlocked|silent) ;;
  *) echo "run-in-session.sh: unknown situation $situation" >&2; exit 2 ;;
esac
command -v dbus-run-session >/dev/null || { echo "dbus-run-session is not installed" >&2; exit 1; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tavrin-keyring-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p -m 700 "$scratch/home" "$scratch/run"
export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_CONFIG_HOME="$scratch/home/.config" XDG_STATE_HOME="$scratch/home/.local/state"
export TAVRIN_TEST_KEYRING="$situation"
# As on a desktop: the login keyring (unlocked at login) is the default one.
mkdir -p -m 700 "$XDG_DATA_HOME/keyrings"
printf login > "$XDG_DATA_HOME/keyrings/default"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL

exec dbus-run-session -- sh -c '
  set -eu
  if [ "$TAVRIN_TEST_KEYRING" = unlocked ]; then
    command -v gnome-keyring-daemon >/dev/null || { echo "gnome-keyring-daemon is not installed" >&2; exit 1; }
    # A login keyring is made only for a non-empty password: a random one for this session.
    od -An -N16 -tx1 /dev/urandom | tr -d " \n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    i=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q true; do
      i=$((i + 1)); [ $i -lt 50 ] || { echo "the keyring did not start" >&2; exit 1; }
      sleep 0.1
    done
  fi
  exec "$@"
' sh "$@"
