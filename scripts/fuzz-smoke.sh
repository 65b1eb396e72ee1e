#!/usr/bin/env bash
# Builds every libFuzzer target (one per fuzz/*.cpp) with clang in build/fuzz and runs each for a
# short time. Any crash, sanitizer finding or broken invariant fails the run; the input that
# triggered it is kept under build/fuzz/artifacts/.
#
# Usage: scripts/fuzz-smoke.sh [seconds per target]   (default 25; also FUZZ_SECONDS)
# Environment: FUZZ_BUILD_DIR (default build/fuzz), FUZZ_JOBS (build jobs, default 4),
# FUZZ_PARALLEL (targets run at once, default the number of cores).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
secs="${1:-${FUZZ_SECONDS:-25}}"
build="${FUZZ_BUILD_DIR:-$root/build/fuzz}"
jobs="${FUZZ_JOBS:-4}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVRIN_FUZZ=ON -DTAVRIN_BUILD_TESTS=OFF -DTAVRIN_BUILD_GTK=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target fuzz_all -j "$jobs"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
mkdir -p "$build/artifacts"

# One target's run; its outcome goes to <stem>.rc beside its log.
run_target() {
  local stem="$1" bin="$build/fuzz/fuzz_$1" work rc=0
  work="$(mktemp -d)"
  if [ -d "$root/fuzz/seeds/$stem" ]; then cp -r "$root/fuzz/seeds/$stem/." "$work/"; fi
  local args=(-max_total_time="$secs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$build/artifacts/${stem}-")
  if [ -f "$root/fuzz/$stem.dict" ]; then args+=(-dict="$root/fuzz/$stem.dict"); fi
  "$bin" "${args[@]}" "$work" >"$build/artifacts/$stem.log" 2>&1 || rc=$?
  echo "$rc" >"$build/artifacts/$stem.rc"
  rm -rf "$work"
}

# Each target runs for its full time; as many run at once as there are cores (FUZZ_PARALLEL),
# so the smoke costs a few rounds of the time instead of one per target.
parallel="${FUZZ_PARALLEL:-$(nproc)}"
shopt -s nullglob
stems=()
for src in "$root"/fuzz/*.cpp; do stems+=("$(basename "$src" .cpp)"); done
echo "== fuzz: ${#stems[@]} targets for ${secs}s each, $parallel at a time"
running=0
for stem in "${stems[@]}"; do
  rm -f "$build/artifacts/$stem.rc"
  run_target "$stem" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then wait -n || true; running=$((running - 1)); fi
done
wait

status=0
for stem in "${stems[@]}"; do
  if [ "$(cat "$build/artifacts/$stem.rc" 2>/dev/null)" = "0" ]; then
    grep -E '^stat::number_of_executed_units' "$build/artifacts/$stem.log" || true
    echo "== fuzz_$stem: clean"
  else
    status=1
    tail -n 40 "$build/artifacts/$stem.log"
    echo "== fuzz_$stem: FAILED (log and input under $build/artifacts/)"
  fi
done
exit "$status"
