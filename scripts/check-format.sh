#!/usr/bin/env bash
# Fails when a C++ file differs from .clang-format's layout, or a CMake file
# from .cmake-format.py's.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.h.in' | grep -v '\.in$' || true)
[ ${#files[@]} -eq 0 ] || clang-format --dry-run --Werror "${files[@]}"
mapfile -t cmake_files < <(git ls-files 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake')
[ ${#cmake_files[@]} -eq 0 ] || cmake-format -c .cmake-format.py --check "${cmake_files[@]}"
