#!/usr/bin/env bash
# Figures for the desktop program, printed and written to docs/performance.md
# (scripts/perf-doc.sh; nothing is asserted): start to window shown and idle
# memory against a bare Qt tray window, a drop of 400 pictures, and the
# preview's scaled against full decode.
#   scripts/bench-desktop.sh [BUILD_DIR [RUNS]]
# BUILD_DIR defaults to build/ (built here when it has no vimbo-color yet).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/perf-doc.sh
build=${1:-build}
runs=${2:-10}
if [ ! -x "$build/bin/vimbo-color" ] || [ ! -x "$build/bin/vimbo-bench-decode" ]; then
  cmake --preset build -B "$build" >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null
fi
python=/usr/bin/python3
[ -x "$python" ] || python=python3
# The benchmark runs as a module from tests/, where it finds the harness.
shown=$build
build=$(cd "$build" && pwd)
run=$(mktemp)
trap 'rm -f "$run"' EXIT
{
  echo "\$ scripts/bench-desktop.sh $shown $runs"
  perf_doc_run_line
  (cd tests && exec "$python" -B -u -m bench.bench "$build" "$runs")
} | tee "$run"
write_performance_doc desktop "$run"
