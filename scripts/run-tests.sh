#!/usr/bin/env bash
# Builds and runs every test: native unit and peer tests (ctest), the page's type-check (tsc) and
# lint (eslint, no warnings allowed), page unit tests (vitest), the page build with its main bundle
# budget, browser tests (Playwright on Debian's chromium), desktop tests under Xvfb, and a short
# fuzz run.
#
# Three lanes run side by side, each step after the one before it in its lane:
#   page:   the page build and its budget, the browser tests, tsc, eslint, the unit tests
#   native: the programs and pages, then the tests that start them beside the rest of the build
#           (the test executables), then the rest of ctest
#   fuzz:   the fuzz smoke (its own build with clang, then a fixed time per target)
# None needs another's output. The browser tests and ctest leave the cores idle much of the time
# (they wait for pages, windows, sockets and time-outs), so the native lane runs at a lower
# priority and takes up what the page lane leaves, and the fuzz lane, at the lowest, what both
# leave. A step's output is printed whole when it ends, under its name; a summary with each
# step's time comes last, and any failed step fails the run.
#
# Usage: scripts/run-tests.sh [build dir]   (JOBS: build jobs, default the number of cores)
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
JOBS=${JOBS:-$(nproc)}
# Each step's log stays under the build directory (tail -f it while the step runs).
logs="$BUILD/test-logs"
rm -rf "$logs"
mkdir -p "$logs"
: >"$logs/summary"
start=$(date +%s)

# One step of a lane: "step LANE NAME COMMAND..."; its output goes to a log of its own, printed
# whole when it ends (under a lock, so the two lanes' blocks never mix). Returns its status.
step() {
  local lane=$1 name=$2
  shift 2
  local log begun rc=0
  log="$logs/$(echo "$name" | tr 'A-Z' 'a-z' | tr -c 'a-z0-9\n' '-' | sed 's/--*/-/g; s/-$//').log"
  begun=$(date +%s)
  echo "== [$lane] $name: started at $(clock) (log: $log)"
  # The processor time the step and everything it waited for used (user + system, in seconds),
  # timed by a shell of its own: this one also collects the lane's background step when it ends,
  # whose time would otherwise be counted in the step that was running then.
  TIMEFORMAT='%U %S' bash -c '{ time "${@:2}" >"$1" 2>&1; } 2>"$1.cpu"' step "$log" "$@" || rc=$?
  local took=$(($(date +%s) - begun)) cpu
  cpu=$(awk '{ printf "%d", $1 + $2 }' "$log.cpu" 2>/dev/null)
  local outcome=passed
  [ "$rc" -eq 0 ] || outcome="FAILED (exit $rc)"
  {
    flock 9
    echo "== [$lane] $name"
    cat "$log"
    echo "== [$lane] $name: $outcome in ${took} s"
    printf '%-8s %-6s %-40s %5d s  (cpu %5s s)\n' "${outcome%% *}" "$lane" "$name" "$took" "${cpu:-?}" >>"$logs/summary"
  } 9>"$logs/print.lock"
  return "$rc"
}
clock() { local s=$(($(date +%s) - start)); printf '%d:%02d' $((s / 60)) $((s % 60)); }

native_lane() {
  local status=0 programs
  # First the programs and pages; the tests that start them (label "programs": desktop, headless,
  # tenant) mostly wait, on windows and sockets, so they run while the test executables build.
  # Each ctest keeps every test's output in a JUnit file of its own under the logs.
  if ! step native "native build: programs and pages" cmake --build "$BUILD" -j "$JOBS" --target tavrin-test-programs; then
    printf '%-8s %-6s %-40s\n' skipped native "the rest of the build, ctest" >>"$logs/summary"
    return 1
  fi
  step native "native tests of the programs (ctest -L programs)" ctest --test-dir "$BUILD" -L '^programs$' \
    --output-on-failure --output-junit "$(realpath -m "$logs")/ctest-programs.xml" -j "$(nproc)" --timeout 300 &
  programs=$!
  if step native "native build: the rest" cmake --build "$BUILD" -j "$JOBS"; then
    step native "native tests, the rest (ctest -LE programs)" ctest --test-dir "$BUILD" -LE '^programs$' \
      --output-on-failure --output-junit "$(realpath -m "$logs")/ctest-rest.xml" -j "$(nproc)" --timeout 300 || status=1
  else
    printf '%-8s %-6s %-40s\n' skipped native "native tests, the rest" >>"$logs/summary"
    status=1
  fi
  wait "$programs" || status=1
  return "$status"
}

fuzz_lane() {
  # As many build jobs as the native build, so the two builds together stay within memory.
  FUZZ_BUILD_DIR="$(realpath -m "$BUILD")/fuzz" FUZZ_JOBS="$JOBS" step fuzz "fuzz smoke" scripts/fuzz-smoke.sh
}

page_lane() {
  local status=0
  # The built page (web/dist) is what the browser tests of the built page load.
  step page "page build and main bundle budget" bash -c "cd web && npm run --silent build -- --manifest >/dev/null && node scripts/main-bundle-budget.mjs" || status=1
  step page "page browser tests" bash -c "cd web && npm run --silent e2e" || status=1
  step page "page type-check (tsc)" bash -c "cd web && npm run --silent typecheck" || status=1
  step page "page lint (eslint)" bash -c "cd web && npm run --silent lint" || status=1
  step page "page unit tests" bash -c "cd web && npm test --silent" || status=1
  return "$status"
}

# The native and fuzz lanes at lower priorities (their children inherit them).
( renice -n 10 "$BASHPID" >/dev/null; native_lane ) &
native=$!
( renice -n 19 "$BASHPID" >/dev/null; fuzz_lane ) &
fuzz=$!
page_lane
page_status=$?
wait "$native"
native_status=$?
wait "$fuzz"
fuzz_status=$?

echo "== summary (whole run $(clock))"
cat "$logs/summary"
if [ "$native_status" -ne 0 ] || [ "$page_status" -ne 0 ] || [ "$fuzz_status" -ne 0 ]; then
  echo "== FAILED: $(grep -c '^FAILED' "$logs/summary") step(s); their output is above"
  exit 1
fi
echo "== all steps passed"
