#!/usr/bin/env bash
# Figures for the desktop program, printed to paste into the README (nothing
# is asserted): start to window shown and idle memory against a bare Qt tray
# window, a drop of 400 pictures, and the preview's scaled against full decode.
#   scripts/bench-desktop.sh [BUILD_DIR [RUNS]]
# BUILD_DIR defaults to build/ (built here when it has no vimbo-color yet).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-10}
if [ ! -x "$build/bin/vimbo-color" ] || [ ! -x "$build/bin/vimbo-bench-decode" ]; then
  cmake --preset build -B "$build" >/dev/null
  cmake --build "$build" -j"$(nproc)" >/dev/null
fi
echo "\$ scripts/bench-desktop.sh $*"
python=/usr/bin/python3
[ -x "$python" ] || python=python3
# The benchmark runs as a module from tests/, where it finds the harness.
build=$(cd "$build" && pwd)
cd tests
exec "$python" -B -m bench.bench "$build" "$runs"
