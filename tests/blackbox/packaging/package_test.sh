#!/bin/sh
# Builds the Debian package as a packager does (dpkg-buildpackage -us -uc -b,
# on a copy of the source tree, without its tests: they are this build's),
# has lintian check it, unpacks it into a scratch root and checks what a user
# gets: the files in their places, the declared dependencies, the installed
# vorla answering -V and --help and running on a copy of the sample drive,
# and a man page that renders without warnings. Also checks that
# `cmake --install` of the build tree puts the same program, man page and
# DOS program in place.
#
# Usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION with-exe|without-exe
# Exits 77 (skipped, to CTest) where a packaging tool or man is not
# installed, or the build dependencies of debian/control are not.
set -eu
for tool in dpkg-buildpackage dpkg-checkbuilddeps dpkg-deb dh lintian man objdump; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool not installed: skipped"; exit 77; }
done

build=$1
source=$2
version=$3
dos=$4

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vorla-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "package test: $*" >&2
  exit 1
}

(cd "$source" && dpkg-checkbuilddeps) >"$scratch/deps.log" 2>&1 ||
  { cat "$scratch/deps.log"; echo "build dependencies missing: skipped"; exit 77; }

[ "$(cd "$source" && dpkg-parsechangelog -S Version)" = "$version" ] ||
  fail "debian/changelog's version is not the project's $version"

# The source as a packager unpacks it: the files git knows of (tracked, or
# new and not ignored), or, outside a checkout, the tree without build
# folders.
tree="$scratch/vorla-$version"
mkdir "$tree"
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$source" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\n" "$f"; done' sh) >"$scratch/files"
  (cd "$source" && tar -cf - -T "$scratch/files") | tar -xf - -C "$tree"
else
  (cd "$source" && tar -cf - --exclude='./build*' --exclude=./out --exclude=./.git .) |
    tar -xf - -C "$tree"
fi

jobs=${VORLA_PACKAGE_JOBS:-$(($(nproc) / 2 > 0 ? $(nproc) / 2 : 1))}
# Debian's compiler and flags, not those this build was configured with.
(cd "$tree" && env -u CXX -u CC -u CXXFLAGS -u CFLAGS -u CPPFLAGS -u LDFLAGS \
  DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -us -uc -b) \
  >"$scratch/build.log" 2>&1 || { tail -n 60 "$scratch/build.log" >&2; fail "dpkg-buildpackage failed"; }
set -- "$scratch"/vorla_"$version"_*.deb
[ -f "$1" ] || fail "no vorla_${version}_*.deb built"
deb=$1
set -- "$scratch"/vorla_"$version"_*.changes
changes=$1

# lintian: no error and no warning; the pedantic and informational tags are
# shown in the test's output.
lintian --fail-on error,warning --pedantic --display-info "$changes" >"$scratch/lintian.log" 2>&1 ||
  { cat "$scratch/lintian.log" >&2; fail "lintian reports errors or warnings"; }
sed 's/^/lintian: /' "$scratch/lintian.log"

# The control fields a package manager and a user look at.
for field in Package Version Architecture Maintainer Section Priority Homepage Description Depends; do
  value=$(dpkg-deb -f "$deb" "$field")
  [ -n "$value" ] || fail "control field $field is empty"
done
[ "$(dpkg-deb -f "$deb" Package)" = vorla ] || fail "package is not named vorla"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "Depends does not name libc6"
# The C++ runtime is the system's shared one.
dpkg-deb -f "$deb" Depends | grep -q 'libstdc++6' || fail "Depends does not name libstdc++6"
dpkg-deb -f "$deb" Description | grep -q 'disk images' ||
  fail "the package's description does not mention disk images"

root="$scratch/root"
dpkg -x "$deb" "$root"
expected="usr/bin/vorla usr/share/man/man1/vorla.1.gz usr/share/doc/vorla/copyright
usr/share/doc/vorla/changelog.gz usr/share/doc/vorla/README.md.gz"
[ "$dos" = with-exe ] && expected="$expected usr/share/vorla/VORLA.EXE"
for file in $expected; do
  [ -f "$root/$file" ] || fail "the package does not install /$file"
done
[ -x "$root/usr/bin/vorla" ] || fail "/usr/bin/vorla is not executable"
# The documentation folder holds only what Debian puts there and the README:
# the DOS program is not documentation, and the licence is in the copyright
# file.
extra=$(ls "$root/usr/share/doc/vorla" | grep -v -x -e copyright -e changelog.gz -e README.md.gz ||
  true)
[ -z "$extra" ] || fail "/usr/share/doc/vorla holds more than copyright, changelog and README: $extra"
objdump -p "$root/usr/bin/vorla" | grep -q 'NEEDED.*libstdc++' ||
  fail "/usr/bin/vorla does not link the shared C++ runtime"
grep -q '^License: MIT$' "$root/usr/share/doc/vorla/copyright" ||
  fail "the copyright file names no MIT licence"

vorla="$root/usr/bin/vorla"
"$vorla" -V >"$scratch/version.txt" || fail "installed vorla -V failed"
[ "$(head -n 1 "$scratch/version.txt")" = "vorla $version" ] || fail "installed vorla -V is wrong"
grep -q '^License MIT' "$scratch/version.txt" || fail "installed vorla -V names no licence"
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

# `cmake --install` of the build tree: the same program, man page and DOS
# program, and the licence beside the documentation.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
installed="bin/vorla share/man/man1/vorla.1 share/doc/vorla/LICENSE"
[ "$dos" = with-exe ] && installed="$installed share/vorla/VORLA.EXE"
for file in $installed; do
  [ -f "$scratch/prefix/$file" ] || fail "cmake --install does not install $file"
done

echo "package test: $(basename "$deb") passes lintian, installs and runs"
