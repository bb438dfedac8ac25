#!/bin/sh
# Installs the Debian packages that building, running and testing Vorlix need, when some are missing.
set -eu

packages="g++ cmake make pkg-config git libgtest-dev libbenchmark-dev
qt6-base-dev qt6-base-private-dev qt6-qpa-plugins libgl-dev clang libclang-rt-14-dev
libx11-dev libxau-dev libxcb1-dev libxcb-randr0-dev libxcb-shm0-dev libxcb-ewmh-dev libxcb-icccm4-dev libfontconfig-dev
fonts-wine fonts-liberation2 fonts-dejavu-core xdg-utils
xvfb xauth openbox tint2 xdotool wmctrl imagemagick x11-utils x11-xserver-utils x11-apps
xserver-xorg-core xserver-xorg-video-dummy python3 python3-pil appstream desktop-file-utils
libxfixes3 libxcursor1 adwaita-icon-theme strace dbus-daemon
libyuv-dev libopencv-core-dev
libwayland-dev libwayland-bin wayland-protocols librust-wayland-protocols-dev qt6-wayland qt6-base-private-dev
libsystemd-dev plasma-wayland-protocols kwin-wayland libgl1-mesa-dri
sway swaybg waybar grim wtype foot xwayland weston
g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest python3-pefile icoutils
wine wine64 wine32:i386 fonts-wine util-linux
libglib2.0-bin libxcomposite1 xterm
xfwm4 xfce4-panel xfdesktop4 xfconf marco mate-panel mate-settings-daemon-common mate-notification-daemon lxqt-panel i3-wm polybar
kwin-x11 plasma-desktop plasma-workspace metacity gnome-panel gnome-shell gjs
libpng-dev xdg-desktop-portal xdg-desktop-portal-gnome python3-gi dbus-bin"

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  sudo="sudo"
else
  echo "These packages are missing and installing them needs root:$missing" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Wine runs the 32-bit Windows build through Debian's i386 packages.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -q
# shellcheck disable=SC2086
$sudo apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=900 $missing
