#!/usr/bin/env bash
# CI stage: cross-build dorvane.exe with MinGW-w64 in build-win and run the
# Wine suite (tests/wine) on it.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS

missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v x86_64-w64-mingw32-g++ >/dev/null || missing+=(g++-mingw-w64-x86-64)
command -v wine64 >/dev/null || [ -x /usr/lib/wine/wine64 ] || missing+=(wine64)
if ((${#missing[@]})); then
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
echo "windows: tools ready after $((SECONDS - start)) s"

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
cmake --build build-win -j2
# Here Wine must be there: a missing one fails instead of skipping.
DORVANE_REQUIRE_WINE=1 ctest --test-dir build-win --output-on-failure -j2
echo "windows: stage done in $((SECONDS - start)) s"
