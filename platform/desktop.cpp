// Choosing the desktop once, at start, and passing every platform call on to it.
#include "desktop.h"

#include <cstdlib>

namespace platform {

namespace {

// A Wayland session names its compositor in WAYLAND_DISPLAY; anything else is X11. This is
// the one place that reads it: the toolkit is told what was chosen (Desktop::kind).
bool OnWayland() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return wayland && *wayland;
}

const DesktopCalls& Current() {
  static const DesktopCalls& chosen = OnWayland() ? wayland::calls : x11::calls;
  return chosen;
}

}  // namespace

bool ConnectDesktop(Desktop& desktop, std::string& reason) {
  const DesktopCalls& calls = Current();
  if (!calls.Connect(reason)) return false;
  desktop.kind = &calls == &wayland::calls ? Desktop::Wayland : Desktop::X11;
  desktop.primaryOutput = calls.PrimaryOutput ? calls.PrimaryOutput() : std::string();
  desktop.width = calls.ScreenWidth();
  desktop.height = calls.ScreenHeight();
  return true;
}
bool DesktopLost() { return Current().Lost && Current().Lost(); }

void ReadScreenAhead() {
  if (Current().ReadScreenAhead) Current().ReadScreenAhead();
}
void KeepScreen() {
  if (Current().KeepScreen) Current().KeepScreen();
}
ScreenContext* GetScreenContext() { return Current().GetScreenContext(); }
void ReleaseScreenContext(ScreenContext* context) { Current().ReleaseScreenContext(context); }
void CopyScreen(ScreenContext* context, int x, int y, int width, int height, std::uint8_t* rows,
                std::ptrdiff_t stride) {
  Current().CopyScreen(context, x, y, width, height, rows, stride);
}

void HideTaskbar() { Current().HideTaskbar(); }
void ShowTaskbar() { Current().ShowTaskbar(); }
void KeepOffTaskbar(WindowHandle window) { Current().KeepOffTaskbar(window); }

}  // namespace platform
