// The primary screen: its size, and a context to copy its pixels from.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The primary screen's size in device pixels.
int ScreenWidth();
int ScreenHeight();

// A device context whose pixels are those of the primary screen, origin at its top-left.
class ScreenContext;
ScreenContext* GetScreenContext();
void ReleaseScreenContext(ScreenContext* context);

// Copies `width` x `height` pixels from (x, y) of the screen into rows of 24-bit pixels
// (blue, green, red), `stride` bytes apart, exactly as the user saw them.
void CopyScreen(ScreenContext* context, int x, int y, int width, int height, std::uint8_t* rows,
                std::ptrdiff_t stride);

}  // namespace platform
