// The desktop on Windows: always there for a program with a window station of its own.
#include "../display.h"

#include "guard.h"

namespace platform {

bool ConnectDesktop(std::string&) {
  // A process started as another run's taskbar guard does that and ends here; it never
  // reaches the program.
  win32::GuardIfAsked();
  return true;
}

// The window station lasts as long as the program; there is no server to lose.
bool DesktopLost() { return false; }

}  // namespace platform
