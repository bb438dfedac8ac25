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
Desktop* Get();
// Connects now; false, with the reason, when there is no X server.
bool Connect(std::string& reason);
// Waits until the server has handled every request sent so far.
void Sync(Desktop& d);

// Reads `monitor` now and keeps it for the next grab of the screen, which takes it instead
// of what the screen shows by then; DropKeptScreen lets it go unused.
void KeepScreen(Desktop& d, const Rect& monitor);
// Starts reading the primary monitor on a thread of its own, to be kept as above; a
// KeepScreen or grab that follows waits for it.
void KeepScreenEarly(Desktop& d);
void DropKeptScreen();

}  // namespace platform::x11
