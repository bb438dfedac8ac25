// The Wayland desktop's entry in the table of desktops.
#include "../desktop.h"

#include "connection.h"

namespace platform::wayland {

// Defined beside the rest of each concept, in screen.cpp and taskbar.cpp.
int ScreenWidth();
int ScreenHeight();
std::string PrimaryOutput();
// This namespace's own context type, distinct from platform::ScreenContext; the table converts the
// public opaque pointer to it and back.
class ScreenContext;
ScreenContext* GetScreenContext();
void ReleaseScreenContext(ScreenContext* context);
void CopyScreen(ScreenContext* context, int x, int y, int width, int height, std::uint8_t* rows,
                std::ptrdiff_t stride);
void HideTaskbar();
void ShowTaskbar();
void KeepOffTaskbar(WindowHandle window);

namespace {
// The table's slots take the public opaque type, so the lambdas below pass each pointer through
// here before calling this namespace's functions.
ScreenContext* Own(platform::ScreenContext* context) { return reinterpret_cast<ScreenContext*>(context); }
}  // namespace

// Filled in DesktopCalls' field order. The two nulls are ReadScreenAhead and KeepScreen, so the
// platform wrappers skip them and the screen is read only when the grab asks. Lost keeps its null
// default, so DesktopLost answers false here.
const DesktopCalls calls = {
    Connect,
    ScreenWidth,
    ScreenHeight,
    PrimaryOutput,
    nullptr,
    nullptr,
    [] { return reinterpret_cast<platform::ScreenContext*>(GetScreenContext()); },
    [](platform::ScreenContext* context) { ReleaseScreenContext(Own(context)); },
    [](platform::ScreenContext* context, int x, int y, int width, int height, std::uint8_t* rows,
       std::ptrdiff_t stride) { CopyScreen(Own(context), x, y, width, height, rows, stride); },
    HideTaskbar,
    ShowTaskbar,
    KeepOffTaskbar,
};

}  // namespace platform::wayland
