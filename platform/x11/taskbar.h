// The taskbar on X11: the docks on the primary monitor, and the windows kept off them.
#pragma once

#include "../taskbar.h"

namespace platform::x11 {

// The X11 side of the calls in ../taskbar.h.
void HideTaskbar();
void ShowTaskbar();
void KeepOffTaskbar(WindowHandle window);

}  // namespace platform::x11
