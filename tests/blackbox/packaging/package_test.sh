#!/bin/sh
# Builds the Debian package from a build tree, unpacks it into a scratch root
# and checks what a user gets: the files in their places, the declared
# dependencies, the installed vorla answering --version and --help and
# running on a copy of the sample drive, and a man page that renders without
# warnings. Also checks that `cmake --install` puts the same files in place.
#
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION with-com|without-com
# Exits 77 (skipped, to CTest) where dpkg-deb or man is not installed.
set -eu
for tool in dpkg-deb man; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool not installed: skipped"; exit 77; }
done

build=$1
source=$2
version=$3
com=$4

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorla-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "package test: $*" >&2
  exit 1
}

# The package, built into the scratch folder so that the build tree keeps no
# package of its own.
cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
set -- "$scratch"/out/vorla_"$version"_*.deb
[ -f "$1" ] || { cat "$scratch/cpack.log" >&2; fail "no vorla_${version}_*.deb built"; }
deb=$1

# The control fields a package manager and a user look at.
for field in Package Version Architecture Maintainer Section Priority Description Depends; do
  value=$(dpkg-deb -f "$deb" "$field")
  [ -n "$value" ] || fail "control field $field is empty"
done
[ "$(dpkg-deb -f "$deb" Package)" = vorla ] || fail "package is not named vorla"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "Depends does not name libc6"

root="$scratch/root"
dpkg -x "$deb" "$root"
expected="usr/bin/vorla usr/share/man/man1/vorla.1.gz usr/share/doc/vorla/changelog.gz"
[ "$com" = with-com ] && expected="$expected usr/share/doc/vorla/VORLA.COM"
for file in $expected; do
  [ -f "$root/$file" ] || fail "the package does not install /$file"
done
[ -x "$root/usr/bin/vorla" ] || fail "/usr/bin/vorla is not executable"

# `cmake --install` installs the same files.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for file in $expected; do
  relative=${file#usr/}
  [ -f "$scratch/prefix/$relative" ] || fail "cmake --install does not install $relative"
done

vorla="$root/usr/bin/vorla"
[ "$("$vorla" --version)" = "vorla $version" ] || fail "installed vorla --version is wrong"
"$vorla" --help >"$scratch/help.txt" || fail "installed vorla --help failed"
grep -q -- '--drive L=DIR' "$scratch/help.txt" || fail "installed vorla --help lists no --drive"

# The installed program on a scratch copy of the sample drive.
drive="$scratch/drive-c"
cp -R "$source/examples/drive-c" "$drive"
route="$drive/zul/system/hroute.sys"
status=0
"$vorla" --drive "C=$drive" </dev/null >"$scratch/screen.txt" 2>"$scratch/stderr.txt" || status=$?
[ "$status" -eq 0 ] || fail "installed vorla on the sample drive exited with $status"
[ ! -s "$scratch/stderr.txt" ] || fail "installed vorla wrote to standard error: $(cat "$scratch/stderr.txt")"
[ -f "$route" ] || fail "the route file is gone after a run that exited 0"
# Whatever the run left in the route file holds no two equal lines in a row
# when it was replaced; an unchanged file is the original.
if ! cmp -s "$route" "$source/examples/drive-c/zul/system/hroute.sys"; then
  awk 'NR > 1 && $0 == previous { bad = 1 } { previous = $0 } END { exit bad }' "$route" ||
    fail "the replaced route file still holds consecutive equal lines"
fi

# The man page renders cleanly as man shows it.
MANWIDTH=80 MANPAGER=cat LC_ALL=C.UTF-8 man --warnings -l "$root/usr/share/man/man1/vorla.1.gz" \
  >"$scratch/man.txt" 2>"$scratch/man.err" || fail "man -l failed: $(cat "$scratch/man.err")"
[ ! -s "$scratch/man.err" ] || fail "man -l warns: $(cat "$scratch/man.err")"
grep -q '^NAME' "$scratch/man.txt" || fail "the man page has no NAME section"

echo "package test: $(basename "$deb") installs and runs"
