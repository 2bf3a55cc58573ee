#!/usr/bin/env bash
# Builds the Debian packages from a finished build directory, checks them
# with lintian where it is installed, installs them into a throwaway root
# and tries what they installed the way a user would. The machine itself is
# never changed: the packages are installed in a private mount namespace in
# which /usr, /etc and /var are overlays whose changes go to a temporary
# directory, and /run is empty; everything is gone when the script ends.
# systemd does not run there: the maintainer scripts' calls to it go to
# stubs on PATH that record them, once as on a machine without systemd and
# once as on one where it runs (/run/systemd/system present).
#
#   scripts/check-deb.sh [BUILD_DIR]     (default: build)
#
# Run it after building: cpack first brings everything `cmake --build` builds
# up to date, which is quick in a finished build and slow in a fresh one.
#
# Needs root (for the mount namespace and dpkg) and dpkg; exits with 77
# (skipped) without them.
set -euo pipefail
script=$(realpath "$0")
cd "$(dirname "$script")/.."

skip() { echo "check-deb: skipped: $*"; exit 77; }
fail() { echo "check-deb: FAIL: $*" >&2; exit 1; }

# The second half, run by the first inside the private mount namespace.
if [ "${1-}" = --in-throwaway-root ]; then
  tmp=$2 ctl_deb=$3 d_deb=$4
  for dir in usr etc var; do
    mkdir -p "$tmp/root/$dir" "$tmp/work/$dir"
    mount -t overlay overlay \
      -o "lowerdir=/$dir,upperdir=$tmp/root/$dir,workdir=$tmp/work/$dir" "/$dir"
  done
  # Empty /run (the token cache's directory) and /etc/zel, so that the host's
  # token cache and configuration play no part.
  mount -t tmpfs tmpfs /run
  if [ -d /etc/zel ]; then mount -t tmpfs tmpfs /etc/zel; fi
else
  build=$(realpath "${1:-build}")
  [ "$(id -u)" -eq 0 ] || skip "needs root for a private mount namespace and dpkg"
  for tool in dpkg dpkg-deb cpack man bash unshare; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
  done
  [ -f "$build/CPackConfig.cmake" ] || fail "$build holds no configured build (no CPackConfig.cmake)"
  unshare --mount --propagation private true 2>/dev/null || skip "no private mount namespace here"

  tmp=$(mktemp -d /tmp/permitctl-check-deb.XXXXXX)
  trap 'rm -rf "$tmp"' EXIT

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
    ./usr/share/doc/permitctl/examples/license.conf \
    ./usr/share/doc/permitctl/copyright ./usr/share/doc/permitctl/changelog.gz; do
    grep -q " $path\$" <<<"$contents" || fail "permitctl package lacks $path"
  done
  contents=$(dpkg-deb -c "$d_deb")
  for path in ./usr/bin/permitd ./usr/share/man/man1/permitd.1.gz ./usr/lib/systemd/system/permitd.service \
    ./usr/share/doc/permitd/copyright ./usr/share/doc/permitd/changelog.gz; do
    grep -q " $path\$" <<<"$contents" || fail "permitd package lacks $path"
  done
  # permitd's maintainer scripts look after its unit; permitctl needs none.
  maintainer_scripts() {
    dpkg-deb --ctrl-tarfile "$1" | tar -t | sed -n 's|^\./||; /^\(pre\|post\)\(inst\|rm\)$/p' |
      sort | tr '\n' ' '
  }
  scripts=$(maintainer_scripts "$ctl_deb")
  [ -z "$scripts" ] || fail "$(basename "$ctl_deb") has maintainer scripts: $scripts"
  scripts=$(maintainer_scripts "$d_deb")
  [ "$scripts" = "postinst postrm prerm " ] ||
    fail "$(basename "$d_deb") has maintainer scripts '$scripts', not postinst, postrm and prerm"

  # Static-Built-Using names the source package and source version of every
  # -dev package whose archives are linked into permitctl, as dpkg knows
  # them here; a binary rebuild's +bN version is no source version.
  embedded=$(sed -n 's/^set(CPACK_PERMITCTL_EMBEDDED_PACKAGES "\(.*\)")$/\1/p' \
    "$build/CPackConfig.cmake" | tr ';' ' ')
  static_built_using=$(dpkg-deb -f "$ctl_deb" Static-Built-Using)
  if [ -n "$embedded" ]; then
    [ -n "$static_built_using" ] || fail "permitctl's control file has no Static-Built-Using"
    echo "Static-Built-Using: $static_built_using"
    for package in $embedded; do
      source=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' "$package")
      [[ ", $static_built_using," == *", $source,"* ]] ||
        fail "Static-Built-Using lacks '$source' (from $package): '$static_built_using'"
    done
    [[ $static_built_using != *+b[0-9]* ]] ||
      fail "Static-Built-Using names a binary rebuild's version: '$static_built_using'"
  else
    [ -z "$static_built_using" ] ||
      fail "Static-Built-Using without libraries linked in: '$static_built_using'"
  fi

  # Debian's own checks, where lintian is installed (scripts/install-deps.sh
  # installs it).
  if command -v lintian >/dev/null; then
    echo "== lintian"
    lintian --pedantic -I --fail-on error,warning,info "$ctl_deb" "$d_deb" >"$tmp/lintian.log" 2>&1 ||
      { cat "$tmp/lintian.log" >&2; fail "lintian reports errors, warnings or information tags"; }
    cat "$tmp/lintian.log"
  else
    echo "== lintian: not installed, left out"
  fi

  status=0
  unshare --mount --propagation private bash "$script" --in-throwaway-root "$tmp" "$ctl_deb" "$d_deb" ||
    status=$?
  exit "$status"
