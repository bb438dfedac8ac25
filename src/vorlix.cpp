// The program's entry: the application's title and the order in which its windows are made.
// The C library's stdio, not <iostream>: two lines of output are not worth the streams'
// machinery, which would make up more than half of the Windows executable.
#include <cstdio>
#include <exception>
#include <string>

#include "copyright.h"
#include "main.h"
#include "platform/display.h"
#include "platform/screen.h"
#include "splash.h"
#include "toolkit/application.h"

int main() {
  // Without a desktop there is nothing to turn over; say so in one line and touch nothing.
  std::string reason;
  platform::Desktop desktop;
  if (!platform::ConnectDesktop(desktop, reason)) {
    std::fprintf(stderr, "vorlix: %s\n", reason.c_str());
    return 1;
  }
  // The screen as the user sees it now, before the program shows or hides anything, read
  // while the toolkit starts.
  platform::ReadScreenAhead();
  // The toolkit speaks to the desktop the platform connected to, and covers its primary output.
  static constexpr TDesktop::TKind kinds[] = {TDesktop::dkX11, TDesktop::dkWayland, TDesktop::dkWindows};
  Application->SetDesktop({kinds[desktop.kind], desktop.primaryOutput, desktop.width, desktop.height});
  // Should the X server go away during the run, the run ends with one line of its own and
  // nothing of the toolkit's; the server's save-set gives the panel back. Only X11 is
  // watched so: a Wayland compositor that goes takes its panel with it, and Qt ends the run
  // its own way.
  Application->EndWhenDesktopLost("vorlix: lost the connection to the display\n", platform::DesktopLost);
  try {
    Application->Initialize();
    Application->SetTitle("Vorlix - by Marbrin Software, Inc.");
    Application->CreateForm(frmMain);
    Application->CreateForm(frmSplash);
    Application->CreateForm(frmCopyright);
    Application->Run();
  } catch (const std::exception& e) {
    // A setting the toolkit cannot show its windows at gets here, before anything is
    // hidden; otherwise only a broken build (a form file that does not load). A taskbar
    // hidden by then comes back by itself: on X11 when the program's connection closes, on
    // Windows through the taskbar guard. On Wayland the program hides none.
    std::fprintf(stderr, "vorlix: %s\n", e.what());
    return 1;
  }
  return 0;
}
