#!/bin/sh
# Fails when clang-format (the repository's .clang-format) would change any
# tracked C++ source or header. Exits 77 (skipped, to CTest) where
# clang-format is not installed.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
format=$(command -v clang-format-14 || command -v clang-format || true)
[ -n "$format" ] || { echo "check_format: clang-format is not installed: skipped"; exit 77; }
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files -- '*.cpp' '*.h')
else
  files=$(find src tests bench -name '*.cpp' -o -name '*.h' 2>/dev/null || true)
fi
[ -n "$files" ] || { echo "check_format: no sources found" >&2; exit 1; }
# shellcheck disable=SC2086
"$format" --dry-run --Werror $files
echo "check_format: $(echo "$files" | wc -l) files formatted"
