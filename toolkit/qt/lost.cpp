// Ending the run at once, with the program's own line, when the X server goes away under Qt.
//
// When the server goes, Qt ends the process in one of several ways, depending on where it
// is: it says that its connection broke and calls exit; Xlib, under it, prints two lines of
// its own and calls exit; at its start it cannot connect, says that no platform plugin could
// be initialised and aborts, leaving a core file; or it finds a reply missing as it sets up
// its screens, says so, and may crash on. Each of these passes through Xlib's handler for
// a broken connection or through Qt's words, and is caught there before anything is
// printed; the program's one line stands for all of them. The panel comes back by the
// server's save-set.
#include "lost.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace qtbackend {

namespace {

const char* endLine = nullptr;
bool (*programLost)() = nullptr;
std::atomic<xcb_connection_t*> qtConnection{nullptr};
std::atomic<bool> qtConnected{false};

// Xlib calls this when it finds its connection broken; it must not return.
int OnBrokenConnection(Display*) { EndForLostDesktop(); }

}  // namespace

void WatchForLostDesktop(const char* line, bool (*lost)()) {
  if (!line) return;
  endLine = line;
  programLost = lost;
  XSetIOErrorHandler(OnBrokenConnection);
}

void WatchQtConnection(xcb_connection_t* connection) {
  qtConnection = connection;
  qtConnected = true;
  // Qt puts in a handler of its own as it connects, which only adds a warning before
  // Xlib's two lines.
  if (connection && endLine) XSetIOErrorHandler(OnBrokenConnection);
}

bool DesktopLost() {
  if (!endLine) return false;
  if (qtConnected) {
    xcb_connection_t* qt = qtConnection;
    return qt && xcb_connection_has_error(qt);
  }
  return programLost && programLost();
}

void EndForLostDesktop() {
  if (endLine) {
    // One write, so that nothing printed elsewhere at the same moment lands inside the line.
    const ssize_t written = write(STDERR_FILENO, endLine, std::strlen(endLine));
    (void)written;
  }
  _exit(1);
}

}  // namespace qtbackend
