#!/usr/bin/env bash
# CI stage: cross-build dorvane.exe with MinGW-w64 in build-win, run the Wine
# suite (tests/wine) on it, and build the release archive
# dorvane-<version>-win64.zip, whose contents are listed and checked.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS

missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v x86_64-w64-mingw32-g++ >/dev/null || missing+=(g++-mingw-w64-x86-64)
command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
command -v strace >/dev/null || missing+=(strace) # the flush checks watch the calls Wine makes
command -v unzip >/dev/null || missing+=(unzip)
command -v tmux >/dev/null || missing+=(tmux) # the terminal the console checks type on
# zlib for the exe (linked in); par2 checks the sets it writes.
[ -f /usr/x86_64-w64-mingw32/lib/libz.a ] || missing+=(libz-mingw-w64-dev)
command -v par2 >/dev/null || missing+=(par2)
if ((${#missing[@]})); then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
echo "windows: tools ready after $((SECONDS - start)) s"

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
cmake --build build-win -j2
# Here Wine must be there: a missing one fails instead of skipping.
DORVANE_REQUIRE_WINE=1 ctest --test-dir build-win --output-on-failure -j2

# The release archive: dorvane.exe, and the README and LICENSE with CR LF line
# ends, at its top.
version=$(sed -n 's/^project(dorvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
archive=build-win/dorvane-$version-win64.zip
rm -f "$archive"
(cd build-win && cpack -G ZIP >/dev/null)
unzip -l "$archive"
contents=$(unzip -Z1 "$archive" | LC_ALL=C sort | tr '\n' ' ')
if [ "$contents" != "LICENSE.txt README.txt dorvane.exe " ]; then
  echo "windows: FAILED: $archive holds [$contents], not dorvane.exe, README.txt and LICENSE.txt"
  exit 1
fi
# README.txt is the user's page (docs/README-windows.md) with CR LF line ends:
# every line ends in CR LF, and none of the developers' README is in it.
unzip -p "$archive" README.txt >build-win/README.check
first_line=$(sed -n 1p build-win/README.check)
if [ "$first_line" != $'Dorvane for Windows\r' ]; then
  echo "windows: FAILED: README.txt in $archive does not start as docs/README-windows.md"
  exit 1
fi
if [ "$(tr -d '\r' <build-win/README.check)" != "$(cat docs/README-windows.md)" ] ||
  [ "$(grep -c $'\r$' build-win/README.check)" != "$(wc -l <build-win/README.check)" ]; then
  echo "windows: FAILED: README.txt in $archive is not docs/README-windows.md with CR LF line ends"
  exit 1
fi
if grep -nE 'cmake|ctest|demo\.sh|lintian|fuzz' build-win/README.check; then
  echo "windows: FAILED: README.txt in $archive holds developer matters (above)"
  exit 1
fi
echo "windows: $archive holds dorvane.exe, README.txt and LICENSE.txt"
echo "windows: stage done in $((SECONDS - start)) s"
