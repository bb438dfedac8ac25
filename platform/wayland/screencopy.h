// A picture as wlr-screencopy sends it: the output's pixels in the rows of its mode, before
// the output's transform turns them the way the user sees them.
#pragma once

#include <cstdint>

#include "reading.h"

namespace platform::wayland {

// Where the user sees the pixels of a picture `width` x `height` in the rows of an output's
// mode, on an output with the given wl_output transform: the picture's pixel at (x, y) of the
// seen picture is at (x0 + x * columnX + y * rowX, y0 + x * columnY + y * rowY) of the mode's.
struct Untransform {
  int x0, y0, columnX, columnY, rowX, rowY;
};
Untransform Untransformed(std::int32_t transform, int width, int height);

// Copies `area`, in the output's own orientation as the user sees it, out of a picture of
// `width` x `height` pixels as the compositor sends it (`format` a wl_shm format with four
// bytes a pixel; the rows bottom first where `upsideDown`) from an output with the given
// wl_output transform. False for a pixel format it does not know.
bool CopyScreencopyPicture(const std::uint8_t* bytes, int width, int height, int stride, std::uint32_t format,
                           bool upsideDown, std::int32_t transform, const Area& area);

}  // namespace platform::wayland
