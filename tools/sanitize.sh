#!/bin/sh
# Builds the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer (the debug preset, in out/debug/) and runs it.
# The preset's test filter leaves out the checks that run no code of this
# build (lint, DOSBox, package, benchmarks); the fuzz targets carry their own
# sanitizers. Any report ends the test process with an error; leaks are
# reported too.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
cd "$root"
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug -j "$(nproc)"
