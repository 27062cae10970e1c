#!/bin/sh
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer), or runs one of them for a short while on a
# scratch copy of its seed corpus. Exit 77 (skipped) when clang or its
# fuzzer runtime is missing.
#   fuzz_run.sh build SOURCE BUILD
#   fuzz_run.sh run SOURCE BUILD TARGET SECONDS
set -eu
action=$1
source=$2
build=$3
clang=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$clang" ]; then
  echo "clang++ not installed: fuzz targets skipped"
  exit 77
fi
case $action in
  build)
    if ! cmake -S "$source/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$clang" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$build.configure.log" 2>&1; then
      if grep -q "fuzzer" "$build.configure.log"; then
        echo "libFuzzer runtime missing: fuzz targets skipped"; exit 77
      fi
      cat "$build.configure.log"; exit 1
    fi
    cmake --build "$build"
    ;;
  run)
    target=$4
    seconds=$5
    binary="$build/fuzz_$target"
    [ -x "$binary" ] || { echo "fuzz_$target not built: skipped"; exit 77; }
    corpus=$(mktemp -d)
    trap 'rm -rf "$corpus"' EXIT
    cp "$source/fuzz/corpus/$target/"* "$corpus/"
    # Crashes are kept in the build folder for a look afterwards.
    status=0
    "$binary" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$build/$target-" "$corpus" >"$corpus.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then cat "$corpus.log"; else tail -n 12 "$corpus.log"; fi
    rm -f "$corpus.log"
    exit "$status"
    ;;
esac
