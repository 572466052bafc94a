#!/usr/bin/env bash
# Builds everything and runs every test: unit tests (also under
# AddressSanitizer and UndefinedBehaviorSanitizer), the desktop program's
# end-to-end tests under Xvfb, and the Windows program under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

scripts/install-deps.sh test
# The reference tools are installed: their differential test must run.
export VIMBO_REFERENCE_TOOLS=required

echo "== format check"
scripts/check-format.sh

echo "== build and unit tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIMBO_WERROR=ON -DVIMBO_TESTS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

# As root, file modes cannot make the settings file unwritable: run the
# settings tests once more as an ordinary user where one can reach the build.
if [ "$(id -u)" -eq 0 ] && command -v runuser >/dev/null &&
  runuser -u nobody -- test -x build/bin/qt_services_tests 2>/dev/null; then
  echo "== settings tests as an unprivileged user"
  runuser -u nobody -- build/bin/qt_services_tests --gtest_filter='SettingsStore.*'
fi

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVIMBO_SANITIZE=ON -DVIMBO_E2E=ON -DVIMBO_WERROR=ON
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== fuzz targets, a short run each"
scripts/fuzz.sh --runs 20000

if [ -x tests/e2e/run.sh ]; then
  echo "== desktop end-to-end tests"
  tests/e2e/run.sh "$root/build"
fi

if [ -x tests/e2e/run.sh ]; then
  echo "== the sanitizer build of the desktop program, end to end"
  tests/e2e/run.sh "$root/build-asan" sanitized
fi

# The packages from nothing, as on a fresh clone: their build folders are
# made anew (the Windows tests then go on in the Windows one, configured
# alike, so nothing is built twice).
echo "== packages from nothing: the Debian package, the Windows installer and the portable zip"
rm -rf build-package build-win32
VIMBO_WERROR=ON scripts/package.sh

if [ -x scripts/test-win32.sh ]; then
  echo "== Windows program under Wine"
  VIMBO_WERROR=ON scripts/test-win32.sh
fi
echo "== the packages' tests"
# The two package tests share nothing: they run side by side.
/usr/bin/python3 tests/package/deb_test.py dist >build-package/deb-test.log 2>&1 &
deb_test=$!
rm -rf build-win32/installer-test
(cd tests/win32 && exec /usr/bin/python3 installer_wine.py ../../dist ../../build-win32/bin \
  ../../build-win32/installer-test) >build-win32/installer-test.log 2>&1 &
installer_test=$!
status=0
wait "$deb_test" || status=1
echo "-- the Debian package, installed and removed"
cat build-package/deb-test.log
wait "$installer_test" || status=1
echo "-- the Windows installer under Wine"
cat build-win32/installer-test.log
[ "$status" -eq 0 ]

echo "== all tests passed"
