// The screen object on Win32: the primary monitor, whose corner is the desktop's origin.
#include <windows.h>

#include "../screen.h"
#include "peer.h"

namespace {
TScreen instance;
}  // namespace

TScreen* Screen = &instance;

int TScreen::Left() const { return 0; }
int TScreen::Top() const { return 0; }
int TScreen::Width() const { return GetSystemMetrics(SM_CXSCREEN); }
int TScreen::Height() const { return GetSystemMetrics(SM_CYSCREEN); }

TRect TScreen::Bounds() const {
  const int dpi = win32backend::Dpi();
  return {0, 0, MulDiv(Width(), 96, dpi), MulDiv(Height(), 96, dpi)};
}
