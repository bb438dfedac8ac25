// Desktops that show banners above a full-screen window, and how a form stays above them.
#pragma once

namespace qtbackend {

// True on an X11 desktop that shows some banners above every full-screen window it manages:
// GNOME Shell (and the other shells on mutter) draws its own above all the windows it manages,
// and KWin keeps urgent ones in a layer of their own above full-screen windows. Only a window
// the window manager leaves alone lies above them there.
// FIXME: a notifier whose banners are windows no window manager stacks (xfce4-notifyd) maps
// them above everything that shows, whatever window manager runs; the form that fills the
// screen does not yet raise itself above them.
bool BannersAboveFullScreen();

}  // namespace qtbackend
