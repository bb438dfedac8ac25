// Fonts as the forms describe them: a face name and a pixel height.
#pragma once

#include <string>

#include "classes.h"

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

struct TFont {
  std::string Name = "MS Sans Serif";
  // Negative: the character height in pixels, as the classic forms store it.
  int Height = -11;
  TColor Color = clWindowText;
  TFontStyles Style = 0;
  int Charset = 1;  // DEFAULT_CHARSET; text is single-byte whatever it says

  // The pixel height to ask the system for.
  int PixelHeight() const { return Height < 0 ? -Height : (Height > 0 ? Height : 11); }
};
