// The screen object: the primary monitor's place and size.
#pragma once

#include "control.h"

class TScreen {
 public:
  // In device pixels, as the screen's own pixels are counted.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  // The same monitor in form pixels, the units forms are laid out in (96 to the inch);
  // on a scaled desktop a form pixel spans several device pixels.
  TRect Bounds() const;
};

extern TScreen* Screen;
