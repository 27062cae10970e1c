#!/bin/sh
# Configures the release preset in build/ (or the folder given) and builds
# it: vorla, its tests and the DOS program. Further arguments go to the
# configure step.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
if [ $# -gt 0 ]; then shift; fi
"$root/tools/setup.sh"
cd "$root"
cmake --preset release -B "$build" "$@" >/dev/null
cmake --build "$build"
