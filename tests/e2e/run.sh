#!/usr/bin/env bash
# The desktop program's end-to-end checks, on private Xvfb displays.
#   tests/e2e/run.sh BUILD_DIR [GROUP...]
# Needs the build's bin/vimbo-color and the helper programs built next to it.
# Prints each check and, last, "N passed, N failed"; fails when any check does.
set -euo pipefail
tests=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [GROUP...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
for prog in vimbo-color vimbo-e2e-dragsource; do
  if [ ! -x "$build/bin/$prog" ]; then
    echo "$build/bin/$prog is missing: build the project first" >&2
    echo "0 passed, 1 failed"
    exit 1
  fi
done
for tool in Xvfb openbox trayer xdotool xclip convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: scripts/install-deps.sh installs it" >&2
    echo "0 passed, 1 failed"
    exit 1
  fi
done
# Debian's own Python, standard library only; the drivers run as modules
# from tests/, where they find the harness.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
cd "$tests"
exec "$python" -B -m e2e.e2e "$build" "$@"
