#!/bin/sh
# Builds everything and runs every test, the Debian package's included,
# then the whole suite again built with the sanitizers (tools/sanitize.sh,
# in out/debug/).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh"
cd "$root/build"
status=0
VORLA_PACKAGE_TEST=1 ctest --output-on-failure -j "$(nproc)" || status=1
"$root/tools/sanitize.sh" || status=1
exit "$status"
