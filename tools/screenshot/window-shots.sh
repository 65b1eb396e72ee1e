#!/bin/sh
# Starts a program in its own Xvfb and takes screenshots of the screen as fast as ImageMagick can,
# to see the launch paint and then the page. Usage:
#   tools/screenshot/window-shots.sh <out-dir> <seconds> <program> [args...]
# Writes <out-dir>/shot-NNN.png; frames that are still black (no window yet) are dropped, so the
# first file is the first thing the window showed and the last is the page at rest.
set -eu
out=$1; seconds=$2; shift 2
mkdir -p "$out"
rm -f "$out"/shot-*.png
display=":$((60 + $$ % 30))"
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$prog" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true' EXIT
sleep 1
DISPLAY=$display "$@" >"$out/program.log" 2>&1 &
prog=$!
end=$(( $(date +%s%N) / 1000000 + seconds * 1000 ))
n=0
while [ $(( $(date +%s%N) / 1000000 )) -lt "$end" ]; do
  f=$(printf '%s/shot-%03d.png' "$out" "$n")
  DISPLAY=$display import -window root "$f" 2>/dev/null || true
  if [ -f "$f" ] && [ "$(/usr/bin/convert "$f" -format '%[fx:maxima.r+maxima.g+maxima.b]' info: 2>/dev/null)" = "0" ]; then
    rm -f "$f"
  else
    n=$((n + 1))
  fi
done
echo "$n frames in $out"
