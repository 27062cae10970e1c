#!/bin/sh
# Builds vorla alone and runs it on a scratch copy of the bundled sample
# drive, so the screen and the replaced route file can be seen without
# preparing anything; then says what the run did and removes the copy.
# Installs only the packages that building vorla in build/ needs (Google
# Test too: the release preset configures the tests, which tools/test.sh
# builds in the same folder). CMAKE_BUILD_PARALLEL_LEVEL sets the build's
# jobs, as for any cmake --build.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
"$root/tools/setup.sh" cmake ninja-build g++ pkgconf libncurses-dev libgtest-dev libgmock-dev

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:+, $CMAKE_BUILD_PARALLEL_LEVEL jobs}
echo "demo: building vorla (the release preset, the vorla target only$jobs) in $build" >&2
cd "$root"
cmake --preset release -B "$build" >/dev/null
if [ -t 1 ]; then
  cmake --build "$build" --target vorla
else
  # Off a terminal the build's lines are kept, and shown only if it fails.
  log=$(mktemp "${TMPDIR:-/tmp}/vorla-demo-build-XXXXXX")
  if ! cmake --build "$build" --target vorla >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorla-demo-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir "$scratch/drive"
cp -R "$root/examples/drive-c/." "$scratch/drive/"
route="$scratch/drive/zul/system/hroute.sys"
before=$(wc -l <"$route")
echo "demo: running vorla on a copy of examples/drive-c ($before lines in its route file)" >&2
status=0
if [ -t 1 ]; then
  # The count is read back from the screen the program left.
  "$build/src/vorla" --drive "C=$scratch/drive" --screen-dump "$scratch/screen" || status=$?
  shown=$(cat "$scratch/screen" 2>/dev/null || true)
else
  # With standard output redirected, the screen's text comes there instead.
  "$build/src/vorla" --drive "C=$scratch/drive" >"$scratch/screen" || status=$?
  shown=$(cat "$scratch/screen")
fi
if [ "$status" -ne 0 ]; then
  echo "vorla stopped with error $status (its line on standard error says more)"
  exit "$status"
fi
after=$(wc -l <"$route")
dropped=$(printf '%s\n' "$shown" | grep -o 'DUPES: *[0-9]*' | tail -n 1 | tr -dc '0-9')
echo "${dropped:-?} repeated lines dropped; the route file was replaced: $before lines before, $after after"
