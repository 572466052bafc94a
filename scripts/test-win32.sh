#!/usr/bin/env bash
# The Windows program under Wine: cross-builds vimbo-color.exe with its unit
# tests and helper programs, then, in a fresh Wine prefix inside the build
# folder, runs each unit test program once and the end-to-end checks on a
# private X desktop (tests/win32/e2e_wine.py). Ends with "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
VIMBO_WIN32_STARTED=$(date +%s)
export VIMBO_WIN32_STARTED

scripts/build-win32.sh --target all

work=build-win32/wine-test
# A fresh prefix every run; a server left from an earlier run is ended first.
if [ -d "$work/prefix" ]; then
  WINEPREFIX="$PWD/$work/prefix" wineserver -k 2>/dev/null || true
fi
rm -rf "$work"
mkdir -p "$work"
# As a module from tests/, where it finds the harness.
cd tests
exec python3 -B -m win32.e2e_wine "$root/build-win32/bin" "$root/$work"
