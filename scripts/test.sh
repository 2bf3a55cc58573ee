#!/usr/bin/env bash
# Installs what the project needs, builds it and runs every test: once in a
# normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer;
# checks the sources' format and clang-tidy (scripts/check-style.sh), and
# gives the fuzzers a short run. Fails on the first stage that fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

run_suite() {  # build-dir, extra ctest args, extra cmake args...
  local dir=$1 ctest_args=$2; shift 2
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPERMITCTL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  # shellcheck disable=SC2086 # the extra arguments are words
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 $ctest_args
}

echo "== build and test"
run_suite build ""

# On the plain build's compile commands and generated headers, while
# nothing else runs.
echo "== format and clang-tidy"
bash scripts/check-style.sh build


# The packages are checked once, from the plain build.
echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan "-LE deb" -DPERMITCTL_SANITIZE=ON

echo "== fuzz smoke run"
bash scripts/fuzz.sh 5
