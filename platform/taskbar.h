// The desktop's taskbar: hiding it, showing it again, and keeping the program off it.
#pragma once

#include <cstdint>

namespace platform {

// A native window, as the desktop names it.
using WindowHandle = std::uintptr_t;

// Hides the taskbar of the primary screen; without one, nothing happens.
void HideTaskbar();
// Shows the taskbar again.
void ShowTaskbar();
// Keeps `window` off taskbars, pagers and task switchers.
void KeepOffTaskbar(WindowHandle window);

}  // namespace platform
