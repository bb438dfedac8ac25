// The program's own connection to the X server, and what it learns there once.
#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <string>

#include "conversion.h"

namespace platform::x11 {

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Intersects(const Rect& o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
  Rect Intersection(const Rect& o) const;
  bool operator==(const Rect&) const = default;
};

struct Desktop {
  xcb_connection_t* connection = nullptr;
  xcb_screen_t* screen = nullptr;
  int screenNumber = 0;
  xcb_ewmh_connection_t ewmh{};
  Rect primary;  // the primary monitor, in root coordinates
  PixelLayout layout;
  bool shm = false;  // MIT-SHM is offered and works
};

// The desktop, connected on first use; null when there is no X server.
Desktop* ConnectedDesktop();
// Connects now; false, with the reason, when there is no X server.
bool Connect(std::string& reason);
// Whether the server has gone away since the connection was made.
bool Lost();
// Waits until the server has handled every request sent so far.
void Sync(Desktop& d);

}  // namespace platform::x11
