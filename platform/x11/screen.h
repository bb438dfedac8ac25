// The primary screen on X11: its size, its grab, and the picture of it kept for the grab.
#pragma once

#include <cstddef>
#include <cstdint>

#include "connection.h"

namespace platform::x11 {

// The X11 side of the calls in ../screen.h, and the primary monitor's size that
// ConnectDesktop reports.
int ScreenWidth();
int ScreenHeight();
class ScreenContext;
ScreenContext* GetScreenContext();
void ReleaseScreenContext(ScreenContext* context);
void CopyScreen(ScreenContext* context, int x, int y, int width, int height, std::uint8_t* rows,
                std::ptrdiff_t stride);

// The X11 side of ReadScreenAhead and KeepScreen in ../screen.h: the primary monitor read on
// a thread of its own, and kept for the next grab of the screen, which takes it instead of
// what the screen shows by then; DropKeptScreen lets it go unused.
void ReadPrimaryAhead();
void KeepPrimary();
void DropKeptScreen();

}  // namespace platform::x11
