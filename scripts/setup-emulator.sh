#!/bin/sh
# Lets this machine run 32-bit x86 code, which the 32-bit vorlix.exe under Wine needs, where
# the kernel refuses it (some virtual machines do, whatever their configuration says): installs
# qemu-user from Debian's backports and registers it with binfmt_misc as the runner of i386
# programs. Does nothing where Wine's 32-bit loader already runs.
#
# Debian 12's own qemu-user (7.2) is not enough: it ignores MAP_FIXED_NOREPLACE and puts its
# own libraries where Wine reserves room, and every Wine start fails. The backported one works.
# Undo with: echo -1 > /proc/sys/fs/binfmt_misc/qemu-i386
set -eu

loader=/usr/lib/wine/wine
entry=/proc/sys/fs/binfmt_misc/qemu-i386
conf=/usr/share/qemu/binfmt.d/qemu-i386.conf
# The first qemu-user that honours what Wine asks of mmap.
good_qemu=1:8.0

runs_32bit() { "$loader" --version >/dev/null 2>&1; }

[ "$(uname -s)" = Linux ] || exit 0
if [ ! -x "$loader" ]; then
  echo "setup-emulator: $loader is not installed (scripts/setup.sh installs wine32:i386)" >&2
  exit 1
fi
# An emulator registered before this script ran must be one that Wine can work with.
emulator_too_old() {
  [ -f "$entry" ] && [ "$(head -1 "$entry")" = enabled ] || return 1
  interpreter=$(sed -n 's/^interpreter //p' "$entry")
  major=$("$(readlink -f "$interpreter")" --version 2>/dev/null | sed -n 's/.* version \([0-9]*\)\..*/\1/p;q')
  [ -n "$major" ] && [ "$major" -lt 8 ]
}
if runs_32bit; then
  if emulator_too_old; then
    echo "setup-emulator: i386 programs run through $interpreter, qemu $major, which cannot run" \
      "Wine's programs; switch it off (echo -1 > $entry) and run this again" >&2
    exit 1
  fi
  exit 0
fi

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
suite="$codename-backports"
echo "This machine does not run 32-bit code: installing qemu-user from $suite and registering it for i386 programs with binfmt_misc (undo: echo -1 > $entry)."

if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  echo "setup-emulator: installing qemu-user needs root" >&2
  exit 1
fi

installed=$(dpkg-query -W -f='${Status} ${Version}' qemu-user 2>/dev/null | sed -n 's/^install ok installed //p')
if [ -z "$installed" ] || dpkg --compare-versions "$installed" lt "$good_qemu"; then
  if [ -z "$codename" ]; then
    echo "setup-emulator: /etc/os-release names no release, so there are no backports to take qemu-user from" >&2
    exit 1
  fi
  # The backports suite of the archive this machine's apt already uses, with the same key.
  list=/etc/apt/sources.list.d/$suite.sources
  if [ ! -f "$list" ]; then
    archive="" keyring=""
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] || continue
      # The first stanza whose suites include the release itself.
      found=$(awk -v want="$codename" '
        BEGIN { RS = ""; FS = "\n" }
        {
          uris = ""; suites = ""; key = ""
          for (i = 1; i <= NF; i++) {
            if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris) }
            if ($i ~ /^Suites:/) { suites = " " $i " "; sub(/^ Suites:/, "", suites) }
            if ($i ~ /^Signed-By:/) { key = $i; sub(/^Signed-By:[ \t]*/, "", key) }
          }
          if (uris != "" && suites ~ ("[ \t]" want "[ \t]")) { split(uris, u, " "); print u[1] " " key; exit }
        }' "$f")
      if [ -n "$found" ]; then
        archive=${found%% *} keyring=${found#* }
        [ "$keyring" = "$found" ] && keyring=""
        break
      fi
    done
    if [ -z "$archive" ] && [ -f /etc/apt/sources.list ]; then
      archive=$(awk -v want="$codename" '$1 == "deb" {
          sub(/\[[^]]*\][ \t]*/, ""); if ($3 == want) { print $2; exit } }' /etc/apt/sources.list)
    fi
    if [ -z "$archive" ]; then
      echo "setup-emulator: no apt source for $codename to take the backports suite from" >&2
      exit 1
    fi
    {
      echo "Types: deb"
      echo "URIs: $archive"
      echo "Suites: $suite"
      echo "Components: main"
      [ -n "$keyring" ] && echo "Signed-By: $keyring"
    } | $sudo tee "$list" >/dev/null
  fi
  # The backported package replaces an older qemu-user-static; that one is the user's to remove.
  if dpkg-query -W -f='${Status}' qemu-user-static 2>/dev/null | grep -q "install ok installed"; then
    echo "setup-emulator: qemu-user-static is installed and conflicts with qemu-user from $suite;" \
      "remove it, or register a qemu-i386 of your own" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  # Only the new suite's index is fetched; the others are as setup.sh left them.
  $sudo apt-get update -q -o Dir::Etc::sourcelist="$list" -o Dir::Etc::sourceparts=- \
    -o APT::Get::List-Cleanup=0
  $sudo apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=900 "qemu-user/$suite"
fi

if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
  $sudo mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
fi
if [ -e "$entry" ]; then
  # Registered before and switched off since.
  grep -qx enabled "$entry" || echo 1 | $sudo tee "$entry" >/dev/null
else
  # The package's own line; its F flag opens the emulator now, so the entry serves every
  # user and every mount namespace.
  line=$(grep -v '^[#;]' "$conf" | grep -m1 .)
  printf '%s\n' "$line" | $sudo tee /proc/sys/fs/binfmt_misc/register >/dev/null
fi

if ! runs_32bit; then
  echo "setup-emulator: $loader still does not run; $entry says:" >&2
  cat "$entry" >&2 2>/dev/null || true
  exit 1
fi
echo "32-bit code now runs through $(sed -n 's/^interpreter //p' "$entry")."
