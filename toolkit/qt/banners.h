// Desktops that show banners above a full-screen window, and how a form stays above them.
#pragma once

namespace qtbackend {

// True on an X11 desktop that shows some banners above every full-screen window it manages:
// GNOME Shell (and the other shells on mutter) draws its own above all the windows it manages,
// KWin keeps urgent ones in a layer of their own above full-screen windows, and XFCE's notifier
// (xfce4-notifyd) shows its banners in windows that no window manager stacks, which lie above
// every window xfwm4 manages. Only a window the window manager leaves alone, and that raises
// itself above such windows as they come, lies above them there.
// FIXME: xfce4-notifyd run under another window manager still shows its banners over the
// flip screen there; the desktop is known by its window manager only.
bool BannersAboveFullScreen();

}  // namespace qtbackend
