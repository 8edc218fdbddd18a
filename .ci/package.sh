#!/usr/bin/env bash
# CI stage: the manual page renders cleanly and says what the program says,
# `cmake --install` lays out the hardened binary, the compressed page and the
# changelog, and `cpack -G DEB` builds a package that holds them and that
# lintian passes without an error or a warning.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v groff >/dev/null || missing+=(groff-base)
command -v dpkg-shlibdeps >/dev/null || missing+=(dpkg-dev)
command -v file >/dev/null || missing+=(file)
command -v strip >/dev/null && command -v readelf >/dev/null || missing+=(binutils)
command -v lintian >/dev/null || missing+=(lintian)
if ((${#missing[@]})); then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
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
maintainer="Dorvane authors <dorvane@example.invalid>" # the default, a placeholder

# The release notes: a Debian changelog whose latest entry is this version.
latest=$(dpkg-parsechangelog -l changelog -S Version) || fail "dpkg-parsechangelog cannot read changelog"
[ "$latest" = "$version" ] || fail "the latest entry of changelog is $latest, not the project's $version"
pass "changelog parses and its latest entry is $version"

# FILE is SOURCE compressed with gzip -9n: no name and no time stamp in the
# header (flags 0, time 0), best compression (extra flags 2).
check_gzip() {
  local header
  header=$(od -An -tx1 -N9 "$1" | tr -d ' \n')
  [ "$header" = 1f8b08000000000002 ] || fail "$1 is not compressed with gzip -9n (header $header)"
  gzip -dc "$1" | cmp -s - "$2" || fail "$1 does not decompress to $2"
}

# The binary is hardened: a position-independent executable, full RELRO
# (read-only relocations, all bound at start-up), fortified calls and the
# stack protector. BINARY is shown as LABEL.
check_hardened() {
  local binary=$1 label=$2
  readelf -hW "$binary" | grep -q '^ *Type: *DYN ' || fail "$label is no position-independent executable"
  readelf -dW "$binary" >"$scratch/dynamic.txt"
  grep -q '(FLAGS_1) .*\bPIE\b' "$scratch/dynamic.txt" || fail "$label has no PIE flag"
  readelf -lW "$binary" | grep -q '^ *GNU_RELRO ' || fail "$label has no GNU_RELRO segment"
  grep -qE '\(FLAGS\) .*\bBIND_NOW\b|\(FLAGS_1\) .*\bNOW\b' "$scratch/dynamic.txt" ||
    fail "$label is not bound now (no BIND_NOW)"
  readelf --dyn-syms -W "$binary" >"$scratch/symbols.txt"
  fortified=$(grep -oE '\b__[a-z0-9_]+_chk\b' "$scratch/symbols.txt" | grep -vx __stack_chk_fail |
    sort -u | tr '\n' ' ' || true)
  [ -n "$fortified" ] || fail "$label calls no fortified function (__*_chk)"
  grep -qE '\b__stack_chk_fail\b' "$scratch/symbols.txt" || fail "$label has no stack protector"
  pass "$label: PIE, RELRO, BIND_NOW, stack protector, fortified calls ${fortified% }"
}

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
[ "$count" -ge 9 ] || fail "found $count status messages in src/console/status.cpp, expected 9"
while IFS= read -r message; do
  grep -qF -- "$message" "$scratch/page.txt" || fail "the page lacks the message '$message'"
done <<<"$messages"
pass "the page quotes all $count status messages"

# The install tree. The Maintainer is reset to its default, in case an earlier
# run left another in the cache.
cmake -S . -B "$build" -DBUILD_TESTING=OFF -UDORVANE_MAINTAINER >/dev/null
cmake --build "$build" -j2 >/dev/null
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
[ -x "$scratch/prefix/bin/dorvane" ] || fail "cmake --install lays out no bin/dorvane"
[ ! -e "$scratch/prefix/share/man/man1/dorvane.1" ] ||
  fail "cmake --install lays out an uncompressed share/man/man1/dorvane.1"
check_gzip "$scratch/prefix/share/man/man1/dorvane.1.gz" man/dorvane.1
check_gzip "$scratch/prefix/share/doc/dorvane/changelog.gz" changelog
cmp -s LICENSE "$scratch/prefix/share/doc/dorvane/copyright" ||
  fail "cmake --install lays out no share/doc/dorvane/copyright equal to LICENSE"
"$scratch/prefix/bin/dorvane" h </dev/null >"$scratch/banner.txt" ||
  fail "the installed dorvane h exits with status $?"
grep -qx '  Dorvane: file \[dis\]assemblor' "$scratch/banner.txt" ||
  fail "the installed dorvane h shows no banner"
pass "cmake --install gives bin/dorvane (which runs), share/man/man1/dorvane.1.gz and" \
  "share/doc/dorvane/{changelog.gz,copyright}"
check_hardened "$scratch/prefix/bin/dorvane" "the installed bin/dorvane"

# The package.
rm -f "$build"/dorvane_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/dorvane_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack -G DEB built no single dorvane_*.deb"
deb=${debs[0]}
dpkg-deb -c "$deb" >"$scratch/contents.txt"
files=(./usr/bin/dorvane ./usr/share/man/man1/dorvane.1.gz ./usr/share/doc/dorvane/changelog.gz
  ./usr/share/doc/dorvane/copyright)
for path in "${files[@]}"; do
  grep -q " $path\$" "$scratch/contents.txt" || fail "dpkg-deb -c $deb does not list $path"
done
pass "dpkg-deb -c $deb lists ${files[*]#./}"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = dorvane ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer is '$(field Maintainer)', not '$maintainer'"
field Depends | grep -q 'libc6' || fail "Depends does not name libc6: '$(field Depends)'"
# The digests come from libcrypto and zlib, found by dpkg-shlibdeps.
field Depends | grep -q 'libssl3' || fail "Depends does not name libssl3: '$(field Depends)'"
field Depends | grep -q 'zlib1g' || fail "Depends does not name zlib1g: '$(field Depends)'"
pass "control: dorvane $version, section utils, depends on $(field Depends)"

dpkg-deb -x "$deb" "$scratch/root"
"$scratch/root/usr/bin/dorvane" h </dev/null >"$scratch/banner.txt" ||
  fail "the packaged dorvane h exits with status $?"
grep -qx '  Dorvane: file \[dis\]assemblor' "$scratch/banner.txt" ||
  fail "the packaged dorvane h shows no banner"
pass "the packaged binary runs"
readelf -SW "$scratch/root/usr/bin/dorvane" | grep -qF ' .comment ' &&
  fail "the packaged binary keeps its .comment section"
pass "the packaged binary has no .comment section"
check_hardened "$scratch/root/usr/bin/dorvane" "the packaged usr/bin/dorvane"
check_gzip "$scratch/root/usr/share/man/man1/dorvane.1.gz" man/dorvane.1
check_gzip "$scratch/root/usr/share/doc/dorvane/changelog.gz" changelog
pass "the packaged page and changelog are those of the repository, compressed with gzip -9n"

# lintian, as a distribution would run it: any error or warning fails the
# stage. Its whole output is shown, informational tags included.
lintian_status=0
lintian --display-info --fail-on error,warning "$deb" >"$scratch/lintian.txt" 2>&1 || lintian_status=$?
echo "package: $(lintian --version) on $deb says:"
sed 's/^/  /' "$scratch/lintian.txt"
[ -s "$scratch/lintian.txt" ] || echo "  (nothing)"
grep -qE '^[EW]: ' "$scratch/lintian.txt" && fail "lintian reports errors or warnings"
[ "$lintian_status" -eq 0 ] || fail "lintian exits with status $lintian_status"
pass "lintian reports no error and no warning"

# The Maintainer is set at configure time, and refused when not 'Name <address>'.
other="Jane Packager <jane@example.org>"
cmake -S . -B "$build" -DDORVANE_MAINTAINER="$other" >/dev/null
rm -f "$build"/dorvane_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
[ "$(field Maintainer)" = "$other" ] || fail "with -DDORVANE_MAINTAINER='$other', Maintainer is '$(field Maintainer)'"
cmake -S . -B "$build" -DDORVANE_MAINTAINER="Jane Packager" >"$scratch/configure.txt" 2>&1 &&
  fail "-DDORVANE_MAINTAINER='Jane Packager' (no address) is accepted"
grep -q "DORVANE_MAINTAINER must read 'Name <address>'" "$scratch/configure.txt" ||
  fail "-DDORVANE_MAINTAINER='Jane Packager' fails without saying why"
cmake -S . -B "$build" -UDORVANE_MAINTAINER >/dev/null
(cd "$build" && cpack -G DEB >/dev/null) # the package left behind has the default again
pass "-DDORVANE_MAINTAINER sets the Maintainer; one without an address is refused"
