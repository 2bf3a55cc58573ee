#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each one for
# SECONDS (default 5) from its seeds: the unit tests' cases, written afresh
# by fuzz/write_seeds.cc for every run, and the inputs kept from earlier
# findings in fuzz/corpus/<target>/. Fails when any target finds a crash, a
# hang, a leak or a sanitizer report; the input that did it is kept under
# the build directory and named in the output.
#
#   scripts/fuzz.sh [SECONDS]
#
# FUZZ_BUILD_DIR picks the build directory (default build-fuzz). The seeds
# and the new inputs found during the run go to scratch directories there,
# never into fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-5}
build=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=$(nproc)

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPERMITCTL_FUZZ=ON -DPERMITCTL_TESTS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target fuzzers

work="$build/fuzz-run"
rm -rf "$work"
mkdir -p "$work"

"$build/fuzz/write_seeds" "$work/seeds"
for src in fuzz/fuzz_*.cc; do
  if [ ! -d "$work/seeds/$(basename "$src" .cc)" ]; then
    echo "$src: fuzz/write_seeds.cc writes no seeds for this target" >&2
    exit 1
  fi
done
for kept in fuzz/corpus/*/; do
  [ -d "$kept" ] || continue
  if [ ! -d "$work/seeds/$(basename "$kept")" ]; then
    echo "$kept: inputs kept for a target that has no seeds" >&2
    exit 1
  fi
done

failed=()
for seeds in "$work"/seeds/*/; do
  target=$(basename "$seeds")
  kept=()
  if [ -d "fuzz/corpus/$target" ]; then kept=("fuzz/corpus/$target"); fi
  bin="$build/fuzz/$target"
  if [ ! -x "$bin" ]; then
    echo "$target: not built" >&2
    failed+=("$target")
    continue
  fi
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  log="$work/$target/log"
  # A hang is an input that never ends; the timeout is generous because a
  # heavy but bounded input (a configuration whose aliases expand to the
  # decoder's limit) takes many seconds under the sanitizers on a busy machine.
  if "$bin" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/$target/artifacts/" "$work/$target/corpus" "$seeds" \
      "${kept[@]+"${kept[@]}"}" >"$log" 2>&1; then
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 || true)
    echo "$target: ok, $execs runs in ${seconds}s, $cov"
  else
    echo "$target: FAILED; last lines of $log:" >&2
    tail -n 40 "$log" >&2
    ls "$work/$target/artifacts" >&2 || true
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzzing passed"
