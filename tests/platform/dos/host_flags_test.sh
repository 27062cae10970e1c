#!/bin/sh
# Configures this tree afresh with a packager's hardening flags in CXXFLAGS,
# CPPFLAGS and LDFLAGS (stack protector, fortified C library, control-flow
# protection, relro), builds the DOS program there and compares it with the
# one built without them: the DOS build takes none of the host's flags, so
# the two must be the same bytes.
#
#   host_flags_test.sh SOURCE_DIR WORK_DIR CXX_COMPILER VORLA.EXE
set -eu
source_dir=$1
work=$2
compiler=$3
reference=$4

rm -rf "$work"
CXXFLAGS="-fcf-protection -fstack-protector-strong -D_FORTIFY_SOURCE=2 -O2" \
CPPFLAGS="-D_FORTIFY_SOURCE=2" \
LDFLAGS="-Wl,-z,relro -Wl,-z,now" \
  cmake -S "$source_dir" -B "$work" -G Ninja -DCMAKE_CXX_COMPILER="$compiler" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLA_BUILD_TESTS=OFF -DVORLA_DOS_BACKEND=ON >"$work.log" 2>&1 ||
  { cat "$work.log"; exit 1; }
cmake --build "$work" --target vorla_exe >>"$work.log" 2>&1 || { cat "$work.log"; exit 1; }
built="$work/src/platform/dos/VORLA.EXE"
if ! cmp "$built" "$reference"; then
  echo "VORLA.EXE built with the host's hardening flags differs from $reference" >&2
  exit 1
fi
echo "VORLA.EXE is the same with the host's hardening flags ($(wc -c <"$built") bytes)"
rm -rf "$work" "$work.log"
