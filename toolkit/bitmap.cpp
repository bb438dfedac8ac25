// Bitmap storage and the mirroring block copy.
#include "bitmap.h"

#include <algorithm>
#include <cstring>

#include "mirror.h"
#include "pixels.h"

namespace {
std::ptrdiff_t StrideOf(int width, TPixelFormat format) {
  const std::ptrdiff_t bytes = static_cast<std::ptrdiff_t>(width) * (format == pf32bit ? 4 : 3);
  return (bytes + 3) & ~std::ptrdiff_t{3};
}

[[noreturn]] void OutOfStorage(int width, int height) {
  throw EOutOfResources("Not enough storage is available to process this command: a " + std::to_string(width) +
                        " x " + std::to_string(height) + " bitmap");
}
}  // namespace

// The memory behind one or more bitmaps that share it; it goes back to the system with
// the last of them. Until a pending copy is made, the memory is only reserved: the system
// gives it pages when it is first written.
class TBitmap::Pixels {
 public:
  explicit Pixels(std::size_t bytes) : bytes_(bytes), data_(pixels::Allocate(bytes)) {
    if (!data_) throw EOutOfResources("Not enough storage is available to process this command");
  }
  ~Pixels() { pixels::Release(data_, bytes_); }
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;
  std::uint8_t* Data() const { return data_; }
  std::size_t Bytes() const { return bytes_; }

  // The copy to make into this memory, rows of `stride` bytes, when first asked for.
  struct Copy {
    TBitmap source;
    std::ptrdiff_t stride;
    bool reverseRows, reverseColumns;
  };
  void Defer(Copy copy) { pending_ = std::make_unique<Copy>(std::move(copy)); }
  const Copy* Pending() const { return pending_.get(); }
  void Make() {
    if (!pending_) return;
    const Copy& c = *pending_;
    const int h = c.source.Height();
    CopyRows(data_ + (c.reverseRows ? (h - 1) * c.stride : 0), c.reverseRows ? -c.stride : c.stride,
             c.source.ScanLine(0), c.source.Stride(), c.source.Width(), h, c.source.BytesPerPixel(), c.reverseColumns);
    pending_.reset();
  }

 private:
  std::size_t bytes_;
  std::uint8_t* data_;
  std::unique_ptr<Copy> pending_;
};

std::uint8_t* TBitmap::ScanLine(int y) {
  if (pixels_.use_count() > 1) Unshare();
  Realize();
  return data_ + y * stride_;
}

const std::uint8_t* TBitmap::ScanLine(int y) const {
  Realize();
  return data_ + y * stride_;
}

void TBitmap::Realize() const {
  if (pixels_) pixels_->Make();
}

bool TBitmap::PendingCopy(TBitmap& source, bool& reverseRows, bool& reverseColumns) const {
  const Pixels::Copy* copy = pixels_ ? pixels_->Pending() : nullptr;
  if (!copy) return false;
  source = copy->source;
  reverseRows = copy->reverseRows;
  reverseColumns = copy->reverseColumns;
  return true;
}

void TBitmap::SetWidth(int width) { Reshape(width, height_, format_); }
void TBitmap::SetHeight(int height) { Reshape(width_, height, format_); }
void TBitmap::SetPixelFormat(TPixelFormat format) { Reshape(width_, height_, format); }
void TBitmap::SetSize(int width, int height) { Reshape(width, height, format_); }

void TBitmap::Reshape(int width, int height, TPixelFormat format) {
  if (width == width_ && height == height_ && format == format_) return;
  if (width < 0 || height < 0 || width > MaxSide || height > MaxSide) OutOfStorage(width, height);
  const std::ptrdiff_t stride = StrideOf(width, format);
  const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  if (bytes > MaxBytes) OutOfStorage(width, height);
  Realize();
  // Fresh memory comes zeroed from the system, black already: nothing is filled here.
  std::shared_ptr<Pixels> pixels = bytes ? std::make_shared<Pixels>(bytes) : nullptr;
  std::uint8_t* data = pixels ? pixels->Data() : nullptr;
  // Keep what overlaps, converting between 3 and 4 bytes per pixel where needed.
  const int rows = std::min(height, height_), cols = std::min(width, width_);
  const int from = BytesPerPixel(), to = format == pf32bit ? 4 : 3;
  for (int y = 0; y < rows; ++y) {
    const std::uint8_t* s = data_ + y * stride_;
    std::uint8_t* d = data + y * stride;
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
  data_ = data;
  width_ = width;
  height_ = height;
  format_ = format;
  stride_ = stride;
}

void TBitmap::Unshare() {
  Realize();
  auto own = std::make_shared<Pixels>(pixels_->Bytes());
  std::memcpy(own->Data(), data_, own->Bytes());
  pixels_ = std::move(own);
  data_ = pixels_->Data();
}

bool TBitmap::operator==(const TBitmap& other) const {
  if (width_ != other.width_ || height_ != other.height_ || format_ != other.format_) return false;
  if (data_ == other.data_) return true;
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
  // Over the whole destination, the copy waits until its pixels are wanted. The memory it
  // will go into is the destination's own when nothing else shares it, the source included.
  if (dest.Width() == w && dest.Height() == h) {
    TBitmap::Pixels::Copy copy{source, dest.Stride(), stepY < 0, stepX < 0};  // before dest changes: it may be source
    if (dest.pixels_.use_count() > 1) {
      dest.pixels_ = std::make_shared<TBitmap::Pixels>(dest.pixels_->Bytes());
      dest.data_ = dest.pixels_->Data();
    }
    dest.pixels_->Defer(std::move(copy));
    return;
  }
  // Row y of the source lands on row firstY + stepY * y, from its leftmost column on.
  const int bpp = source.BytesPerPixel();
  CopyRows(dest.ScanLine(firstY) + static_cast<std::ptrdiff_t>(std::min(firstX, lastX)) * bpp,
           stepY * dest.Stride(), source.ScanLine(0), source.Stride(), w, h, bpp, stepX < 0);
}
