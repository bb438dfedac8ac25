// Qt's own X connection, as the Qt backend speaks on it itself: the connection, the screen
// its windows live on, that screen's pixel layout and the window manager.
#pragma once

#include <xcb/xcb.h>

#include <optional>

#include "xserver/layout.h"
#include "xserver/reply.h"
#include "xserver/window_manager.h"

namespace qtbackend {

// Qt's connection to the X server; null before Qt runs and when Qt runs on another platform
// (Wayland, offscreen).
xcb_connection_t* QtConnection();
// The screen Qt's windows live on (the display's default screen); null without QtConnection.
const xcb_screen_t* QtScreen();
// How the root window of that screen stores its pixels, learned once; Qt gives its windows
// the screen's own visual unless they are see-through, which no form is. None without
// QtConnection.
const std::optional<xserver::PixelLayout>& RootLayout();
// The window manager on Qt's display; Other without QtConnection.
xserver::WindowManager RunningWindowManager();

}  // namespace qtbackend
