#!/bin/sh
# Sets up, builds and runs every test of Vorlix, Linux and Windows, each part ending with
# CTest's summary; arguments go to the Linux CTest.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
"$top/scripts/build-windows.sh"
# The end-to-end tests start desktops of their own; they must not touch the caller's.
unset DISPLAY WAYLAND_DISPLAY || true
status=0
echo "== Linux =="
(cd "$top/build" && ctest --output-on-failure --timeout 600 "$@") || status=1
# The 32-bit product is what the Windows tests run, where this machine can run 32-bit code.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo "== Windows, 32-bit (vorlix.exe under wine) =="
  (cd "$top/build-win32" && ctest --output-on-failure --timeout 600) || status=1
  echo "== Windows, 64-bit: static checks =="
  (cd "$top/build-win64" && ctest --output-on-failure -L static) || status=1
else
  echo "== Windows, 32-bit: checked as a file only: this machine cannot run 32-bit code =="
  (cd "$top/build-win32" && ctest --output-on-failure) || status=1
  echo "== Windows, 64-bit (the x86_64 build under wine64, standing in for the 32-bit one) =="
  (cd "$top/build-win64" && ctest --output-on-failure --timeout 600) || status=1
fi
exit $status
