#!/usr/bin/env bash
# Builds permitctl, the stand-in service, the bench service and the floor
# client, then measures `permitctl license list` against the floor for a
# 10-row page and for the largest page that fits in one reply, both with the
# stand-in service's full rows and with the bench service's short ones, `user
# list regular` at its largest page, and `permitctl -h` against /bin/true.
#
# Every run happens in a private mount namespace whose /var/run (and
# /etc/zel) are directories of the benchmark's own, so the host's token cache
# is never read or written.
#
#   BUILD_DIR  build directory (default build-bench)
#   ROUNDS     interleaved rounds per case (default 30)
#   SHORT_PAIRS  permitctl -h / /bin/true pairs in each round (default 10)
#   PRELOAD    licenses (and bench users) the services start with (default 60000)
#   BASELINE   another permitctl binary (an earlier build) measured in the
#              same rounds, for before-and-after figures
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build-bench}
case $build in /*) ;; *) build=$PWD/$build ;; esac
rounds=${ROUNDS:-30}
short_pairs=${SHORT_PAIRS:-10}
preload=${PRELOAD:-60000}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPERMITCTL_BENCH=ON >/dev/null
cmake --build "$build" --target permitctl permitd permitctl_floor spawn_timer bench_service -j "$(nproc)"

work=$(mktemp -d /tmp/permitctl-bench.XXXXXX)
trap '[ -n "${KEEP_WORK:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work/run" "$work/etc"

ns=(unshare --mount --propagation private)
[ "$(id -u)" -eq 0 ] || ns=(unshare --map-root-user --mount --propagation private)

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(date -u +%Y-%m-%d)"
"${ns[@]}" bash -c '
  set -e
  mount --bind "$1/run" /var/run
  if [ -d /etc/zel ]; then mount --bind "$1/etc" /etc/zel; fi
  shift
  exec python3 "$@"
' _ "$work" bench/measure.py \
  --permitctl "$build/src/permitctl" \
  --floor "$build/bench/permitctl_floor" \
  --permitd "$build/src/permitd/permitd" \
  --bench-service "$build/bench/bench_service" \
  --timer "$build/bench/spawn_timer" \
  --work "$work" --rounds "$rounds" --short-pairs "$short_pairs" --preload "$preload" \
  ${BASELINE:+--baseline "$BASELINE"}
