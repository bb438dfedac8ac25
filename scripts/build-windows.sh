#!/bin/sh
# Cross-builds Vorlix for Windows with mingw-w64: build-win32/vorlix.exe, the 32-bit product,
# and build-win64/vorlix.exe, with the unit tests of each.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
for target in i686:win32 x86_64:win64; do
  processor=${target%%:*} dir="$top/build-${target#*:}"
  cmake -S "$top" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/$processor-w64-mingw32.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVORLIX_TESTS="${VORLIX_TESTS:-ON}" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
  echo "Built $dir/vorlix.exe"
done
