// The screen object: the primary monitor's place and size, in device pixels.
#pragma once

class TScreen {
 public:
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
};

extern TScreen* Screen;
