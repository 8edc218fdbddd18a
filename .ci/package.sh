#!/usr/bin/env bash
# CI stage: the manual page renders cleanly and says what the program says,
# `cmake --install` lays out the binary and the page, and `cpack -G DEB` builds
# a package that holds both.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v groff >/dev/null || missing+=(groff-base)
command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-dev)
command -v file >/dev/null || missing+=(file)
command -v strip >/dev/null || missing+=(binutils)
if ((${#missing[@]})); then
  apt-get update
  apt-get install -y "${missing[@]}"
fi

build=build-pkg
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "package: FAILED: $*" >&2
  exit 1
}
pass() { echo "package: ok: $*"; }

version=$(sed -n 's/^project(dorvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project version in CMakeLists.txt"

# The page: no warning from groff, the project's version in its title line,
# and every status message of the program in its text.
warnings=$(groff -man -ww -z man/dorvane.1 2>&1)
[ -z "$warnings" ] || fail "groff warns about man/dorvane.1:"$'\n'"$warnings"
pass "groff -man -ww -z man/dorvane.1 gives no warning"

grep -q "^\.TH DORVANE 1 .*\"Dorvane $version\"" man/dorvane.1 ||
  fail "the title line of man/dorvane.1 does not name Dorvane $version"
pass "the page names version $version"

# One paragraph a line, so that no message is broken across lines.
groff -man -Tascii -P-cbou -rLL=4000n man/dorvane.1 >"$scratch/page.txt" 2>/dev/null
messages=$(grep -o '"[^"]* !"' src/console/status.cpp | tr -d '"')
count=$(printf '%s\n' "$messages" | grep -c .)
[ "$count" -ge 10 ] || fail "found $count status messages in src/console/status.cpp, expected 10"
while IFS= read -r message; do
  grep -qF -- "$message" "$scratch/page.txt" || fail "the page lacks the message '$message'"
done <<<"$messages"
pass "the page quotes all $count status messages"

# The install tree.
cmake -S . -B "$build" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j2 >/dev/null
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
[ -x "$scratch/prefix/bin/dorvane" ] || fail "cmake --install lays out no bin/dorvane"
cmp -s man/dorvane.1 "$scratch/prefix/share/man/man1/dorvane.1" ||
  fail "cmake --install lays out no share/man/man1/dorvane.1 equal to man/dorvane.1"
"$scratch/prefix/bin/dorvane" h </dev/null >"$scratch/banner.txt" ||
  fail "the installed dorvane h exits with status $?"
grep -qx '  Dorvane: file \[dis\]assemblor' "$scratch/banner.txt" ||
  fail "the installed dorvane h shows no banner"
pass "cmake --install gives bin/dorvane (which runs) and share/man/man1/dorvane.1"

# The package.
rm -f "$build"/dorvane_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/dorvane_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack -G DEB built no single dorvane_*.deb"
deb=${debs[0]}
dpkg-deb -c "$deb" >"$scratch/contents.txt"
for path in ./usr/bin/dorvane ./usr/share/man/man1/dorvane.1; do
  grep -q " $path\$" "$scratch/contents.txt" || fail "dpkg-deb -c $deb does not list $path"
done
pass "dpkg-deb -c $deb lists usr/bin/dorvane and usr/share/man/man1/dorvane.1"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = dorvane ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ "$(field Maintainer)" = "Dorvane authors" ] || fail "Maintainer is '$(field Maintainer)'"
field Depends | grep -q 'libc6' || fail "Depends does not name libc6: '$(field Depends)'"
pass "control: dorvane $version, section utils, depends on $(field Depends)"

dpkg-deb -x "$deb" "$scratch/root"
"$scratch/root/usr/bin/dorvane" h </dev/null >"$scratch/banner.txt" ||
  fail "the packaged dorvane h exits with status $?"
grep -qx '  Dorvane: file \[dis\]assemblor' "$scratch/banner.txt" ||
  fail "the packaged dorvane h shows no banner"
pass "the packaged binary runs"
