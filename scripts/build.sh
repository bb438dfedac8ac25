#!/bin/sh
# Configures and builds Vorlix and its tests in build/ (only the program with VORLIX_TESTS=OFF).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIX_TESTS="${VORLIX_TESTS:-ON}" >/dev/null
cmake --build "$top/build" -j"$(nproc)"
