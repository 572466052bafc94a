#!/usr/bin/env bash
# Installs, from Debian's packages, whatever is needed and not there yet.
#   install-deps.sh run    building and running the Linux programs only
#   install-deps.sh test   that and everything the tests and the packages need
#                          (the default)
#   install-deps.sh --bench  that and node/npm for scripts/bench.sh
# Runs apt-get as root, or through sudo.
set -euo pipefail

# Building and running the Linux programs (scripts/run.sh).
run_packages=(
  cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev python3
  # the time at which the program took the clipboard, for the keeper's hand-over at exit
  libxcb-xfixes0-dev
  # GIF previews, decoded line by line
  libgif-dev
  # Japanese fonts and Qt's own Japanese texts; Qt's platform for Wayland sessions
  fonts-ipafont-gothic qt6-translations-l10n qt6-wayland
)

# The tests and the packages (scripts/test.sh, scripts/package.sh).
packages=(
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev clang-format cmake-format python3
  # JPEGs of every kind written for the preview tests
  libjpeg-dev
  # a file share that hangs (a FUSE file system) for the measuring's tests
  libfuse3-dev fuse3
  # the desktop under test: X server, window manager, tray host, input and clipboard tools
  xvfb openbox trayer xdotool xclip x11-utils imagemagick fonts-ipafont-gothic
  # a start stalled on purpose while it takes its lock
  strace
  # other desktops under test: a session bus with a D-Bus tray, headless Wayland
  dbus python3-dbus python3-gi weston xwayland qt6-wayland wl-clipboard
  # a screen reader's view of the window: the accessibility bus and its Python client
  at-spi2-core python3-pyatspi
  # a real browser opening the snippets from file://
  chromium
  # independent readers of AVIF, HEIF and SVG sizes for the header readers' differential test
  libavif-bin libheif-examples librsvg2-bin
  # the Windows program: cross compiler and Wine
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine locales
  # other programs' readers of PNG, WebP and JPEG XL, and the tools writing the files they are
  # compared on: cwebp, img2webp, webpmux, webpinfo; cjxl, djxl; Pillow
  webp libjxl-tools python3-pil
  # fuzzing: clang with libFuzzer and the sanitizers' runtimes
  clang libclang-rt-14-dev
  # the packages: Debian package tools and checks, manuals, the Windows installer
  dpkg-dev file binutils lintian appstream desktop-file-utils man-db nsis
)
# scripts/bench.sh also compares against the npm package image-size (any
# node and npm already installed will do)
if [ "${1:-}" = --bench ] && ! { command -v node && command -v npm; } >/dev/null; then
  packages+=(nodejs npm)
fi

case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test | --bench) packages+=("${run_packages[@]}") ;;
  *) echo "usage: $0 [run|test|--bench]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q "${missing[@]}"
