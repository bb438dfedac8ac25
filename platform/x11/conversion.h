// Pixels as the X server lays them out, converted to the grab's rows of 24-bit pixels.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "xserver/layout.h"

namespace platform::x11 {

// How the server lays out a pixel of the root window in an image it sends.
struct PixelLayout : xserver::PixelLayout {
  std::vector<std::uint32_t> palette;  // other visuals: pixel value to 0x00RRGGBB
};

// Qt draws only in true colour; on a colour-mapped or grey display its windows stay blank,
// so a display is read only in true colour of 15 bits or more. Why a root visual of class
// `visualClass` (XCB_VISUAL_CLASS_...) at `depth` bits is turned down, or nothing.
std::string RefusedColours(std::uint8_t visualClass, int depth);

// The length of a line of `width` pixels in an image the server sends, which pads each line
// to its scanline unit.
std::size_t BytesPerLine(const PixelLayout& layout, int width);

// `h` lines of `w` pixels, from pixel `firstX` of each, as the server lays them out
// `bytesPerLine` apart in `data`, to rows of 24-bit pixels (blue, green, red) `stride` apart;
// channels of other than 8 bits are widened or narrowed to the nearest of 256 levels.
void Convert(const PixelLayout& layout, const std::uint8_t* data, std::size_t bytesPerLine, int firstX, int w, int h,
             std::uint8_t* rows, std::ptrdiff_t stride);

}  // namespace platform::x11