fi

# From here on inside the throwaway root.

# Stand-ins for the tools through which the maintainer scripts reach
# systemd: each records its arguments in $calls. Questions (was the unit
# installed or enabled before?) are answered no, as on a fresh machine.
stubs=$tmp/stubs calls=$tmp/systemd-calls
mkdir "$stubs"
for tool in deb-systemd-helper deb-systemd-invoke systemctl; do
  cat >"$stubs/$tool" <<EOF
#!/bin/sh
echo "$tool \$*" >>'$calls'
case " \$* " in
  *" debian-installed "* | *" was-enabled "* | *" is-enabled "* | *" is-active "*) exit 1 ;;
esac
exit 0
EOF
  chmod +x "$stubs/$tool"
done
# dpkg with the stubs first on PATH, its output kept for a failure; the
# calls the maintainer scripts make start anew each time.
run_dpkg() {
  : >"$calls"
  PATH="$stubs:$PATH" dpkg "$@" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log" >&2; fail "dpkg $* failed"; }
}
expect_call() {
  grep -qxF -- "$1" "$calls" || fail "$2: no '$1' among the calls to systemd: $(tr '\n' ';' <"$calls")"
}
expect_no_call() {
  ! grep -qE -- "$1" "$calls" || fail "$2: calls to systemd that match '$1': $(tr '\n' ';' <"$calls")"
}
# The state directory as systemd makes it with DynamicUser=.
make_state() {
  mkdir -p /var/lib/private/permitd
  echo state >/var/lib/private/permitd/state.db
  ln -sfn private/permitd /var/lib/permitd
}
expect_state_gone() {
  [ ! -e /var/lib/private/permitd ] && [ ! -L /var/lib/permitd ] && [ ! -e /var/lib/permitd ] ||
    fail "$1 left the state: $(ls -ld /var/lib/permitd /var/lib/private/permitd 2>&1)"
}

