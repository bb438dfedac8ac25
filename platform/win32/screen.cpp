// The primary screen on Windows: its system metrics, and the device context of the whole screen.
#include "../screen.h"

#include <algorithm>
#include <cstring>

#include "screen.h"

namespace platform {

class ScreenContext {
 public:
  HWND window;
  HDC dc;
};

// The screen is read when the grab asks; the taskbar keeps its own picture as it hides
// (HiddenPictures), which the grab lays back.
void ReadScreenAhead() {}
void KeepScreen() {}

ScreenContext* GetScreenContext() {
  // While none of the program's windows is shown, the thread has no active window, and the
  // context of the null window is that of the whole screen.
  HWND window = GetActiveWindow();
  return new ScreenContext{window, GetDC(window)};
}

void ReleaseScreenContext(ScreenContext* context) {
  if (!context) return;
  if (context->dc) ReleaseDC(context->window, context->dc);
  delete context;
}

void CopyScreen(ScreenContext* context, int x, int y, int width, int height, std::uint8_t* rows,
                std::ptrdiff_t stride) {
  if (!context || !context->dc || width <= 0 || height <= 0) return;
  const RECT wanted{x, y, x + width, y + height};
  if (!win32::ReadScreen(context->dc, wanted, rows, stride)) return;
  // The taskbar was hidden before the grab; lay its picture back where the user saw it.
  for (const win32::Picture& held : win32::HiddenPictures()) {
    RECT both;
    if (!IntersectRect(&both, &held.area, &wanted)) continue;
    const std::size_t bytes = static_cast<std::size_t>(both.right - both.left) * 3;
    for (LONG row = both.top; row < both.bottom; ++row)
      std::memcpy(rows + (row - y) * stride + (both.left - x) * 3,
                  held.rows.data() + (row - held.area.top) * held.stride + (both.left - held.area.left) * 3, bytes);
  }
}

}  // namespace platform

namespace platform::win32 {

RECT PrimaryScreen() { return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

std::vector<Picture>& HiddenPictures() {
  // Never destroyed: the taskbar may still be shown, and these dropped, by a static object's
  // destructor at the very end of the process.
  static auto* pictures = new std::vector<Picture>;
  return *pictures;
}

bool ReadScreen(HDC screen, const RECT& area, std::uint8_t* rows, std::ptrdiff_t stride) {
  const int width = area.right - area.left, height = area.bottom - area.top;
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down, as the toolkit's bitmaps are
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, /*section=*/nullptr, /*offset=*/0);
  if (!dib) return false;
  HDC memory = CreateCompatibleDC(screen);
  bool ok = false;
  if (memory) {
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    GdiFlush();
    const std::ptrdiff_t dibStride = (static_cast<std::ptrdiff_t>(width) * 3 + 3) & ~std::ptrdiff_t{3};
    const auto* from = static_cast<const std::uint8_t*>(bits);
    if (stride == dibStride) {
      std::memcpy(rows, from, static_cast<std::size_t>(dibStride) * height);
    } else {
      for (int row = 0; row < height; ++row)
        std::memcpy(rows + row * stride, from + row * dibStride, static_cast<std::size_t>(width) * 3);
    }
    SelectObject(memory, old);
    DeleteDC(memory);
    ok = true;
  }
  DeleteObject(dib);
  return ok;
}

}  // namespace platform::win32
