#!/usr/bin/env bash
# Measuring figures, printed as tables and written to docs/performance.md
# (nothing is asserted):
# a generated corpus of camera-like JPEGs, GIFs and BMPs measured by a bare
# header walk (the floor), vimbo-tags, Qt's QImageReader::size(),
# ImageMagick's `identify -ping` and the npm package image-size, paired in
# one run at 1, 400, 4,000 and 40,000 files; vimbo-tags --html5 on those
# formats and on a generated corpus of PNG, WebP, AVIF, HEIF, JPEG XL and SVG
# files at 4,000 and 40,000 files, against the floor on as many threads as
# vimbo-tags uses, image-size and `identify -ping`; the window's drop at 400, 4,000,
# 10,000 and 40,000 files (release to clipboard, and the longest the window
# left the window manager's ping unanswered); the preview against a full
# decode; the settings file's reader on plain and continued lines.
#   scripts/bench.sh [--quick] [BUILD_DIR]
# BUILD_DIR defaults to build/ (built here when its programs are missing).
# image-size is installed with npm into scripts/.bench-node/ (not committed).
# A run that completes replaces its figures in docs/performance.md
# (scripts/perf-doc.sh), so the doc's figures are never pasted by hand.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/perf-doc.sh
quick=()
if [ "${1:-}" = --quick ]; then
  quick=(--quick)
  shift
fi
build=${1:-build}
scripts/install-deps.sh --bench
need=(vimbo-color vimbo-tags vimbo-bench-floor vimbo-bench-qt-size vimbo-bench-decode
  vimbo-e2e-dragsource vimbo-bench-preview vimbo-bench-drop-handler vimbo-bench-settings-ini)
for prog in "${need[@]}"; do
  if [ ! -x "$build/bin/$prog" ]; then
    cmake --preset build -B "$build" >/dev/null
    cmake --build "$build" -j"$(nproc)" --target "${need[@]}" >/dev/null
    break
  fi
done
node_dir=scripts/.bench-node
if [ ! -d "$node_dir/node_modules/image-size" ]; then
  npm install --prefix "$node_dir" --no-audit --no-fund --no-save --silent image-size@1 >&2 ||
    echo "(image-size could not be installed: its column is left out)" >&2
fi
python=/usr/bin/python3
[ -x "$python" ] || python=python3
# The preview's own benchmark (bin/vimbo-bench-preview) runs too.
# The benchmark runs as a module from tests/, where it finds the harness.
shown=$build
build=$(cd "$build" && pwd)
node_modules=$PWD/$node_dir/node_modules
run=$(mktemp)
trap 'rm -f "$run"' EXIT
{
  echo "\$ scripts/bench.sh ${quick[*]:+${quick[*]} }$shown"
  perf_doc_run_line
  (cd tests && exec "$python" -B -u -m bench.bench --measuring "$build" "$node_modules" "${quick[@]}")
} | tee "$run"
# A failed run stops above (pipefail) and leaves the last figures in place.
write_performance_doc measuring "$run"
