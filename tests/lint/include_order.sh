#!/bin/sh
# Every include goes downwards, in two ladders that share the platform
# interface (platform/*.h) at the bottom.
#
# The program's own code:
#
#   runtime  <-  textfile, console  <-  frame  <-  pass
#
# The emulated PC (platform/pc/), top to bottom:
#
#   launcher, bindings
#   machine
#   display, instruments
#   kernel
#   drives/drive_mapping.* (which opens a drive of either kind)
#   drives/directory_* (the directory drive), drives/image
#   drives/drive.h (the drive interface both implement)
#   drives/fat
#   drives/dos
#   host
#
# A file may include headers of its own layer, of the layers below it in its
# own ladder, and the platform interface, which itself includes only its own
# headers. Other files directly in drives/ count as the directory drive's. Layers on one line stand side by side: neither includes the
# other. Nothing includes a header outside these layers, so the program's
# own code never reaches platform/pc/ or platform/dos/, nor the emulated PC
# the program's own code. A header is named from the source root, in quotes
# or in angle brackets.
#
# Prints "file:line: <layer> may not include <header>" for each include
# against that order and fails if there is one.
#
# Usage: include_order.sh [SOURCE_ROOT]   (default: the repository's src/)
set -eu

src=${1:-$(cd "$(dirname "$0")/../../src" && pwd)}
cd "$src"
for layer in runtime textfile console frame pass platform/pc; do
  if [ ! -d "$layer" ]; then
    echo "include order: no folder $src/$layer" >&2
    exit 2
  fi
done

files=$(
  find runtime textfile console frame pass platform/pc -type f \( -name '*.h' -o -name '*.cpp' \)
  find platform -maxdepth 1 -type f -name '*.h'
)
files=$(printf '%s\n' "$files" | sort)
# shellcheck disable=SC2086
awk '
  BEGIN {
    split("runtime textfile console frame pass", names, " ")
    for (i in names) ladder[names[i]] = "core"
    rank["runtime"] = 0; rank["textfile"] = 1; rank["console"] = 1
    rank["frame"] = 2; rank["pass"] = 3

    split("launcher bindings machine display instruments kernel drives/drive_mapping " \
          "drives/directory_* drives/image drives/drive.h drives/fat drives/dos host", names, " ")
    for (i in names) ladder[names[i]] = "pc"
    rank["host"] = 0; rank["drives/dos"] = 1; rank["drives/fat"] = 2
    rank["drives/drive.h"] = 3; rank["drives/directory_*"] = 4; rank["drives/image"] = 4
    rank["drives/drive_mapping"] = 5; rank["kernel"] = 6
    rank["display"] = 7; rank["instruments"] = 7
    rank["machine"] = 8; rank["launcher"] = 9; rank["bindings"] = 9

    ladder["platform"] = "interface"
  }
  # The layer of a path from the source root ("" for none of them).
  function layer_of(path,    parts, n) {
    n = split(path, parts, "/")
    if (parts[1] in ladder && parts[1] != "platform") return n > 1 ? parts[1] : ""
    if (parts[1] != "platform") return ""
    if (n == 2) return parts[2] ~ /\.h$/ ? "platform" : ""
    if (parts[2] != "pc" || n < 4) return ""
    if (parts[3] != "drives") return (parts[3] in ladder) ? parts[3] : ""
    if (n == 4) {
      if (parts[4] == "drive.h") return "drives/drive.h"
      return parts[4] ~ /^drive_mapping\./ ? "drives/drive_mapping" : "drives/directory_*"
    }
    return (("drives/" parts[4]) in ladder) ? "drives/" parts[4] : ""
  }
  FNR == 1 { layer = layer_of(FILENAME) }
  /^[ \t]*#[ \t]*include[ \t]*"/ || /^[ \t]*#[ \t]*include[ \t]*<(runtime|textfile|console|frame|pass|platform)\// {
    header = $0
    sub(/^[^"<]*["<]/, "", header)
    sub(/[">].*$/, "", header)
    # A header named without a folder sits beside the file.
    if (header !~ /\//) {
      dir = FILENAME
      sub(/\/[^\/]*$/, "", dir)
      header = dir "/" header
    }
    to = layer_of(header)
    if (to == layer) next
    if (to == "platform") next
    if (to != "" && ladder[to] == ladder[layer] && rank[to] < rank[layer]) next
    printf "src/%s:%d: %s may not include %s\n", FILENAME, FNR, layer, header
    bad = 1
  }
  END {
    if (bad) {
      fflush()
      print "include order: upward or sideways includes found" > "/dev/stderr"
      exit 1
    }
    print "include order: every include of the core and of the emulated PC goes downwards"
  }
' $files
