#!/bin/sh
# Installs the Debian packages the build and the tests need, when any is
# missing. Needs root (or sudo) only when something has to be installed.
set -eu

packages="cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev clang llvm \
libclang-rt-14-dev clang-format clang-tidy valgrind dosbox tmux python3 file dpkg-dev man-db libncurses-dev"

missing=""
for package in $packages; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $package"
  fi
done
[ -z "$missing" ] && exit 0

echo "setup: installing$missing" >&2
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  echo "setup: missing packages:$missing (install them as root)" >&2
  exit 1
fi
$sudo apt-get update -qq >/dev/null
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing >/dev/null
