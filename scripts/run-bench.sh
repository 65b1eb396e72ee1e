#!/usr/bin/env bash
# Runs the Google Benchmark programs of a bench build (make bench), the script benchmarks that
# need only tavrin-headless, those of the real window (the bridge round trip, then start-up against
# the bare WebKitGTK program; each starts its own Xvfb when it needs one), then the page's
# benchmarks (Vitest).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build-bench}
for b in "$BUILD"/bench/tavrin-bench-crypto "$BUILD"/bench/tavrin-bench-identity "$BUILD"/bench/tavrin-bench-commands "$BUILD"/bench/tavrin-bench-cpu-work "$BUILD"/bench/tavrin-bench-speech; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
if [ -x "$BUILD/src/tavrin-headless" ]; then
  echo "== native HTTP requests against curl"
  node bench/http_bench.mjs "$BUILD/src/tavrin-headless" 2000 16
  echo "== chat socket against a plain WebSocket client"
  TAVRIN_HEADLESS="$BUILD/src/tavrin-headless" node bench/ws_throughput.mjs 200000 100
  echo "== signing one event at a time against nostr-tools"
  TAVRIN_HEADLESS="$BUILD/src/tavrin-headless" node bench/sign_bench.mjs 2000 5
  echo "== self-update: download and verify from loopback"
  node bench/update_download.mjs "$BUILD/src/tavrin-headless" 32 256
fi
if [ -x "$BUILD/bench/tavrin-bench-bridge-host" ]; then
  echo "== the real window's bridge round trip (microseconds)"
  bench/bridge_roundtrip.sh "$BUILD/bench/tavrin-bench-bridge-host"
fi
if [ -x "$BUILD/src/tavrin" ] && [ -x "$BUILD/bench/tavrin-bench-startup-bare" ]; then
  echo "== start-up against a bare WebKitGTK program"
  python3 bench/startup.py --build "$BUILD"
fi
echo "== page benchmarks (vitest bench)"
(cd web && npm run --silent bench)
echo "== channel screen in Chromium"
(cd web && npm run --silent bench:page)
