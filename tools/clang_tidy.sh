#!/bin/sh
# Runs clang-tidy with the repository's .clang-tidy over every tracked source
# that the host build compiles, using the build's compile_commands.json, and
# fails on any finding.
#
# Usage: tools/clang_tidy.sh [BUILD_DIR]   (default: build/)
# The test command runs it as the CTest test clang_tidy. Exits 77 (skipped,
# to CTest) where clang-tidy is not installed or the build wrote no
# compile_commands.json (configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}

tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
[ -n "$tidy" ] || { echo "clang_tidy: clang-tidy is not installed: skipped"; exit 77; }
[ -f "$build/compile_commands.json" ] || {
  echo "clang_tidy: no $build/compile_commands.json (configure with" \
    "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON): skipped"
  exit 77
}
command -v python3 >/dev/null 2>&1 || { echo "clang_tidy: python3 is not installed: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The tracked sources, or every source when this is no git checkout.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$root" ls-files -- '*.cpp' | sed "s|^|$root/|" >"$work/tracked"
else
  find "$root/src" "$root/tests" "$root/bench" -name '*.cpp' >"$work/tracked" 2>/dev/null || true
fi

# The DOS build compiles the same sources again for 16-bit real mode with
# options clang does not know: only the host's commands are checked, without
# g++'s link-time optimisation options and the warning switch only g++ has
# (-Wno-restrict, for the tests), which change nothing clang-tidy sees.
python3 - "$build/compile_commands.json" "$work" <<'PY'
import json, os, shlex, sys
commands, work = sys.argv[1], sys.argv[2]
tracked = {os.path.realpath(line.strip()) for line in open(os.path.join(work, "tracked")) if line.strip()}
host = []
for entry in json.load(open(commands)):
    words = entry.get("arguments") or shlex.split(entry["command"])
    if "-m16" in words:
        continue
    words = [w for w in words
             if not w.startswith("-flto") and w not in ("-fno-fat-lto-objects", "-Wno-restrict")]
    entry.pop("command", None)
    entry["arguments"] = words
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    if path in tracked:
        host.append(entry)
json.dump(host, open(os.path.join(work, "compile_commands.json"), "w"))
with open(os.path.join(work, "files"), "w") as files:
    for path in sorted({os.path.realpath(os.path.join(e["directory"], e["file"])) for e in host}):
        files.write(path + "\n")
PY

count=$(wc -l <"$work/files")
[ "$count" -gt 0 ] || { echo "clang_tidy: no sources to check" >&2; exit 1; }

# One clang-tidy per file, as many at once as there are processors (or
# VORLA_TIDY_JOBS); each file's findings go to its own log so that they do
# not interleave.
jobs=${VORLA_TIDY_JOBS:-$(nproc 2>/dev/null || echo 2)}
status=0
mkdir "$work/logs"
tr '\n' '\0' <"$work/files" | xargs -0 -P "$jobs" -I {} sh -c \
  '"$1" -p "$2" --quiet "$3" >"$2/logs/$(echo "$3" | tr / _).log" 2>&1' \
  sh "$tidy" "$work" {} || status=1

if [ "$status" -ne 0 ]; then
  # Show only the findings, without the notes that repeat the source.
  cat "$work"/logs/*.log | grep -E '(warning|error):' | sort -u >&2 || true
  echo "clang_tidy: findings in the files above" >&2
  exit 1
fi
echo "clang_tidy: $count sources clean"
