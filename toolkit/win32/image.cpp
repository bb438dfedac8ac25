// Image controls on Win32: the picture drawn from the toolkit's own pixels, with its transparency.
#include <windows.h>

#include "../form.h"
#include "../image.h"
#include "peer.h"

namespace {

using namespace win32backend;

// The picture's see-through pixels, premultiplied as GDI's blending wants them: an icon's
// mask, or a transparent bitmap's bottom-left colour.
HBITMAP MakeAlpha(const TBitmap& bitmap, bool transparent) {
  const int w = bitmap.Width(), h = bitmap.Height();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // rows from the top, as the toolkit keeps them
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib || !bits) return dib;
  const TBitmap straight = AlphaBitmap(bitmap, transparent);
  auto* d = static_cast<std::uint8_t*>(bits);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = straight.ScanLine(y);
    for (int x = 0; x < w; ++x, s += 4, d += 4) {
      const unsigned a = s[3];
      d[0] = static_cast<std::uint8_t>(s[0] * a / 255);
      d[1] = static_cast<std::uint8_t>(s[1] * a / 255);
      d[2] = static_cast<std::uint8_t>(s[2] * a / 255);
      d[3] = static_cast<std::uint8_t>(a);
    }
  }
  GdiFlush();
  return dib;
}

// Where the picture goes in the control: on a form that is the screen, one picture pixel
// per device pixel; elsewhere it grows with the form around it.
RECT PictureRect(const TImage& image, const RECT& client) {
  const TBitmap& b = *image.Picture.Bitmap();
  if (image.Stretch) return client;
  const bool deviceSized = image.Parent() && image.Parent()->CoversScreen();
  const int w = deviceSized ? b.Width() : Scale(b.Width());
  const int h = deviceSized ? b.Height() : Scale(b.Height());
  int x = 0, y = 0;
  if (image.Center) {
    x = (client.right - w) / 2;
    y = (client.bottom - h) / 2;
  }
  return RECT{x, y, x + w, y + h};
}

void DrawPicture(const TImage& image, HDC dc, const RECT& at) {
  const TBitmap& b = *image.Picture.Bitmap();
  const int w = at.right - at.left, h = at.bottom - at.top;
  if (HBITMAP alpha = image.GetPeer()->alpha) {
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, alpha);
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    GdiAlphaBlend(dc, at.left, at.top, w, h, source, 0, 0, b.Width(), b.Height(), blend);
    SelectObject(source, old);
    DeleteDC(source);
    return;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = b.Width();
  info.bmiHeader.biHeight = -b.Height();
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<WORD>(b.BytesPerPixel() * 8);
  info.bmiHeader.biCompression = BI_RGB;
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchDIBits(dc, at.left, at.top, w, h, 0, 0, b.Width(), b.Height(), b.ScanLine(0), &info, DIB_RGB_COLORS,
                SRCCOPY);
}

LRESULT CALLBACK ImageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (CommonMessage(window, message, wParam, lParam, result)) return result;
  auto* image = dynamic_cast<TImage*>(ControlOf(window));
  if (message != WM_PAINT || !image || !image->GetPeer()) return DefWindowProcW(window, message, wParam, lParam);
  RECT client;
  GetClientRect(window, &client);
  if (!image->GetPeer()->alpha && !image->Picture.Empty()) {
    // An opaque picture goes straight to the screen (the flip screen's is the whole
    // screen); only what it leaves uncovered shows the form.
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    const RECT at = PictureRect(*image, client);
    DrawPicture(*image, dc, at);
    ExcludeClipRect(dc, at.left, at.top, at.right, at.bottom);
    PaintParentBackground(window, dc);
    EndPaint(window, &ps);
    return 0;
  }
  PaintBuffered(window, [&](HDC dc, const RECT& area) {
    PaintParentBackground(window, dc);
    if (!image->Picture.Empty()) DrawPicture(*image, dc, PictureRect(*image, area));
  });
  return 0;
}

}  // namespace

void TImage::CreatePeer() {
  RegisterClassOnce(L"TImage", ImageProc);
  peer_ = new Peer;
  peer_->window = CreateWindowExW(0, L"TImage", L"", WS_CHILD, 0, 0, 0, 0, Parent()->GetPeer()->window, nullptr,
                                  Instance(), this);
}

void TImage::SyncPeer() {
  if (peer_->alpha) DeleteObject(peer_->alpha);
  peer_->alpha = nullptr;
  if (!Picture.Empty() && (Transparent || Picture.Bitmap()->PixelFormat() == pf32bit))
    peer_->alpha = MakeAlpha(*Picture.Bitmap(), Transparent);
  TControl::SyncPeer();
}
