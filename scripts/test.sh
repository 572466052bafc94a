#!/usr/bin/env bash
# Builds everything and runs every test: unit tests (also under
# AddressSanitizer and UndefinedBehaviorSanitizer), the desktop program's
# end-to-end tests under Xvfb, and the Windows program under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

scripts/install-deps.sh test
# The other programs' picture readers were just installed: the comparisons
# with them must run, not be skipped.
export VIMBO_REFERENCE_TOOLS=required

echo "== format check"
scripts/check-format.sh

echo "== build and unit tests"
# The test builds fail on any warning.
cmake --preset build -DVIMBO_WERROR=ON
cmake --build --preset build -j"$jobs"
ctest --preset build -j"$jobs"

# As root, file modes cannot make the settings file unwritable: run the
# settings tests once more as an ordinary user where one can reach the build.
if [ "$(id -u)" -eq 0 ] && command -v runuser >/dev/null &&
  runuser -u nobody -- test -x build/bin/posix_tests 2>/dev/null; then
  echo "== settings tests as an unprivileged user"
  runuser -u nobody -- build/bin/posix_tests --gtest_filter='SettingsStore.*'
fi

echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset build-asan -DVIMBO_WERROR=ON
cmake --build --preset build-asan -j"$jobs"
ctest --preset build-asan -j"$jobs"

echo "== the measuring's tests under ThreadSanitizer"
cmake --preset build-tsan -DVIMBO_WERROR=ON >/dev/null
cmake --build --preset build-tsan -j"$jobs" --target measure_tests
TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/measure_tests

echo "== fuzz targets, a short run each"
scripts/fuzz.sh --runs 20000

echo "== desktop end-to-end tests"
tests/e2e/run.sh "$root/build"

echo "== the sanitizer build of the desktop program, end to end"
tests/e2e/run.sh "$root/build-asan" sanitized

# The packages from nothing, as on a fresh clone: their build folders are
# made anew (the Windows tests then go on in the Windows one, configured
# alike, so nothing is built twice).
echo "== packages from nothing: the Debian package, the Windows installer and the portable zip"
rm -rf build-package build-win32
VIMBO_WERROR=ON scripts/package.sh

echo "== Windows program under Wine"
VIMBO_WERROR=ON scripts/test-win32.sh

echo "== the packages' tests"
# The two package tests share nothing: they run side by side, as modules
# from tests/, where they find the harness.
(cd tests && exec /usr/bin/python3 -B -m package.deb_test "$root/dist" "$root/build-package") \
  >build-package/deb-test.log 2>&1 &
deb_test=$!
rm -rf build-win32/installer-test
(cd tests && exec /usr/bin/python3 -B -m win32.installer_wine "$root/dist" "$root/build-win32/bin" \
  "$root/build-win32/installer-test") >build-win32/installer-test.log 2>&1 &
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
