// Bitmap storage and the mirroring block copy.
#include "bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
std::ptrdiff_t StrideOf(int width, TPixelFormat format) {
  const std::ptrdiff_t bytes = static_cast<std::ptrdiff_t>(width) * (format == pf32bit ? 4 : 3);
  return (bytes + 3) & ~std::ptrdiff_t{3};
}
}  // namespace

void TBitmap::SetWidth(int width) { Reshape(width, height_, format_); }
void TBitmap::SetHeight(int height) { Reshape(width_, height, format_); }
void TBitmap::SetPixelFormat(TPixelFormat format) { Reshape(width_, height_, format); }
void TBitmap::SetSize(int width, int height) { Reshape(width, height, format_); }

void TBitmap::Reshape(int width, int height, TPixelFormat format) {
  if (width == width_ && height == height_ && format == format_) return;
  if (width < 0 || height < 0 || width > MaxSide || height > MaxSide)
    throw EOutOfResources("Not enough storage is available to process this command: a " +
                          std::to_string(width) + " x " + std::to_string(height) + " bitmap");
  const std::ptrdiff_t stride = StrideOf(width, format);
  const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  if (bytes > MaxBytes)
    throw EOutOfResources("Not enough storage is available to process this command: a " +
                          std::to_string(width) + " x " + std::to_string(height) + " bitmap");
  std::vector<std::uint8_t> pixels;
  try {
    pixels.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfResources("Not enough storage is available to process this command");
  }
  // Keep what overlaps, converting between 3 and 4 bytes per pixel where needed.
  const int rows = std::min(height, height_), cols = std::min(width, width_);
  const int from = BytesPerPixel(), to = format == pf32bit ? 4 : 3;
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* s = ScanLine(y);
    std::uint8_t* d = pixels.data() + y * stride;
    if (from == to) {
      std::memcpy(d, s, static_cast<std::size_t>(cols) * to);
    } else {
      for (int x = 0; x < cols; ++x) {
        d[x * to] = s[x * from];
        d[x * to + 1] = s[x * from + 1];
        d[x * to + 2] = s[x * from + 2];
        if (to == 4) d[x * to + 3] = 0xFF;
      }
    }
  }
  pixels_ = std::move(pixels);
  width_ = width;
  height_ = height;
  format_ = format;
  stride_ = stride;
}

bool TBitmap::operator==(const TBitmap& other) const {
  if (width_ != other.width_ || height_ != other.height_ || format_ != other.format_) return false;
  const std::size_t row = static_cast<std::size_t>(width_) * BytesPerPixel();
  for (int y = 0; y < height_; ++y)
    if (std::memcmp(ScanLine(y), other.ScanLine(y), row) != 0) return false;
  return true;
}

void StretchCopy(TBitmap& dest, int left, int top, int width, int height, const TBitmap& source) {
  const int w = source.Width(), h = source.Height();
  if (std::abs(width) != w || std::abs(height) != h)
    throw Exception("StretchCopy: only copies at the source's own size are supported");
  if (dest.PixelFormat() != source.PixelFormat())
    throw Exception("StretchCopy: the bitmaps' pixel formats differ");
  if (w == 0 || h == 0) return;
  // A negative extent starts at the origin and runs backwards, so the rectangle covers
  // origin, origin - 1, ..., origin - (n - 1): origin W - 1 with extent -W covers W - 1 .. 0.
  const int stepX = width < 0 ? -1 : 1, stepY = height < 0 ? -1 : 1;
  const int firstX = left, firstY = top;
  const int lastX = firstX + stepX * (w - 1), lastY = firstY + stepY * (h - 1);
  if (std::min(firstX, lastX) < 0 || std::max(firstX, lastX) >= dest.Width() ||
      std::min(firstY, lastY) < 0 || std::max(firstY, lastY) >= dest.Height())
    throw Exception("StretchCopy: the destination rectangle lies outside the bitmap");
  const int bpp = source.BytesPerPixel();
  const std::size_t row = static_cast<std::size_t>(w) * bpp;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = source.ScanLine(y);
    std::uint8_t* d = dest.ScanLine(firstY + stepY * y);
    if (stepX > 0) {
      std::memcpy(d + static_cast<std::ptrdiff_t>(firstX) * bpp, s, row);
    } else if (bpp == 3) {
      std::uint8_t* p = d + static_cast<std::ptrdiff_t>(firstX) * 3;
      for (int x = 0; x < w; ++x, p -= 3, s += 3) {
        p[0] = s[0];
        p[1] = s[1];
        p[2] = s[2];
      }
    } else {
      std::uint8_t* p = d + static_cast<std::ptrdiff_t>(firstX) * 4;
      for (int x = 0; x < w; ++x, p -= 4, s += 4) std::memcpy(p, s, 4);
    }
  }
}
