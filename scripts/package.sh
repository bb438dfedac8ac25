#!/bin/sh
# Builds the releases into dist/: the Debian package vorlix_<version>_amd64.deb and the 32-bit
# Windows program vorlix.exe, with SHA256SUMS over every file there. The same commit gives
# the same bytes wherever and whenever it is built, so anyone can check a copy they were
# given against the source: every date is the last commit's, no path of the build folder
# is kept, and the archives' members go in a fixed order.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd -P)
"$top/scripts/setup.sh" package

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if [ "$(git -C "$top" rev-parse --show-toplevel 2>/dev/null)" = "$top" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct)
  else
    # A copy of the source without its history: the date of the changelog's last entry.
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$top/packaging/changelog" -S Timestamp)
  fi
fi
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C.UTF-8
umask 022
version=$(dpkg-parsechangelog -l "$top/packaging/changelog" -S Version)
arch=$(dpkg --print-architecture)
dist="$top/dist"
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
work="$top/build-package"
rm -rf "$work" "$dist"
mkdir -p "$work" "$dist"
# The sources' folder is named "." in debugging information and in any file name a
# compiler writes into the program.
prefix_map="-ffile-prefix-map=$top=."

echo "== Linux: vorlix_${version}_$arch.deb =="
# Debian's hardening flags (PIE, stack protector, FORTIFY, full RELRO, BIND_NOW), with the
# stack clash protection that dpkg-buildflags adds from Debian 13 on. (Its control-flow
# protection would be inert here: Debian 12's C library start files carry no such marking,
# so the linked program cannot.) CMake reads no CPPFLAGS: they go with the compilers' flags.
eval "$(cd "$top" && DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
extra="$CPPFLAGS -fstack-clash-protection $prefix_map"
CFLAGS="$CFLAGS $extra" CXXFLAGS="$CXXFLAGS $extra" \
  cmake -S "$top" -B "$work/linux" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DVORLIX_TESTS=OFF >/dev/null
unset CFLAGS CXXFLAGS CPPFLAGS LDFLAGS FFLAGS FCFLAGS OBJCFLAGS OBJCXXFLAGS GCJFLAGS DFLAGS
cmake --build "$work/linux" -j"$jobs"
root="$work/root"
DESTDIR="$root" cmake --install "$work/linux" >/dev/null
# Stripped as Debian's own tools strip: the symbols and the compiler's notes go.
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$root/usr/bin/vorlix"
doc="$root/usr/share/doc/vorlix"
mkdir -p "$doc" "$root/usr/share/man/man6"
gzip -9n <"$top/packaging/changelog" >"$doc/changelog.gz"
gzip -9n <"$top/packaging/vorlix.6" >"$root/usr/share/man/man6/vorlix.6.gz"
# The licence in Debian's machine-readable form, in the very words of LICENSE.
{
  printf 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n'
  printf 'Upstream-Name: Vorlix\n'
  printf 'Upstream-Contact: Marbrin Software, Inc. <help@marbrin.example>\n\n'
  printf 'Files: *\nCopyright: 2026 Marbrin Software, Inc.\nLicense: LicenseRef-Vorlix\n'
  tail -n +4 "$top/LICENSE" | sed 's/^$/./; s/^/ /'
} >"$doc/copyright"

# Depends from the libraries the program links, as dpkg-shlibdeps works them out; it reads
# the package's name from a control file, which a package built this way does not keep.
mkdir -p "$work/shlibs/debian"
printf 'Source: vorlix\n\nPackage: vorlix\nArchitecture: any\n' >"$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "$root/usr/bin/vorlix" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
# The program uses one function of Qt's private interface, which holds only with the very Qt
# it was built against: dpkg-shlibdeps pins qt6-base-abi for it.
case "$depends" in
  *qt6-base-abi*) ;;
  *) echo "dpkg-shlibdeps gave no qt6-base-abi: $depends" >&2; exit 1 ;;
esac
# Qt's Wayland backend, which no library link names: without it a Wayland desktop gets the
# program through Xwayland, which cannot show the desktop.
depends="$depends, qt6-wayland"
# Marbrin Software is a made-up company, so its mail address lies in a domain reserved for
# examples, which lintian takes for a mistake in the changelog.
mkdir -p "$root/usr/share/lintian/overrides"
cat >"$root/usr/share/lintian/overrides/vorlix" <<EOF
# Marbrin Software's mail address lies in a domain reserved for examples, on purpose.
bogus-mail-host-in-debian-changelog *
EOF

mkdir -p "$root/DEBIAN"
(cd "$root" && find usr -type f | sort | xargs md5sum) >"$root/DEBIAN/md5sums"
size=$(du -k -s --apparent-size --exclude=DEBIAN "$root" | cut -f1)
cat >"$root/DEBIAN/control" <<EOF
Package: vorlix
Version: $version
Architecture: $arch
Maintainer: "Marbrin Software, Inc." <help@marbrin.example>
Installed-Size: $size
Depends: $depends
Recommends: fonts-wine, xdg-utils
Section: misc
Priority: optional
Description: desktop prank that shows the screen upside down
 Vorlix takes a picture of the desktop and shows it turned over on the whole
 screen, with the panel hidden, so that windows, icons and the task bar all
 hang upside down. A click or a key ends the joke, and an about box says who
 made it. Nothing on the computer is changed.
 .
 It runs on X11 and on Wayland desktops that let programs copy the screen:
 sway and other wlroots compositors, KDE Plasma and GNOME Shell.
EOF
# Every file dated by the last commit, with the usual modes.
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/vorlix"
find "$root" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +
deb="$dist/vorlix_${version}_$arch.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "Built $deb"

echo "== Windows: vorlix.exe (32-bit) =="
CFLAGS="$prefix_map" CXXFLAGS="$prefix_map" \
  cmake -S "$top" -B "$work/win32" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/i686-w64-mingw32.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVORLIX_TESTS=OFF >/dev/null
cmake --build "$work/win32" -j"$jobs" --target vorlix
cp "$work/win32/vorlix.exe" "$dist/vorlix.exe"
touch --date="@$SOURCE_DATE_EPOCH" "$dist/vorlix.exe"

(cd "$dist" && sha256sum "vorlix_${version}_$arch.deb" vorlix.exe >SHA256SUMS)
echo "Built $dist:"
cat "$dist/SHA256SUMS"
