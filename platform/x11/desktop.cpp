// The X11 desktop's entry in the table of desktops.
#include "../desktop.h"

#include "connection.h"
#include "screen.h"
#include "taskbar.h"

namespace platform::x11 {

namespace {
// Turns the table's context back into the X11 one that the GetScreenContext entry below made and
// cast, so any context passed in must come from that entry.
ScreenContext* Own(platform::ScreenContext* context) { return reinterpret_cast<ScreenContext*>(context); }
}  // namespace

// The entries are matched to DesktopCalls' fields by position, so adding or moving a field there
// means adding or moving its entry here in step.
const DesktopCalls calls = {
    Connect,
    ScreenWidth,
    ScreenHeight,
    nullptr,
    ReadPrimaryAhead,
    KeepPrimary,
    [] { return reinterpret_cast<platform::ScreenContext*>(GetScreenContext()); },
    [](platform::ScreenContext* context) { ReleaseScreenContext(Own(context)); },
    [](platform::ScreenContext* context, int x, int y, int width, int height, std::uint8_t* rows,
       std::ptrdiff_t stride) { CopyScreen(Own(context), x, y, width, height, rows, stride); },
    HideTaskbar,
    ShowTaskbar,
    KeepOffTaskbar,
    Lost,
};

}  // namespace platform::x11
