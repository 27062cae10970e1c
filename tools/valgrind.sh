#!/bin/sh
# Runs the host program under valgrind's memcheck on scratch copies of the
# sample drive: a normal run that replaces the route file, and a run whose
# route file is missing. Any memcheck error fails (exit 99).
#   valgrind.sh [BUILD]   (default build/)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
vorla="$build/src/vorla"
command -v valgrind >/dev/null 2>&1 || { echo "valgrind not installed: skipped"; exit 77; }
[ -x "$vorla" ] || { echo "no $vorla: build first"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
memcheck() {
  valgrind --quiet --tool=memcheck --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect --track-origins=yes "$vorla" "$@"
}

cp -r "$root/examples/drive-c" "$scratch/c"
status=0
memcheck --drive "C=$scratch/c" >"$scratch/out" 2>"$scratch/err" || status=$?
if [ "$status" -ne 0 ] || [ -e "$scratch/c/zul/system/hroute.new" ]; then
  echo "valgrind: the sample drive run failed ($status)"; cat "$scratch/err"; exit 1
fi
cmp -s "$scratch/c/zul/system/hroute.sys" "$root/examples/drive-c/zul/system/hroute.sys" &&
  { echo "valgrind: the route file was not replaced"; exit 1; }

mkdir -p "$scratch/empty/zul/system"
status=0
memcheck --drive "C=$scratch/empty" >"$scratch/out" 2>"$scratch/err" || status=$?
if [ "$status" -ne 53 ]; then
  echo "valgrind: the missing route file run ended with $status, not 53"; cat "$scratch/err"; exit 1
fi
echo "valgrind: no memcheck error on the sample drive or with the route file missing"
