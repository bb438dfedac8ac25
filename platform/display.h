// The connection to the desktop that the program's own desktop calls go through, and what
// it finds there: which desktop it is and which output the program covers.
#pragma once

#include <string>

namespace platform {

// The desktop as found when connecting. It is decided here once; the program hands it to
// the toolkit, which then speaks to the same desktop and covers the same output.
struct Desktop {
  enum Kind { X11, Wayland, Windows };
  Kind kind = X11;
  // The name the desktop gives its primary output (wl_output's name on Wayland); empty
  // where it goes by none, or the desktop's own idea of the primary one needs no name.
  std::string primaryOutput;
  // The primary output's size in device pixels, as the output is turned.
  int width = 0, height = 0;
};

// Opens the connection and says what it found; false, with a reason fit for one line of
// output, when there is no desktop.
bool ConnectDesktop(Desktop& desktop, std::string& reason);

// Whether the desktop's server has gone (it ended, or it dropped the program's connection),
// asked of the server itself: a server that is there answers at once.
bool DesktopLost();

}  // namespace platform
