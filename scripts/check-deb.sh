#!/usr/bin/env bash
# Builds the Debian packages from a finished build directory, installs them on
# this machine, tries what they installed the way a user would, and removes
# them again, whatever happened.
#
#   scripts/check-deb.sh [BUILD_DIR]     (default: build)
#
# Run it after building: cpack first brings everything `cmake --build` builds
# up to date, which is quick in a finished build and slow in a fresh one.
#
# Needs root and dpkg; exits with 77 (skipped) without them, or when a
# permitctl or permitd package is installed already, so that a package someone
# installed on purpose is never replaced or removed here.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build}")
skip() { echo "check-deb: skipped: $*"; exit 77; }
fail() { echo "check-deb: FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "needs root to install packages"
for tool in dpkg dpkg-deb cpack man bash; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -f "$build/CPackConfig.cmake" ] || fail "$build holds no configured build (no CPackConfig.cmake)"

# One check at a time on this machine, whichever build directory it runs from.
exec 9>/run/lock/permitctl-check-deb.lock
flock -w 120 9 || fail "another check-deb is still running"

installed() { dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null | grep -qx installed; }
for pkg in permitctl permitd; do
  if installed "$pkg"; then skip "package $pkg is installed already; leaving it alone"; fi
done

tmp=$(mktemp -d /tmp/permitctl-check-deb.XXXXXX)
cleanup() {
  local status=$?
  dpkg -r permitctl permitd >/dev/null 2>&1 || true
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT
# A timeout or Ctrl-C still removes the packages.
trap 'exit 143' TERM INT

echo "== packages"
cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
shopt -s nullglob
ctl_debs=("$tmp"/out/permitctl_*.deb)
d_debs=("$tmp"/out/permitd_*.deb)
[ ${#ctl_debs[@]} -eq 1 ] || fail "expected one permitctl_*.deb, found: $(ls "$tmp/out")"
[ ${#d_debs[@]} -eq 1 ] || fail "expected one permitd_*.deb, found: $(ls "$tmp/out")"
ctl_deb=${ctl_debs[0]}
d_deb=${d_debs[0]}
echo "built $(basename "$ctl_deb") $(basename "$d_deb")"

# dpkg-shlibdeps filled in the shared libraries the binaries need.
for deb in "$ctl_deb" "$d_deb"; do
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $depends == *libc6* ]] || fail "$(basename "$deb"): Depends lacks libc6: '$depends'"
done

contents=$(dpkg-deb -c "$ctl_deb")
for path in ./usr/bin/permitctl ./usr/share/man/man1/permitctl.1.gz \
  ./usr/share/bash-completion/completions/permitctl \
  ./usr/share/zsh/vendor-completions/_permitctl \
  ./usr/share/fish/vendor_completions.d/permitctl.fish \
  ./usr/share/doc/permitctl/examples/license.conf; do
  grep -q " $path\$" <<<"$contents" || fail "permitctl package lacks $path"
done
grep -q ' ./usr/bin/permitd$' <<<"$(dpkg-deb -c "$d_deb")" || fail "permitd package lacks /usr/bin/permitd"

echo "== install"
dpkg -i "$ctl_deb" "$d_deb" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log" >&2; fail "dpkg -i failed"; }
[ "$(command -v permitctl)" = /usr/bin/permitctl ] || fail "permitctl is not /usr/bin/permitctl on PATH"
[ -x /usr/bin/permitd ] || fail "/usr/bin/permitd is missing"

echo "== permitctl -h"
# From an empty directory, so that no ./config of the source tree is read,
# and, where a private mount namespace can be had, with empty /run and
# /etc/zel, so that the host's token cache and configuration play no part.
mkdir "$tmp/cwd"
run_isolated() {
  if unshare --mount --propagation private true 2>/dev/null; then
    unshare --mount --propagation private sh -c '
      mount -t tmpfs tmpfs /run || exit 99
      if [ -d /etc/zel ]; then mount -t tmpfs tmpfs /etc/zel || exit 99; fi
      cd "$0" && exec "$@"' "$tmp/cwd" "$@"
  else
    (cd "$tmp/cwd" && exec "$@")
  fi
}
status=0
run_isolated permitctl -h >"$tmp/help.out" 2>"$tmp/help.err" || status=$?
[ "$status" -eq 0 ] || { cat "$tmp/help.err" >&2; fail "permitctl -h exited with $status"; }
[ ! -s "$tmp/help.err" ] || { cat "$tmp/help.err" >&2; fail "permitctl -h wrote to standard error"; }
head -n 1 "$tmp/help.out" | grep -q '^ZEL Controller: .' || fail "first line is not the banner: $(head -n 1 "$tmp/help.out")"
for text in 'Command permitctl is used to check and operate License service.' \
  '  permitctl [command]' 'Available Commands:' '  license ' '  user '; do
  grep -qF -- "$text" "$tmp/help.out" || fail "permitctl -h lacks '$text'"
done
permitd --help >/dev/null || fail "permitd --help failed"

echo "== manual page"
page=$(man -w permitctl) || fail "man does not find the permitctl page"
[ "$page" = /usr/share/man/man1/permitctl.1.gz ] || fail "man finds $page instead of the installed page"
warnings=$(MANWIDTH=80 man -l --warnings -E UTF-8 "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man warns about the page: $warnings"
rendered=$(MANWIDTH=80 man -l -E UTF-8 "$page" 2>/dev/null)
for text in 'permitctl license list' '--pageSize' 'EXIT STATUS' '/var/run/zelc.token'; do
  grep -qF -- "$text" <<<"$rendered" || fail "the rendered page lacks '$text'"
done

echo "== bash completion"
# Through bash-completion's own loader, which finds the script by the
# command's name in its directory, as an interactive shell would.
offered=$(bash --norc --noprofile -c '
  set -u
  source /usr/share/bash-completion/bash_completion
  __load_completion permitctl || { echo "no completion found" >&2; exit 1; }
  registered=$(complete -p permitctl) || exit 1
  fn=${registered#*-F }; fn=${fn%% *}
  COMP_WORDS=(permitctl lic); COMP_CWORD=1
  COMP_LINE="permitctl lic"; COMP_POINT=${#COMP_LINE}; COMP_TYPE=9
  "$fn" permitctl lic permitctl
  printf "%s\n" "${COMPREPLY[@]}"
') || fail "the bash completion did not load or run"
[ "$offered" = license ] || fail "'permitctl lic' completes to '$offered', not 'license'"

echo "== zsh and fish scripts parse"
if command -v zsh >/dev/null; then
  zsh -n /usr/share/zsh/vendor-completions/_permitctl || fail "zsh cannot parse _permitctl"
fi
if command -v fish >/dev/null; then
  fish --no-execute /usr/share/fish/vendor_completions.d/permitctl.fish ||
    fail "fish cannot parse permitctl.fish"
fi

echo "== remove"
dpkg -r permitctl permitd >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log" >&2; fail "dpkg -r failed"; }
[ ! -e /usr/bin/permitctl ] || fail "/usr/bin/permitctl is still there after dpkg -r"
echo "check-deb: OK"
