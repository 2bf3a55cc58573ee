#!/bin/sh
# Fails when the executable $1 asks the dynamic loader for anything but the
# C library (libc, its maths library libm, and the loader itself), naming
# each library that should not be there.
set -u
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p') || exit 2
if [ -z "$needed" ]; then
  echo "no NEEDED entries read from $1" >&2
  exit 2
fi
status=0
for lib in $needed; do
  case "$lib" in
    libc.so.6 | libm.so.6 | ld-linux*.so.*) ;;
    *)
      echo "$1 needs $lib" >&2
      status=1
      ;;
  esac
done
exit $status
