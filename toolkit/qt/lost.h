// Ending the run at once, with the program's own line, when the X server goes away under Qt.
#pragma once

#include <xcb/xcb.h>

namespace qtbackend {

// From here on, a connection that Xlib finds broken ends the process with `line` and
// status 1, and so does any word of Qt's while the desktop is gone; until Qt has a
// connection of its own, `lost` (the program's own check) says whether it is. Before Qt
// connects, since it connects through Xlib.
void WatchForLostDesktop(const char* line, bool (*lost)());
// Qt's own connection, once Qt has made it: from then on, gone means that this connection
// broke (the server ended, or it dropped Qt's connection alone). Null when Qt lets it go.
void WatchQtConnection(xcb_connection_t* connection);
// Whether the desktop is gone; false before WatchForLostDesktop.
bool DesktopLost();
// Writes the line and ends the process, without a core file and without running anything
// of the program or of Qt on the way out.
[[noreturn]] void EndForLostDesktop();

}  // namespace qtbackend