echo "== install (systemd not running)"
[ ! -e /run/systemd/system ] || fail "/run/systemd/system exists in the throwaway root"
run_dpkg -i "$ctl_deb" "$d_deb"
expect_call "deb-systemd-helper update-state permitd.service" "install"
expect_no_call '^(systemctl|deb-systemd-invoke) ' "install without systemd"
expect_no_call ' (enable|start|restart|try-restart|unmask)( |$)' "install"
[ "$(command -v permitctl)" = /usr/bin/permitctl ] || fail "permitctl is not /usr/bin/permitctl on PATH"
[ -x /usr/bin/permitd ] || fail "/usr/bin/permitd is missing"

echo "== permitctl -h"
# From an empty directory, so that no ./config of the source tree is read.
mkdir "$tmp/cwd"
status=0
(cd "$tmp/cwd" && exec permitctl -h) >"$tmp/help.out" 2>"$tmp/help.err" || status=$?
[ "$status" -eq 0 ] || { cat "$tmp/help.err" >&2; fail "permitctl -h exited with $status"; }
[ ! -s "$tmp/help.err" ] || { cat "$tmp/help.err" >&2; fail "permitctl -h wrote to standard error"; }
head -n 1 "$tmp/help.out" | grep -q '^ZEL Controller: .' || fail "first line is not the banner: $(head -n 1 "$tmp/help.out")"
for text in 'Command permitctl is used to check and operate License service.' \
  '  permitctl [command]' 'Available Commands:' '  license ' '  user '; do
  grep -qF -- "$text" "$tmp/help.out" || fail "permitctl -h lacks '$text'"
done
permitd --help >/dev/null || fail "permitd --help failed"

echo "== manual pages"
check_page() {
  local name=$1 page warnings rendered
  shift
  page=$(man -w "$name") || fail "man does not find the $name page"
  [ "$page" = "/usr/share/man/man1/$name.1.gz" ] || fail "man finds $page instead of the installed page"
  warnings=$(MANWIDTH=80 man -l --warnings -E UTF-8 "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about the $name page: $warnings"
  rendered=$(MANWIDTH=80 man -l -E UTF-8 "$page" 2>/dev/null)
  for text in "$@"; do
    grep -qF -- "$text" <<<"$rendered" || fail "the rendered $name page lacks '$text'"
  done
}
check_page permitctl 'permitctl license list' '--pageSize' 'EXIT STATUS' '/var/run/zelc.token' \
  'ENVIRONMENT' 'no_proxy' 'SECURITY' 'EXAMPLES' 'permitd(1)'
check_page permitd '--listen' '--state' 'SIGNALS' 'SIGHUP' 'FILES' 'EXAMPLES' 'permitd.service' \
  'LOG FORMAT' 'BACKUP AND RESTORE' 'LoadCredential=admin.pw:/etc/permitd/admin.pw'

echo "== service unit"
if command -v systemd-analyze >/dev/null; then
  # Only reads the unit and what it names; starts nothing.
  systemd-analyze verify permitd.service >"$tmp/verify.log" 2>&1 ||
    { cat "$tmp/verify.log" >&2; fail "systemd-analyze verify rejects permitd.service"; }
  [ ! -s "$tmp/verify.log" ] || { cat "$tmp/verify.log" >&2; fail "systemd-analyze verify warns about permitd.service"; }
  exposure=$(systemd-analyze security --offline=true permitd.service 2>&1 |
    sed -n 's/.*Overall exposure level for permitd.service: \([0-9.]*\).*/\1/p')
  [ -n "$exposure" ] || fail "systemd-analyze security gave no exposure level"
  echo "exposure $exposure"
  awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }' || fail "exposure $exposure is above 2.0"
  # The drop-in permitd(1) gives for making the first administrator from a
  # credential, as a reader copies it from the page, beside the unit.
  dropin=/etc/systemd/system/permitd.service.d/admin.conf
  mkdir -p "$(dirname "$dropin")"
  MANWIDTH=80 man -l -E UTF-8 /usr/share/man/man1/permitd.1.gz 2>/dev/null |
    sed -n "/cat > ${dropin//\//\\/} <<'EOF'/,/^ *EOF\$/p" | sed '1d;$d; s/^ *//' >"$dropin"
  grep -q '^LoadCredential=' "$dropin" || fail "no LoadCredential= drop-in found in permitd(1)"
  systemd-analyze verify permitd.service >"$tmp/verify.log" 2>&1 ||
    { cat "$dropin" "$tmp/verify.log" >&2; fail "systemd-analyze verify rejects the drop-in of permitd(1)"; }
  [ ! -s "$tmp/verify.log" ] ||
    { cat "$dropin" "$tmp/verify.log" >&2; fail "systemd-analyze verify warns about the drop-in of permitd(1)"; }
  rm -r "$(dirname "$dropin")"
