#!/bin/sh
# Sets up, builds and runs Vorlix: on your desktop when there is one, otherwise one whole
# run inside a throwaway virtual desktop, with a screenshot of each stage.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh"
if [ -n "${DISPLAY:-}" ]; then
  exec "$top/build/vorlix"
fi
shots="$top/shots/$(date +%Y%m%d-%H%M%S)"
echo "No DISPLAY: playing one run in a virtual desktop; screenshots go to $shots"
exec python3 "$top/scripts/playthrough.py" "$shots"
