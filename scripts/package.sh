#!/usr/bin/env bash
# Builds the three packages into dist/:
#   vimbo-color_<version>_amd64.deb (and its -dbgsym .ddeb of debug symbols),
#   vimbo-color-<version>-setup.exe, vimbo-color-<version>-win64.zip.
# The Debian package is built in build-package/ with Debian's own build
# flags (hardening included), without the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh test
rm -rf dist
mkdir -p dist

echo "== Debian package"
build=build-package
(
  # Debian's flags, as a package built by dpkg-buildpackage would get them,
  # for this build alone: the Windows build below must not inherit them
  # (MinGW's linker knows no -z relro).
  eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
  # Given on every configuration (CMake reads the environment's only once);
  # CMake reads no CPPFLAGS, so the preprocessor's (_FORTIFY_SOURCE) go with
  # the compiler's.
  cmake --preset "$build" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
  cmake --build --preset "$build" -j"$(nproc)"
  rm -f "$build"/*.deb "$build"/*.ddeb
  cd "$build" && cpack -G DEB >/dev/null
)
cp "$build"/vimbo-color_*_amd64.deb dist/

# CPack's debug-symbol package lists its files in md5sums by their absolute
# paths on the build machine; it is made again with the paths a package
# has, and with the documents' folder that Debian's debug packages link.
ddeb=$(ls "$build"/vimbo-color-dbgsym_*_amd64.ddeb)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -R "$ddeb" "$tree/pkg"
(cd "$tree/pkg" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
mkdir -p "$tree/pkg/usr/share/doc"
ln -s vimbo-color "$tree/pkg/usr/share/doc/vimbo-color-dbgsym"
chmod 644 "$tree/pkg/DEBIAN/md5sums"
find "$tree/pkg/usr/lib/debug" -type f -exec chmod 644 {} +
dpkg-deb --root-owner-group -Zxz -b "$tree/pkg" "dist/$(basename "$ddeb")" >/dev/null

echo "== Windows installer and portable zip"
scripts/build-win32.sh --target vimbo-color-setup vimbo-color-zip >/dev/null
cp build-win32/dist/vimbo-color-*-setup.exe build-win32/dist/vimbo-color-*-win64.zip dist/

echo "== in $root/dist:"
ls -l dist
