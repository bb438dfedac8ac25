// The connection to the desktop that the program's own desktop calls go through.
#pragma once

#include <string>

namespace platform {

// Opens the connection; false, with a reason fit for one line of output, when there is no desktop.
bool ConnectDesktop(std::string& reason);

}  // namespace platform
