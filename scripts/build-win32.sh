#!/usr/bin/env bash
# Builds the Windows program, build-win32/bin/vimbo-color.exe, with
# MinGW-w64: one self-contained file that needs nothing else on Windows.
# Arguments go to the build step (scripts/test-win32.sh builds everything
# with --target all); by default only the program is built.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh test
# Compiler and linker flags meant for the machine's own compiler (Debian's
# build flags, say) are not the cross compiler's: MinGW's linker refuses
# -z relro.
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS
build=build-win32
# The preset names the toolchain. VIMBO_WERROR=ON (as scripts/test.sh sets
# it) makes every warning an error.
cmake --preset "$build" -DVIMBO_WERROR="${VIMBO_WERROR:-OFF}"
if [ $# -eq 0 ]; then
  set -- --target vimbo-color
fi
cmake --build --preset "$build" -j"$(nproc)" "$@"
echo "built $build/bin/vimbo-color.exe ($(stat -c %s "$build/bin/vimbo-color.exe") bytes)"
