#!/bin/sh
# Builds vorla and runs it on a scratch copy of the bundled sample drive, so
# the screen and the replaced route file can be seen without preparing
# anything.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh" >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorla-demo-XXXXXX")
cp -R "$root/examples/drive-c/." "$scratch/"
route="$scratch/zul/system/hroute.sys"
before=$(wc -l <"$route")
status=0
"$root/build/src/vorla" --drive "C=$scratch" || status=$?
after=$(wc -l <"$route")
echo "vorla exited with $status; $route: $before lines before, $after after."
exit "$status"
