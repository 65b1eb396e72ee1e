#!/bin/sh
# Stand-in for the computer-use driver: records its pid in $FAKE_STATE_DIR/driver.pids and stays
# up (the same process) until it is killed.
if [ -n "$FAKE_STATE_DIR" ]; then echo "$$" >> "$FAKE_STATE_DIR/driver.pids"; fi
exec sleep 600
