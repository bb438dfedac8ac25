#!/bin/sh
# Sets up, builds and runs every test of Vorlix, ending with CTest's summary.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
# The unit tests again under the sanitizers, and each fuzzer for a minute.
"$top/scripts/sanitize.sh"
# The end-to-end tests start desktops of their own; they must not touch the caller's.
unset DISPLAY WAYLAND_DISPLAY || true
cd "$top/build"
ctest --output-on-failure --timeout 600 "$@"
