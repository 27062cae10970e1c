#!/bin/sh
# Compiles every source of the program's own code as the DOS target compiles
# it and fails when an object needs anything but the few routines the DOS
# backend provides: no operator new, no C++ library, no __cxa_*, no C library
# or OS function.
#
# Usage: check_freestanding.sh SOURCE...
# The build passes the core's sources as the DOS image takes them (the
# lists in cmake/CoreSources.cmake). Exits 77 (skipped, to CTest) where g++
# is missing or cannot compile for 16-bit real mode.
set -eu

if [ "$#" -eq 0 ]; then
  echo "usage: $0 SOURCE..." >&2
  exit 2
fi

root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v g++ >/dev/null 2>&1 || { echo "g++ not installed: skipped"; exit 77; }
if ! echo 'int f() { return 0; }' | g++ -x c++ -m16 -march=i386 -ffreestanding -c - \
  -o "$work/probe.o" >/dev/null 2>&1; then
  echo "g++ cannot compile for 16-bit real mode here: skipped"
  exit 77
fi

allowed='^(memcpy|memset|memmove|memcmp|memchr)$'
# The program's own code calls into the platform layer and into itself.
own='^_ZN(8platform|5vorla)'

status=0
count=0
for source in "$@"; do
  object="$work/$(basename "$source").o"
  g++ -std=c++20 -m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti \
    -fno-threadsafe-statics -fno-pic -fno-asynchronous-unwind-tables \
    -Wall -Wextra -Werror -isystem "$root/tools/freestanding/include" -I "$root/src" \
    -c "$source" -o "$object"
  count=$((count + 1))
  for symbol in $(nm -u "$object" | awk '{print $NF}'); do
    if echo "$symbol" | grep -Eq "$allowed"; then continue; fi
    if echo "$symbol" | grep -Eq "$own"; then continue; fi
    echo "$(basename "$source"): needs $symbol ($(echo "$symbol" | c++filt))" >&2
    status=1
  done
done

# Own symbols must be defined by the program or the platform: link-level
# checks of those come with the DOS build itself.
if [ "$status" -ne 0 ]; then
  echo "freestanding check failed" >&2
  exit 1
fi
echo "freestanding check: $count sources clean"
