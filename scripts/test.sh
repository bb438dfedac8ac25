#!/bin/sh
# Sets up, builds and runs every test of Vorlix, Linux and Windows, each part ending with
# CTest's summary; arguments go to the Linux CTest.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
# The 32-bit product runs under Wine's 32-bit loader, through an emulator where the kernel
# refuses 32-bit code.
"$top/scripts/setup-emulator.sh"
"$top/scripts/build.sh"
"$top/scripts/build-windows.sh"
# The unit tests again under the sanitizers, and each fuzzer for a minute.
"$top/scripts/sanitize.sh"
# The end-to-end tests start desktops of their own; they must not touch the caller's.
unset DISPLAY WAYLAND_DISPLAY || true
# Each test file starts desktops of its own on servers and sockets it picks itself, and
# spends most of its time waiting for them: files run side by side, two on a small machine,
# up to four on a larger one (VORLIX_TEST_JOBS says otherwise).
cores=$(nproc 2>/dev/null || echo 2)
jobs=${VORLIX_TEST_JOBS:-$(( cores / 2 < 2 ? 2 : (cores / 2 > 4 ? 4 : cores / 2) ))}
status=0
echo "== Linux, $jobs test files at a time =="
(cd "$top/build" && ctest --output-on-failure --timeout 600 -j "$jobs" "$@") || status=1
# Both Windows builds, every run: the 32-bit product through every Windows test, and the
# x86_64 build's unit tests and file checks beside it. A machine that runs neither says so
# in the failing tests.
entry=/proc/sys/fs/binfmt_misc/qemu-i386
if [ -f "$entry" ] && [ "$(head -1 "$entry")" = enabled ]; then
  how="its i386 code run by $(sed -n 's/^interpreter //p' "$entry")"
else
  how="natively"
fi
echo "== Windows, 32-bit: build-win32/vorlix.exe under /usr/lib/wine/wine, $how =="
(cd "$top/build-win32" && ctest --output-on-failure --timeout 1200 -j "$jobs") || status=1
echo "== Windows, 64-bit: build-win64's unit tests under /usr/lib/wine/wine64, and its file checks =="
(cd "$top/build-win64" && ctest --output-on-failure --timeout 600 -LE e2e) || status=1
exit $status
