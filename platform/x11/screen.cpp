// The primary screen on X11: the RandR primary monitor, read through the program's own connection.
#include "../screen.h"

#include <cstring>

#include "connection.h"

namespace platform {

class ScreenContext {
 public:
  x11::Rect monitor;
};

int ScreenWidth() {
  x11::Desktop* d = x11::Get();
  return d ? d->primary.width : 0;
}

int ScreenHeight() {
  x11::Desktop* d = x11::Get();
  return d ? d->primary.height : 0;
}

ScreenContext* GetScreenContext() {
  x11::Desktop* d = x11::Get();
  return new ScreenContext{d ? d->primary : x11::Rect{}};
}

void ReleaseScreenContext(ScreenContext* context) { delete context; }

namespace {

// Where a channel's mask sits, and how to widen it to 8 bits.
struct Channel {
  int shift = 0;
  std::uint32_t max = 0;
  explicit Channel(std::uint32_t mask) {
    if (!mask) return;
    while (!(mask & 1)) mask >>= 1, ++shift;
    max = mask;
  }
  std::uint8_t Get(std::uint32_t pixel) const {
    if (!max) return 0;
    const std::uint32_t v = (pixel >> shift) & max;
    return static_cast<std::uint8_t>(max == 0xFF ? v : (v * 255 + max / 2) / max);
  }
};

std::uint32_t ReadPixel(const std::uint8_t* p, int bits, bool msb, int x) {
  switch (bits) {
    case 32: return msb ? std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]
                        : std::uint32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0];
    case 24: return msb ? std::uint32_t(p[0]) << 16 | p[1] << 8 | p[2] : std::uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
    case 16: return msb ? std::uint32_t(p[0]) << 8 | p[1] : std::uint32_t(p[1]) << 8 | p[0];
    case 8: return p[0];
    case 4: return (x & 1) == msb ? p[0] & 0xF : p[0] >> 4;
    default: return 0;
  }
}

void Convert(const x11::PixelLayout& l, const x11::RawImage& raw, std::uint8_t* rows, std::ptrdiff_t stride) {
  const int w = raw.area.width, h = raw.area.height;
  // The common case, 32-bit pixels with 8 bits a channel, goes straight through.
  if (l.trueColour && l.bitsPerPixel == 32 && !l.msbFirst && l.masks[0] == 0xFF0000 && l.masks[1] == 0xFF00 &&
      l.masks[2] == 0xFF) {
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = raw.data.data() + static_cast<std::size_t>(y) * raw.bytesPerLine;
      std::uint8_t* d = rows + y * stride;
      for (int x = 0; x < w; ++x, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
      }
    }
    return;
  }
  const Channel red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* line = raw.data.data() + static_cast<std::size_t>(y) * raw.bytesPerLine;
    std::uint8_t* d = rows + y * stride;
    for (int x = 0; x < w; ++x, d += 3) {
      const std::uint8_t* p = line + (static_cast<std::size_t>(x) * l.bitsPerPixel) / 8;
      const std::uint32_t pixel = ReadPixel(p, l.bitsPerPixel, l.msbFirst, x);
      if (l.trueColour) {
        d[0] = blue.Get(pixel);
        d[1] = green.Get(pixel);
        d[2] = red.Get(pixel);
      } else {
        const std::uint32_t rgb = pixel < l.palette.size() ? l.palette[pixel] : 0;
        d[0] = rgb & 0xFF;
        d[1] = (rgb >> 8) & 0xFF;
        d[2] = (rgb >> 16) & 0xFF;
      }
    }
  }
}

// Lays the pictures of hidden windows over a fresh read, where they overlap.
void Overlay(const x11::PixelLayout& l, x11::RawImage& raw) {
  for (const x11::RawImage& held : x11::HiddenPictures()) {
    const x11::Rect both = raw.area.Intersection(held.area);
    if (both.width == 0) continue;
    // Whole bytes only: every layout the overlay meets has at least 8 bits a pixel.
    const int bpp = l.bitsPerPixel / 8;
    if (bpp == 0) continue;
    for (int y = both.y; y < both.y + both.height; ++y) {
      const std::uint8_t* s = held.data.data() + static_cast<std::size_t>(y - held.area.y) * held.bytesPerLine +
                              static_cast<std::size_t>(both.x - held.area.x) * bpp;
      std::uint8_t* d = raw.data.data() + static_cast<std::size_t>(y - raw.area.y) * raw.bytesPerLine +
                        static_cast<std::size_t>(both.x - raw.area.x) * bpp;
      std::memcpy(d, s, static_cast<std::size_t>(both.width) * bpp);
    }
  }
}

}  // namespace

void CopyScreen(ScreenContext* context, int x, int y, int width, int height, std::uint8_t* rows,
                std::ptrdiff_t stride) {
  x11::Desktop* d = x11::Get();
  if (!d || !context || width <= 0 || height <= 0) return;
  // Only the monitor the context stands for; pixels beyond it stay as they were.
  const x11::Rect& m = context->monitor;
  const x11::Rect wanted = x11::Rect{m.x + x, m.y + y, width, height}.Intersection(m);
  // A picture kept when the taskbar was hidden is what the user saw; a fresh read is not.
  x11::RawImage raw;
  for (const x11::RawImage& held : x11::HiddenPictures())
    if (held.area == wanted) raw = held;
  if (raw.data.empty()) raw = x11::Fetch(*d, wanted);
  if (raw.area.width == 0 || raw.data.empty()) return;
  Overlay(d->layout, raw);
  const std::ptrdiff_t offset = (raw.area.y - (m.y + y)) * stride + (raw.area.x - (m.x + x)) * 3;
  Convert(d->layout, raw, rows + offset, stride);
}

}  // namespace platform
