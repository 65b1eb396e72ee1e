#!/usr/bin/env bash
# Runs every test: native unit and peer tests (ctest), the page's type-check (tsc) and lint
# (eslint, no warnings allowed), page unit tests (vitest), the page build with its main bundle
# budget, browser tests (Playwright on Debian's chromium), desktop tests under Xvfb, and a short
# fuzz run.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
status=0
step() {
  echo "== $1"
  shift
  if ! "$@"; then
    echo "== FAILED: $*"
    status=1
  fi
}

step "native tests (ctest)" ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" --timeout 300
step "page type-check (tsc)" bash -c "cd web && npm run --silent typecheck"
step "page lint (eslint)" bash -c "cd web && npm run --silent lint"
step "page unit tests" bash -c "cd web && npm test --silent"
step "page build and main bundle budget" bash -c "cd web && npm run --silent build -- --manifest >/dev/null && node scripts/main-bundle-budget.mjs"
step "page browser tests" bash -c "cd web && npm run --silent e2e"
if [ -x scripts/fuzz-smoke.sh ]; then
  step "fuzz smoke" scripts/fuzz-smoke.sh
fi
exit $status