else
  echo "systemd-analyze is not installed, left out"
fi

echo "== bash completion"
# Through bash-completion's own loader, which finds the script by the
# command's name in its directory, as an interactive shell would.
complete_bash() {
  bash --norc --noprofile -c '
    set -u
    source /usr/share/bash-completion/bash_completion
    __load_completion permitctl || { echo "no completion found" >&2; exit 1; }
    registered=$(complete -p permitctl) || exit 1
    fn=${registered#*-F }; fn=${fn%% *}
    read -ra COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
    COMP_LINE=$1; COMP_POINT=${#COMP_LINE}; COMP_TYPE=9
    "$fn" permitctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"
  ' _ "$1"
}
offered=$(complete_bash "permitctl lic") || fail "the bash completion did not load or run"
[ "$offered" = license ] || fail "'permitctl lic' completes to '$offered', not 'license'"
offered=$(complete_bash "permitctl license create --type ") || fail "the bash completion did not run"
[ "$offered" = $'trial\nofficial' ] || fail "'--type' completes to '$offered', not trial and official"

echo "== zsh and fish scripts parse"
if command -v zsh >/dev/null; then
  zsh -n /usr/share/zsh/vendor-completions/_permitctl || fail "zsh cannot parse _permitctl"
fi
if command -v fish >/dev/null; then
  fish --no-execute /usr/share/fish/vendor_completions.d/permitctl.fish ||
    fail "fish cannot parse permitctl.fish"
fi

echo "== remove and purge (systemd not running)"
make_state
run_dpkg -r permitctl permitd
[ ! -e /usr/bin/permitctl ] || fail "/usr/bin/permitctl is still there after dpkg -r"
[ ! -e /usr/bin/permitd ] || fail "/usr/bin/permitd is still there after dpkg -r"
[ -f /var/lib/permitd/state.db ] || fail "dpkg -r removed the state, which only purge may"
expect_no_call '^(systemctl|deb-systemd-invoke) ' "remove without systemd"
run_dpkg -P permitd
expect_state_gone "purge"
expect_call "deb-systemd-helper purge permitd.service" "purge"

echo "== install, upgrade, remove and purge (systemd running)"
# What the scripts test to know that systemd runs; /run is this root's own.
mkdir -p /run/systemd/system
run_dpkg -i "$d_deb"
expect_call "systemctl --system daemon-reload" "install"
expect_no_call '^deb-systemd-invoke ' "install"
expect_no_call ' (enable|start|restart|try-restart)( |$)' "install"
# The same version again is an upgrade to dpkg: prerm upgrade, then
# postinst configure with the version before.
run_dpkg -i "$d_deb"
expect_call "systemctl --system daemon-reload" "upgrade"
expect_call "deb-systemd-invoke try-restart permitd.service" "upgrade"
expect_no_call ' (stop|start|restart|enable)( |$)' "upgrade"
make_state
run_dpkg -P permitd
expect_call "deb-systemd-invoke stop permitd.service" "remove"
expect_call "systemctl --system daemon-reload" "remove"
expect_call "deb-systemd-helper purge permitd.service" "purge"
expect_state_gone "purge"
echo "check-deb: OK"
