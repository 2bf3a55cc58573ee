#!/usr/bin/env bash
# Installs what the project needs, builds it and runs every test: once in a
# normal build and once under AddressSanitizer and UndefinedBehaviorSanitizer;
# checks the sources' format and clang-tidy (scripts/check-style.sh), and
# gives the fuzzers a short run. A failed build stops it at once; a failed
# test, fuzzer or style check fails it once every stage has run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

# The tests need line tables only (a report's file and line); full debug
# information is for the builds people debug in, and costs the compiler a
# fifth of its time here.
configure() {  # build-dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DPERMITCTL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
run_tests() {  # build-dir, extra ctest args...
  local dir=$1; shift
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 "$@"
}

echo "== build and test"
configure build
run_tests build

# The format and clang-tidy check reads the plain build's compile commands
# and generated headers. It is long, and the stages after it leave part of
# the machine idle (the last links of a build, tests waiting on their
# processes, single-threaded fuzzers): it runs beside them at a lower
# priority, and its report is shown when all are done. The plain build's
# tests, whose timing is checked, ran alone.
style_log=$(mktemp)
trap 'rm -f "$style_log"' EXIT
nice -n 10 bash scripts/check-style.sh build >"$style_log" 2>&1 &
style_pid=$!

echo "== build under AddressSanitizer and UndefinedBehaviorSanitizer"
configure build-asan -DPERMITCTL_SANITIZE=ON

status=0
echo "== test under AddressSanitizer and UndefinedBehaviorSanitizer"
# The packages are checked once, from the plain build.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_tests build-asan -LE deb || status=1

echo "== fuzz smoke run"
bash scripts/fuzz.sh 5 || status=1

style_status=0
wait "$style_pid" || style_status=$?
echo "== format and clang-tidy"
cat "$style_log"
[ "$style_status" -eq 0 ] || status=1
exit $status
