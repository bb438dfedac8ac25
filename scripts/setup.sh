#!/bin/sh
# Installs the Debian packages Vorlix needs, when some are missing, after saying in one line
# how much that is:
#   setup.sh run    what building and running the program need; with --demo also the
#                   virtual desktop that run.sh plays a run on when there is no desktop
#   setup.sh package what scripts/package.sh needs to build the releases
#   setup.sh [test] everything the test suite needs (other desktops, Wine, mingw-w64, ...)
set -eu

# Building: the compiler, CMake and the libraries' development files.
build_packages="g++ cmake make pkg-config qt6-base-dev qt6-base-private-dev libgl-dev
libx11-dev libxau-dev libxcb1-dev libxcb-randr0-dev libxcb-shm0-dev libxcb-ewmh-dev libxcb-icccm4-dev libfontconfig-dev
libwayland-dev libwayland-bin wayland-protocols librust-wayland-protocols-dev plasma-wayland-protocols
libsystemd-dev libpng-dev"
# Running: Qt's X11 and Wayland backends, the forms' face and the links' opener.
run_packages="qt6-qpa-plugins qt6-wayland fonts-wine xdg-utils"
# The throwaway virtual desktop of scripts/playthrough.py, with its screenshots.
demo_packages="xvfb xauth openbox tint2 xdotool imagemagick x11-utils x11-xserver-utils
python3 python3-pil python3-xlib"

# Testing: everything the suite's builds and desktops need.
test_packages="g++ cmake make pkg-config git libgtest-dev libbenchmark-dev
qt6-base-dev qt6-base-private-dev qt6-qpa-plugins libgl-dev clang libclang-rt-14-dev
libx11-dev libxau-dev libxcb1-dev libxcb-randr0-dev libxcb-shm0-dev libxcb-ewmh-dev libxcb-icccm4-dev libfontconfig-dev
fonts-wine fonts-liberation2 fonts-dejavu-core xdg-utils
xvfb xauth openbox tint2 xdotool imagemagick x11-utils x11-xserver-utils x11-apps
xserver-xorg-core xserver-xorg-video-dummy python3 python3-pil appstream desktop-file-utils
python3-pytest python3-pytest-timeout python3-pytest-subtests python3-xlib stress-ng
libxfixes3 libxcursor1 adwaita-icon-theme strace dbus-daemon
libyuv-dev libopencv-core-dev
libwayland-dev libwayland-bin wayland-protocols librust-wayland-protocols-dev qt6-wayland qt6-base-private-dev
libsystemd-dev plasma-wayland-protocols kwin-wayland libgl1-mesa-dri
sway swaybg waybar grim foot xwayland weston libxkbcommon-dev
g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest python3-pefile icoutils
wine wine64 wine32:i386 fonts-wine util-linux
libglib2.0-bin libxcomposite1 xterm
xfwm4 xfce4-panel xfdesktop4 xfconf xfce4-notifyd marco mate-panel mate-settings-daemon-common mate-notification-daemon lxqt-panel i3-wm polybar
kwin-x11 plasma-desktop plasma-workspace metacity gnome-panel gnome-shell gjs
libpng-dev xdg-desktop-portal xdg-desktop-portal-gnome python3-gi dbus-bin
dpkg-dev lintian devscripts appstream-compose"
# Packaging: the Windows cross-compiler, Debian's packaging tools, and git for the date of the
# last commit, which every file of a release carries.
package_packages="g++-mingw-w64-i686-posix dpkg-dev git"

case "${1:-test}" in
  run)
    packages="$build_packages $run_packages"
    need="building and running Vorlix"
    if [ "${2:-}" = --demo ]; then
      packages="$packages $demo_packages"
      need="$need, and its virtual desktop"
    fi
    ;;
  package) packages="$build_packages $package_packages" need="packaging Vorlix" ;;
  test) packages="$build_packages $run_packages $demo_packages $test_packages" need="testing Vorlix" ;;
  *) echo "usage: $0 [run [--demo] | package | test]" >&2; exit 2 ;;
esac

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  echo "These packages are missing and installing them needs root:$missing" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Wine runs the 32-bit Windows build through Debian's i386 packages; only the tests need it.
case " $missing " in
  *:i386*)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      $sudo dpkg --add-architecture i386
    fi
    ;;
esac
$sudo apt-get update -q >/dev/null
# What apt would add, dependencies included, counted before anything is installed.
# shellcheck disable=SC2086
added=$(apt-get install -s -q --no-install-recommends $missing | awk '/^Inst /{print $2}')
# shellcheck disable=SC2086
sizes=$(apt-cache show --no-all-versions $added 2>/dev/null |
  awk '/^Installed-Size:/{disk+=$2} /^Size:/{get+=$2} END{printf "%d MiB on disk, %d MiB to download", disk/1024, get/1048576}')
echo "Installing $(echo "$added" | grep -c .) packages ($sizes) for $need."
# shellcheck disable=SC2086
$sudo apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=900 $missing
