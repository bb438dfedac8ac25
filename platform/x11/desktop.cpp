// The X11 desktop's entry in the table of desktops.
#include "../desktop.h"

namespace platform::x11 {

// Defined beside the rest of each concept, in connection.cpp, screen.cpp and taskbar.cpp.
bool Connect(std::string& reason);
bool Lost();
int ScreenWidth();
int ScreenHeight();
void ReadPrimaryAhead();
void KeepPrimary();
class ScreenContext;
ScreenContext* GetScreenContext();
void ReleaseScreenContext(ScreenContext* context);
void CopyScreen(ScreenContext* context, int x, int y, int width, int height, std::uint8_t* rows,
                std::ptrdiff_t stride);
void HideTaskbar();
void ShowTaskbar();
void KeepOffTaskbar(WindowHandle window);

namespace {
ScreenContext* Own(platform::ScreenContext* context) { return reinterpret_cast<ScreenContext*>(context); }
}  // namespace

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
