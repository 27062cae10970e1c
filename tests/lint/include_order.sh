#!/bin/sh
# The layers of the program's own code include only downwards:
#
#   runtime  <-  textfile, console  <-  frame  <-  pass
#
# A file may include headers of its own layer, of the layers below it, and
# the platform interface (platform/*.h, not the backends under it).
# textfile and console stand side by side: neither includes the other.
# Prints "file:line: <layer> may not include <header>" for each include
# against that order and fails if there is one.
#
# Usage: include_order.sh [SOURCE_ROOT]   (default: the repository's src/)
set -eu

src=${1:-$(cd "$(dirname "$0")/../../src" && pwd)}
cd "$src"
for layer in runtime textfile console frame pass; do
  if [ ! -d "$layer" ]; then
    echo "include order: no folder $src/$layer" >&2
    exit 2
  fi
done

files=$(find runtime textfile console frame pass -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
# shellcheck disable=SC2086
awk '
  BEGIN {
    rank["runtime"] = 0; rank["textfile"] = 1; rank["console"] = 1
    rank["frame"] = 2; rank["pass"] = 3
  }
  FNR == 1 {
    layer = FILENAME
    sub(/\/.*$/, "", layer)
  }
  /^[ \t]*#[ \t]*include[ \t]*"/ {
    header = $0
    sub(/^[^"]*"/, "", header)
    sub(/".*$/, "", header)
    top = header
    sub(/\/.*$/, "", top)
    if (header ~ /^platform\/[^\/]+\.h$/) next
    if (top == layer) next
    if ((top in rank) && rank[top] < rank[layer]) next
    printf "src/%s:%d: %s may not include %s\n", FILENAME, FNR, layer, header
    bad = 1
  }
  END {
    if (bad) {
      print "include order: upward or sideways includes found" > "/dev/stderr"
      exit 1
    }
    print "include order: every include of the core goes downwards"
  }
' $files
