// The connection to the desktop that the program's own desktop calls go through.
#pragma once

#include <string>

namespace platform {

// Opens the connection; false, with a reason fit for one line of output, when there is no desktop.
bool ConnectDesktop(std::string& reason);

// Whether the desktop's server has gone (it ended, or it dropped the program's connection),
// asked of the server itself: a server that is there answers at once.
bool DesktopLost();

}  // namespace platform
