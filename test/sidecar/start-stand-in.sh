# Stand-in for a harness start script, sourced by the start scripts that tests write into a
# temporary repository root. Records the shell's pid in $FAKE_STATE_DIR/script.pids, then, as a
# real start script does, runs the server as its child (not in its place). With FAKE_BEHAVIOUR
# "exit" it ends at once instead.
if [ -n "$FAKE_STATE_DIR" ]; then echo "$$" >> "$FAKE_STATE_DIR/script.pids"; fi
if [ "${FAKE_BEHAVIOUR:-healthy}" = exit ]; then
  exit 3
fi
node "$(dirname "${BASH_SOURCE[0]}")/fake-harness.mjs"
exit $?
