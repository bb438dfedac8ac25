// Reading rectangles of the screen into 24-bit rows, and the pictures of hidden windows.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::win32 {

// A piece of the screen: rows of 24-bit pixels (blue, green, red), 4-byte aligned.
struct Picture {
  RECT area{};  // screen coordinates
  std::ptrdiff_t stride = 0;
  std::vector<std::uint8_t> rows;
};

// Copies `area` of `screen` (whose origin is the screen's top-left corner) into `rows`,
// `stride` bytes apart, with one block copy through a device-independent bitmap.
// False when the system cannot make the bitmap; the rows are then untouched.
bool ReadScreen(HDC screen, const RECT& area, std::uint8_t* rows, std::ptrdiff_t stride);

// The primary screen, in device pixels.
RECT PrimaryScreen();

// What the windows the program hid looked like just before it hid them, so that a grab
// taken afterwards still shows the screen as the user saw it.
std::vector<Picture>& HiddenPictures();

}  // namespace platform::win32
