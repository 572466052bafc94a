#!/usr/bin/env bash
# Installs what is missing, configures and builds the programs in build/,
# and starts build/bin/vimbo-color with the arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh run
# The tests need the test set of packages: this build leaves them out.
cmake --preset build -DVIMBO_TESTS=OFF
cmake --build --preset build -j"$(nproc)" --target vimbo-color vimbo-tags vimbo-color-icon
exec build/bin/vimbo-color "$@"
