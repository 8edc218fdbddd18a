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
first_line=$(unzip -p "$archive" README.txt | sed -n 1p)
if [ "$first_line" != $'# Dorvane\r' ]; then
  echo "windows: FAILED: README.txt in $archive is not README.md with CR LF line ends"
  exit 1
fi
echo "windows: $archive holds dorvane.exe, README.txt and LICENSE.txt"
echo "windows: stage done in $((SECONDS - start)) s"
