// The primary screen: the picture of it the user saw, and a context to copy its pixels from.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Starts reading the primary screen as it shows now, beside whatever the program does next;
// made right after connecting, before the program shows or hides anything. The read is
// kept for the grab (CopyScreen). A desktop that reads only when asked does nothing here.
void ReadScreenAhead();
// Holds the primary screen as the user saw it, for the grab: the read started ahead, once it
// is done, or one made now. Before anything that changes what the screen shows (hiding the
// taskbar), so that the grab still gives the screen as it was.
void KeepScreen();

// A device context whose pixels are those of the primary screen, origin at its top-left.
class ScreenContext;
ScreenContext* GetScreenContext();
void ReleaseScreenContext(ScreenContext* context);

// Copies `width` x `height` pixels from (x, y) of the screen into rows of 24-bit pixels
// (blue, green, red), `stride` bytes apart, exactly as the user saw them: the picture kept
// (ReadScreenAhead, KeepScreen) where there is one.
//
// The page hand-over: where the copy is the whole kept picture, in its own layout (rows
// of whole 32-bit words, the first at `rows`), and `rows` starts on a page boundary in
// whole pages of the program's own private memory (a screen-sized bitmap's pixels, see
// toolkit/pixels.h), the kept picture's pages are moved in under `rows` rather than its
// bytes copied: what those pages held before is gone. Other memory gets a plain copy.
void CopyScreen(ScreenContext* context, int x, int y, int width, int height, std::uint8_t* rows,
                std::ptrdiff_t stride);

}  // namespace platform
