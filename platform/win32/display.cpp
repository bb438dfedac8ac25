// The desktop on Windows: always there for a program with a window station of its own.
#include "../display.h"

#include <windows.h>

#include "guard.h"

namespace platform {

bool ConnectDesktop(Desktop& desktop, std::string&) {
  // A process started as another run's taskbar guard does that and ends here; it never
  // reaches the program.
  win32::GuardIfAsked();
  // The guard's start takes as long as a good part of the program's; it runs beside the
  // toolkit's, and the taskbar waits for it only when it is hidden.
  win32::StartTaskbarGuard();
  desktop.kind = Desktop::Windows;
  desktop.width = GetSystemMetrics(SM_CXSCREEN);
  desktop.height = GetSystemMetrics(SM_CYSCREEN);
  return true;
}

// The window station lasts as long as the program; there is no server to lose.
bool DesktopLost() { return false; }

}  // namespace platform
