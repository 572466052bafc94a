#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the build and the tests need
# and is not there yet. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev clang-format python3
  # the desktop under test: X server, window manager, tray host, input and clipboard tools
  xvfb openbox trayer xdotool xclip x11-utils imagemagick fonts-ipafont-gothic
  # other desktops under test: a session bus with a D-Bus tray, headless Wayland
  dbus python3-dbus python3-gi weston xwayland qt6-wayland wl-clipboard
  # the Windows program: cross compiler and Wine
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine locales
)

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
