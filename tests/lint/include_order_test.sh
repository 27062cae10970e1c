#!/bin/sh
# The include order check on small source trees: a tree whose includes all
# go downwards passes, and one include against the order fails, named by its
# file and line.
#
# Usage: include_order_test.sh [include_order.sh]
set -eu

lint=${1:-$(dirname "$0")/include_order.sh}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/include-order.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=0

# A tree with every layer and one downward include in each ladder.
make_tree() {
  rm -rf "$scratch/src"
  for folder in runtime textfile console frame pass platform/pc/launcher platform/pc/bindings \
    platform/pc/machine platform/pc/display platform/pc/instruments platform/pc/kernel \
    platform/pc/drives/image platform/pc/drives/fat platform/pc/drives/dos platform/pc/host; do
    mkdir -p "$scratch/src/$folder"
  done
  printf '#pragma once\n' >"$scratch/src/platform/dos_types.h"
  printf '#include "platform/dos_types.h"\n' >"$scratch/src/platform/program.h"
  printf '#include "runtime/strings.h"\n#include "platform/program.h"\n' >"$scratch/src/pass/pass.cpp"
  printf '#include "platform/pc/drives/drive.h"\n#include "image_file.h"\n' \
    >"$scratch/src/platform/pc/drives/image/image_drive.h"
  printf '#include "platform/pc/drives/fat/volume.h"\n#include <platform/pc/host/fd.h>\n' \
    >"$scratch/src/platform/pc/drives/drive.h"
  printf '#include "platform/pc/drives/directory_drive.h"\n#include "platform/pc/drives/image/image_drive.h"\n' \
    >"$scratch/src/platform/pc/drives/drive_mapping.cpp"
  printf '#include "platform/pc/machine/machine.h"\n' >"$scratch/src/platform/pc/launcher/main.cpp"
}

# expect_failure FILE INCLUDE MESSAGE: FILE with INCLUDE on its second line
# fails the check with MESSAGE alone.
expect_failure() {
  make_tree
  printf '#pragma once\n#include %s\n' "$2" >"$scratch/src/$1"
  if output=$(sh "$lint" "$scratch/src" 2>/dev/null); then
    echo "FAIL: $1 including $2 passed"
    failed=1
  elif [ "$output" != "$3" ]; then
    printf 'FAIL: %s including %s\n  expected: %s\n  printed:  %s\n' "$1" "$2" "$3" "$output"
    failed=1
  fi
}

make_tree
if ! output=$(sh "$lint" "$scratch/src"); then
  printf 'FAIL: a tree of downward includes failed:\n%s\n' "$output"
  failed=1
fi

expect_failure platform/pc/display/display.h '"platform/pc/machine/machine_config.h"' \
  'src/platform/pc/display/display.h:2: display may not include platform/pc/machine/machine_config.h'
expect_failure platform/pc/drives/drive.h '"platform/pc/kernel/dos_names.h"' \
  'src/platform/pc/drives/drive.h:2: drives/drive.h may not include platform/pc/kernel/dos_names.h'
expect_failure platform/pc/launcher/options.cpp '"platform/pc/bindings/dos_call_entry.h"' \
  'src/platform/pc/launcher/options.cpp:2: launcher may not include platform/pc/bindings/dos_call_entry.h'
expect_failure platform/pc/drives/image/image_open.cpp '"platform/pc/drives/directory_file.h"' \
  'src/platform/pc/drives/image/image_open.cpp:2: drives/image may not include platform/pc/drives/directory_file.h'
expect_failure platform/pc/drives/directory_file.cpp '"platform/pc/drives/drive_mapping.h"' \
  'src/platform/pc/drives/directory_file.cpp:2: drives/directory_* may not include platform/pc/drives/drive_mapping.h'
expect_failure platform/pc/drives/dos/dos_name.h '<platform/pc/drives/fat/layout.h>' \
  'src/platform/pc/drives/dos/dos_name.h:2: drives/dos may not include platform/pc/drives/fat/layout.h'
expect_failure platform/pc/host/fd.cpp '"../kernel/process.h"' \
  'src/platform/pc/host/fd.cpp:2: host may not include ../kernel/process.h'
expect_failure pass/pass.h '"platform/pc/host/fd.h"' \
  'src/pass/pass.h:2: pass may not include platform/pc/host/fd.h'
expect_failure frame/frame.h '"platform/dos/dos_calls.h"' \
  'src/frame/frame.h:2: frame may not include platform/dos/dos_calls.h'
expect_failure platform/dos_file.h '"platform/pc/kernel/dos_files.h"' \
  'src/platform/dos_file.h:2: platform may not include platform/pc/kernel/dos_files.h'
expect_failure platform/pc/bindings/top_level.cpp '"pass/pass.h"' \
  'src/platform/pc/bindings/top_level.cpp:2: bindings may not include pass/pass.h'

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "include order test: the check passes a downward tree and names each include against the order"
