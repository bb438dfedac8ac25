// The desktops the program runs on: each one's way of making the platform calls, as a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "display.h"
#include "screen.h"
#include "taskbar.h"

namespace platform {

// One desktop implementation. The screen context is each implementation's own type behind
// the public opaque one.
struct DesktopCalls {
  bool (*Connect)(std::string& reason);
  // The primary output's size in device pixels, and its name where the desktop names it.
  int (*ScreenWidth)();
  int (*ScreenHeight)();
  std::string (*PrimaryOutput)();
  // A desktop without them reads the screen only when the grab asks.
  void (*ReadScreenAhead)();
  void (*KeepScreen)();
  ScreenContext* (*GetScreenContext)();
  void (*ReleaseScreenContext)(ScreenContext* context);
  void (*CopyScreen)(ScreenContext* context, int x, int y, int width, int height, std::uint8_t* rows,
                     std::ptrdiff_t stride);
  void (*HideTaskbar)();
  void (*ShowTaskbar)();
  void (*KeepOffTaskbar)(WindowHandle window);
  // A desktop without it never says its server went away.
  bool (*Lost)() = nullptr;
};

namespace x11 {
extern const DesktopCalls calls;
}
namespace wayland {
extern const DesktopCalls calls;
}

}  // namespace platform
