#!/bin/sh
# Builds the benchmarks and runs them: the flip beside memcpy and the libraries, then the
# whole program under Xvfb beside xwd. Pass "flip" or "startup" to run only one of them.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIX_BENCH=ON >/dev/null
cmake --build "$top/build" -j2 --target vorlix flip_bench
which="${1:-all}"
if [ "$which" = all ] || [ "$which" = flip ]; then
  "$top/build/bench/flip_bench"
fi
if [ "$which" = all ] || [ "$which" = startup ]; then
  unset WAYLAND_DISPLAY || true
  python3 "$top/bench/startup.py" "$top/build/vorlix"
fi
