#!/bin/sh
# Builds and tests the project the ways packagers and users build it, each
# in its own folder under out/matrix/ (or $VORLA_MATRIX_DIR), with warnings
# as errors, and ends with a line per build; exits 1 if any failed.
#
#   tools/build_matrix.sh                 gcc-Release clang-Release gcc-debian
#   tools/build_matrix.sh all             both compilers, every build type
#   tools/build_matrix.sh clang-MinSizeRel gcc-debian
#
# A build is COMPILER-TYPE: COMPILER gcc or clang, TYPE a CMAKE_BUILD_TYPE
# (Debug, Release, RelWithDebInfo, MinSizeRel) or debian, Debian's build:
# CMAKE_BUILD_TYPE=None with the flags of dpkg-buildflags and every
# hardening feature. The tests run are those without the labels in
# $VORLA_MATRIX_EXCLUDE (a ctest -LE expression, default the lint, DOSBox
# and black-box tests, which do not depend on how the program was compiled
# or run in CI's main build).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${VORLA_MATRIX_DIR:-"$root/out/matrix"}
exclude=${VORLA_MATRIX_EXCLUDE:-"lint|dosbox|blackbox"}
jobs=${VORLA_MATRIX_JOBS:-$(nproc)}

if [ $# -eq 0 ]; then
  set -- gcc-Release clang-Release gcc-debian
elif [ "$1" = all ]; then
  set --
  for compiler in gcc clang; do
    for type in Debug Release RelWithDebInfo MinSizeRel debian; do
      set -- "$@" "$compiler-$type"
    done
  done
fi

"$root/tools/setup.sh"
mkdir -p "$out"

# build NAME: configures, builds and tests one build; its output goes to
# NAME.log, and its result line to the summary.
build() {
  name=$1
  compiler=${name%%-*}
  type=${name#*-}
  case $compiler in
    gcc) cxx=g++ ;;
    clang) cxx=clang++ ;;
    *) echo "build_matrix: unknown compiler in $name" >&2; return 2 ;;
  esac
  dir=$out/$name
  log=$out/$name.log
  rm -rf "$dir"
  (
    export CXX=$cxx
    if [ "$type" = debian ]; then
      # As debhelper's CMake build does: CPPFLAGS go with the compiler's
      # flags, since CMake does not read them.
      eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
      export CXXFLAGS="$CXXFLAGS $CPPFLAGS"
      type=None
    fi
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
      -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
    cmake --build "$dir" -j "$jobs"
    cd "$dir"
    ctest --output-on-failure -j "$jobs" -LE "$exclude"
  ) >"$log" 2>&1
}

summary=""
status=0
for name in "$@"; do
  start=$(date +%s)
  if build "$name"; then
    result=passed
  else
    result="FAILED (see $out/$name.log)"
    status=1
  fi
  seconds=$(($(date +%s) - start))
  tests=$(grep -E '^[0-9]+% tests passed' "$out/$name.log" | tail -n 1 || true)
  line=$(printf '%-20s %-8s %4ds  %s' "$name" "${result%% *}" "$seconds" "${tests:-no test summary}")
  echo "$line"
  [ "$result" = passed ] || echo "  $result"
  summary="$summary$line
"
done
printf '\nbuild matrix:\n%s' "$summary"
exit "$status"
