#!/bin/sh
# Runs a Windows program of this build under Wine: quietly, without a display (Wine's null
# graphics driver), in a prefix of the build's own that is made on first use.
# Usage: wine.sh PROCESSOR PREFIX PROGRAM [ARGUMENTS...]
set -eu
processor=$1 prefix=$2
shift 2
case $processor in
  x86_64) loader=/usr/lib/wine/wine64 ;;
  *) loader=/usr/lib/wine/wine ;;
esac
if ! "$loader" --version >/dev/null 2>&1; then
  echo "wine.sh: $loader cannot run on this machine (no 32-bit code here?); test the x86_64 build" >&2
  exit 1
fi
server=/usr/lib/wine/wineserver64
[ -x "$server" ] || server=/usr/lib/wine/wineserver32

unset DISPLAY WAYLAND_DISPLAY
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/.ready" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    if [ ! -f "$prefix/.ready" ]; then
      # Wine's background processes keep inherited pipes open: nothing of theirs reaches ours.
      "$loader" wineboot -i </dev/null >/dev/null 2>&1
      "$loader" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1
      # A fresh prefix lacks the classic faces the forms ask for.
      fonts="$prefix/drive_c/windows/Fonts"
      mkdir -p "$fonts"
      for f in /usr/share/wine/fonts/*; do [ -e "$fonts/${f##*/}" ] || ln -s "$f" "$fonts/"; done
      "$server" -w
      touch "$prefix/.ready"
    fi
  ) 9>"$prefix.lock"
fi
# One server for the whole run, kept a while after its last client: a warm start is
# about twenty times faster than a cold one.
"$server" -p30 </dev/null >/dev/null 2>&1 || true
# The services Wine starts on the way inherit the program's output: through files, not the
# caller's pipes, or the caller would wait for them to end.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
status=0
"$loader" "$@" </dev/null >"$out" 2>"$err" || status=$?
cat "$out"
cat "$err" >&2
exit $status
