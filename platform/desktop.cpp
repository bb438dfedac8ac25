// Choosing the desktop once, at start, and passing every platform call on to it.
#include "desktop.h"

#include <cstdlib>

#include "display.h"

namespace platform {

namespace {

// A Wayland session names its compositor in WAYLAND_DISPLAY; anything else is X11. The
// toolkit applies the same rule, so that both speak to the same desktop.
const DesktopCalls& Current() {
  static const DesktopCalls& chosen = [] {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland ? wayland::calls : x11::calls;
  }();
  return chosen;
}

}  // namespace

bool ConnectDesktop(std::string& reason) { return Current().Connect(reason); }
bool DesktopLost() { return Current().Lost && Current().Lost(); }

int ScreenWidth() { return Current().ScreenWidth(); }
int ScreenHeight() { return Current().ScreenHeight(); }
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
