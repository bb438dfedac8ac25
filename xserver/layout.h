// How an X server lays out the pixels of a visual in the images it sends and takes.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace xserver {

struct PixelLayout {
  int depth = 24;
  int bitsPerPixel = 32;
  int scanlinePad = 32;
  bool msbFirst = false;  // the server's image byte order
  std::uint8_t visualClass = XCB_VISUAL_CLASS_TRUE_COLOR;
  bool trueColour = true;  // TrueColor or DirectColor: the masks say where each channel is
  std::uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};  // red, green, blue

  // True for 32-bit pixels of 8 bits a channel, blue in the lowest byte and stored lowest
  // byte first, at depth 24 or 32: a 24-bit picture widened to 32 bits a pixel goes in as
  // it is.
  bool TakesWidenedRows() const;
};

// The layout of `visual`, at the depth the server lists it under; none when no screen of
// the server has the visual or the server has no image format for its depth.
std::optional<PixelLayout> LayoutOfVisual(const xcb_setup_t* setup, xcb_visualid_t visual);

}  // namespace xserver
