#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (build-fuzz) and runs
# each of them in turn:
#   scripts/fuzz.sh [SECONDS]     each target for SECONDS (default 60)
#   scripts/fuzz.sh --runs N      each target for N executions (the test run)
# Extra libFuzzer options go in FUZZ_OPTIONS (e.g. "-jobs=4 -workers=4").
# Each target's corpus grows in build-fuzz/fuzz/corpus/<target>, starting
# from the seeds the build makes; crashes land in build-fuzz/fuzz/crashes/
# (keep one as a regression test by copying it to tests/fuzz/crashes/<target>/).
set -euo pipefail
cd "$(dirname "$0")/.."

limit=(-max_total_time="${1:-60}")
corpora="$PWD/build-fuzz/fuzz/corpus"
if [ "${1:-}" = "--runs" ]; then
  # The test run: the same executions every time, from the seeds alone.
  limit=(-runs="${2:?--runs needs a number}" -seed=1)
  corpora=$(mktemp -d)
  trap 'rm -rf "$corpora"' EXIT
fi

build=build-fuzz
cmake --preset "$build" >/dev/null
cmake --build --preset "$build" -j"${FUZZ_BUILD_JOBS:-6}" --target fuzzers

work="$PWD/$build/fuzz"
mkdir -p "$work/crashes"
status=0
while IFS=$'\t' read -r name program seeds dict; do
  [ -n "$name" ] || continue
  corpus="$corpora/$name"
  mkdir -p "$corpus"
  options=("${limit[@]}" -artifact_prefix="$work/crashes/$name-" -print_final_stats=1)
  [ -n "$dict" ] && options+=(-dict="$dict")
  echo "== fuzz $name"
  log="$work/$name.log"
  # Parallel jobs (FUZZ_OPTIONS) write their own logs, fuzz-N.log, where
  # the fuzzer runs.
  mkdir -p "$work/$name-jobs"
  rm -f "$work/$name-jobs"/fuzz-*.log
  # shellcheck disable=SC2086
  if (cd "$work/$name-jobs" && "$program" "${options[@]}" ${FUZZ_OPTIONS:-} "$corpus" "$seeds") \
    >"$log" 2>&1; then
    grep -hE '^(stat::number_of_executed_units|stat::average_exec_per_sec|Done )' \
      "$log" "$work/$name-jobs"/fuzz-*.log 2>/dev/null || true
  else
    tail -n 60 "$log"
    echo "fuzz target $name failed (whole output: $log)"
    status=1
  fi
done <"$build/fuzz/targets.tsv"
exit $status
