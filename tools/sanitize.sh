#!/bin/sh
# Builds the whole test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan/ (or the folder given) and runs
# it. Left out: the checks that run no code of this build (format, tidy,
# package, freestanding compile, DOSBox, benchmarks); the fuzz targets carry
# their own sanitizers.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build-asan"}
"$root/tools/setup.sh"
# g++ warns of uninitialised members inside <regex> only when it
# instruments the code: a false alarm that -Werror would make fatal.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLA_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS=-Wno-maybe-uninitialized >/dev/null
cmake --build "$build"
cd "$build"
# Any report ends the test process with an error; leaks are reported too.
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  ctest --output-on-failure -j "$(nproc)" \
  -E '^(clang_format|clang_tidy|debian_package|freestanding_core|bench_.*|dosbox.*)$'
