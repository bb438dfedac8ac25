// Qt's primary screen made the output that the desktop calls primary.
#pragma once

#include <string>

namespace qtbackend {

// On Wayland, where Qt takes the first output it was told of for the primary screen, makes
// the output named `name` (the one the desktop calls primary, as the program's desktop calls
// found it) Qt's primary screen, which every form and the screen object follow. Nothing
// changes for an empty name or one that no screen of Qt's bears.
void FollowDesktopPrimary(const std::string& name);

}  // namespace qtbackend
