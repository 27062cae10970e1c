#!/bin/sh
# The host calls of a real run, as strace sees them: the new file's data is
# synced after its last write and before it is renamed over the route file,
# the route file is never unlinked (the rename replaces it), and the rename
# is synced before the process exits. The route file, which the program
# only reads, is opened for reading only and held with a shared open-file
# lock; the new file is held with an exclusive one before its name appears.
# Skipped (77) without strace or where tracing is refused.
set -eu
vorla=$1
drive=$2
command -v strace >/dev/null 2>&1 || { echo "strace not installed: skipped"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$drive" "$scratch/c"
# LeakSanitizer cannot run under ptrace; a sanitizer build is traced without it.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"
export ASAN_OPTIONS
if ! strace -f -y -o "$scratch/trace" \
    -e trace=openat,fcntl,pwrite64,write,ftruncate,fsync,fdatasync,linkat,unlinkat,renameat2,renameat,exit_group \
    "$vorla" --drive "C=$scratch/c" >/dev/null 2>&1; then
  if grep -q "PTRACE\|Operation not permitted" "$scratch/trace" 2>/dev/null || [ ! -s "$scratch/trace" ]; then
    echo "tracing refused: skipped"
    exit 77
  fi
  echo "vorla failed under strace"; cat "$scratch/trace"; exit 1
fi
# The line number of the first (or last) traced call matching a pattern.
first() { grep -n -E "$1" "$scratch/trace" | head -n 1 | cut -d: -f1; }
last() { grep -n -E "$1" "$scratch/trace" | tail -n 1 | cut -d: -f1; }
new='hroute\.new>'
# The new file is made without a name (or under a hidden one), locked, and
# linked (or renamed) to its own.
create=$(first "linkat\(.*\"hroute\.new\"|rename(at2?)?\(.*\"\.hroute\.new\.[0-9]+-[0-9]+\".*\"hroute\.new\"")
createLock=$(first "fcntl\([0-9]+<[^>]*/(#[0-9]+|\.hroute\.new\.[0-9]+-[0-9]+)>(\(deleted\))?, F_OFD_SETLK, \{l_type=F_WRLCK")
lastWrite=$(last "pwrite64\([0-9]+<[^>]*$new")
dataSync=$(last "f(data)?sync\([0-9]+<[^>]*$new")
rename=$(first "rename(at2?)?\(.*\"hroute\.new\".*\"hroute\.sys\"")
exitLine=$(last "exit_group")
dirSync() { awk -v from="$1" 'NR > from && /fsync\([0-9]+<[^>]*zul\/system>\)/ { print NR; exit }' "$scratch/trace"; }
for name in create lastWrite dataSync rename exitLine; do
  eval "value=\${$name}"
  [ -n "$value" ] || { echo "no $name in the trace"; cat "$scratch/trace"; exit 1; }
done
createSync=$(dirSync "$create")
renameSync=$(dirSync "$rename")
check() {
  if [ -z "$2" ] || [ -z "$3" ] || [ "$2" -ge "$3" ]; then
    echo "FAIL: $1 (trace lines ${2:-none} and ${3:-none})"; cat "$scratch/trace"; exit 1
  fi
}
check "the new file is locked before its name appears" "$createLock" "$create"
check "the new file's entry is synced before the rename" "$createSync" "$rename"
check "the new file's data is synced after its last write" "$lastWrite" "$dataSync"
check "the new file's data is synced before the rename" "$dataSync" "$rename"
if grep -q -E "unlinkat\(.*\"hroute\.sys\"" "$scratch/trace"; then
  echo "FAIL: the route file is unlinked rather than renamed over"; cat "$scratch/trace"; exit 1
fi
check "the rename is synced" "$rename" "$renameSync"
check "the rename is synced before the process exits" "$renameSync" "$exitLine"

routeOpens=$(grep -E "openat\(.*\"hroute\.sys\"" "$scratch/trace" || true)
if [ -z "$routeOpens" ] || printf '%s\n' "$routeOpens" | grep -q -E "O_RDWR|O_WRONLY|O_CREAT"; then
  echo "FAIL: the route file is opened for reading only"; printf '%s\n' "$routeOpens"; exit 1
fi
if ! grep -q -E "fcntl\([0-9]+<[^>]*hroute\.sys>, F_OFD_SETLK, \{l_type=F_RDLCK" "$scratch/trace"; then
  echo "FAIL: the route file is held with a shared lock"; grep -E "hroute|F_OFD" "$scratch/trace"; exit 1
fi
echo "host syncs in order: entry, data, rename over the route file; the route file read-only and shared, the new file locked from the start"
