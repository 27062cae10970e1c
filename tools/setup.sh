#!/bin/sh
# Installs the Debian packages the build and the tests need, when any is
# missing: the Build-Depends of debian/control, the one list of them (add a
# package there), installed as `apt-get build-dep` installs them. Needs root
# (or sudo) only when something has to be installed.
#   tools/setup.sh [PACKAGE...]   with packages named, only those, installed
#                                 with apt-get install (tools/demo.sh)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -gt 0 ]; then
  packages="$*"
else
  # Build-Depends, one package a line: the first of alternatives, without
  # version, architecture or build profile; debhelper-compat is debhelper's.
  # g++ and dpkg-dev come with build-essential, which build-dep also
  # installs.
  packages="$(
    awk '/^Build-Depends(-Arch|-Indep)?:/ { on = 1; sub(/^[^:]*:/, ""); print; next }
         on && /^[ \t]/ { print; next }
         { on = 0 }' "$root/debian/control" |
      tr ',' '\n' | sed -e 's/|.*//' -e 's/[[(<].*//' -e 's/[[:space:]]//g' \
        -e 's/^debhelper-compat$/debhelper/' | grep -v '^$'
  ) g++ dpkg-dev"
fi

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0

if [ $# -gt 0 ]; then
  echo "setup: installing$missing" >&2
else
  echo "setup: installing the build dependencies of debian/control (missing:$missing)" >&2
fi
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  echo "setup: missing packages:$missing (as root: apt-get build-dep $root)" >&2
  exit 1
fi
$sudo apt-get update -qq >/dev/null
if [ $# -gt 0 ]; then
  # shellcheck disable=SC2086 # one word per package
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
else
  DEBIAN_FRONTEND=noninteractive $sudo apt-get build-dep -y -qq "$root" >/dev/null
fi
