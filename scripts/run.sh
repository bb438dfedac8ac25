#!/bin/sh
# Installs what building and running Vorlix need, builds it and runs it: on your desktop when
# there is one (X11 or Wayland), otherwise one whole run inside a throwaway virtual desktop,
# with a screenshot of each stage. Run it as yourself: only the install step asks for sudo.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$top/scripts/setup.sh" run
else
  "$top/scripts/setup.sh" run --demo
fi
VORLIX_TESTS=OFF "$top/scripts/build.sh"

if [ -n "${WAYLAND_DISPLAY:-}" ]; then
  case ":${XDG_CURRENT_DESKTOP:-}:" in
    *:KDE:*)
      # KWin lends its screenshot service only to an installed program whose desktop entry
      # names it, so on Plasma the program runs from an install into ~/.local.
      prefix="$HOME/.local"
      echo "KDE Plasma: installing Vorlix into $prefix (the files are listed in $top/build/install_manifest.txt)"
      cmake --install "$top/build" --prefix "$prefix" >/dev/null
      # Plasma reads desktop entries through its own cache; this brings the new one in now.
      for tool in kbuildsycoca6 kbuildsycoca5; do
        if command -v "$tool" >/dev/null 2>&1; then
          "$tool" >/dev/null 2>&1 || true
          break
        fi
      done
      exec "$prefix/bin/vorlix"
      ;;
  esac
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$top/build/vorlix"
fi
shots="$top/shots/$(date +%Y%m%d-%H%M%S)"
echo "No desktop: playing one run in a virtual desktop; screenshots go to $shots"
exec python3 "$top/scripts/playthrough.py" "$shots"
