#!/usr/bin/env bash
# Checks that the C++ sources keep the project's format (.clang-format) and
# draw no clang-tidy warning under src/ (the checks .clang-tidy configures,
# headers included; generated code is left out). Fails on any deviation.
#
#   scripts/check-style.sh [build-dir] [--since REV]
#
# build-dir (default: build) is a configured and built tree: clang-tidy
# reads its compile_commands.json and the headers generated there.
# --since REV checks with clang-tidy only the sources changed since REV
# (and those including a header changed since), for a quick look by hand;
# the test command checks them all.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
since=""
while [ $# -gt 0 ]; do
  case "$1" in
    --since) since=$2; shift 2 ;;
    *) build=$1; shift ;;
  esac
done
jobs=${CHECK_STYLE_JOBS:-$(nproc)}

status=0

echo "== format (.clang-format)"
# Every C++ file the repository holds, tests, fuzzers and benchmarks too.
if ! git ls-files -z '*.cc' '*.h' | xargs -0 clang-format --dry-run --Werror; then
  echo "check-style: files deviate from .clang-format; run clang-format -i on them" >&2
  status=1
fi

echo "== clang-tidy (.clang-tidy)"
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check-style: $build/compile_commands.json missing: configure and build $build first" >&2
  exit 2
fi
# The program's sources and the unit tests beside them, as compiled in the
# build; code generated into the build tree is not under src/.
mapfile -t files < <(python3 - "$build/compile_commands.json" "$PWD/src/" <<'PY'
import json, os, sys
root = sys.argv[2]
seen = set()
for entry in json.load(open(sys.argv[1])):
    f = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    if f.startswith(root) and f not in seen:
        seen.add(f)
        print(f)
PY
)
if [ -n "$since" ]; then
  # A changed header brings in every source that includes it.
  mapfile -t changed < <(git diff --name-only "$since" -- 'src/*.cc' 'src/*.h')
  selected=()
  for f in "${files[@]}"; do
    rel=${f#"$PWD"/}
    for c in "${changed[@]}"; do
      if [ "$rel" = "$c" ] || { [[ $c == *.h ]] && grep -qF "\"${c#src/}\"" "$f"; }; then
        selected+=("$f")
        break
      fi
    done
  done
  files=("${selected[@]+"${selected[@]}"}")
fi
echo "${#files[@]} files, $jobs at a time"
if [ ${#files[@]} -gt 0 ]; then
  # --warnings-as-errors makes each warning fail its file; every file is
  # checked all the same, so that one run reports them all.
  if ! printf '%s\0' "${files[@]}" |
    xargs -0 -n 1 -P "$jobs" clang-tidy -p "$build" --quiet --warnings-as-errors='*' \
      2> >(grep -v '^[0-9]* warnings\? generated\.$' >&2); then
    echo "check-style: clang-tidy reports warnings (above)" >&2
    status=1
  fi
fi
exit $status
