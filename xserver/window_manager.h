// The window manager that runs on an X display, by the name it gives itself.
#pragma once

#include <xcb/xcb.h>

namespace xserver {

// The window managers whose ways the program works around; any other is Other, and no
// window manager at all is Other too.
enum class WindowManager { Other, Mutter, Openbox, Xfwm4, KWin };

// The window manager named on the check window of `root` (_NET_SUPPORTING_WM_CHECK), as
// GNOME Shell and the other shells on mutter, Openbox, xfwm4 and KWin name themselves.
// Read once in the process, on the connection of the first call: every connection the
// program makes is to the same display.
WindowManager RunningWindowManager(xcb_connection_t* c, xcb_window_t root);

}  // namespace xserver
