// Bitmaps: pixels held by the toolkit, in rows from the top, each row padded to 4 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "classes.h"

enum TPixelFormat { pf24bit, pf32bit };

// A copy of a bitmap shares the pixels with the original until either of them is written
// through the writable ScanLine; only then does the writer get pixels of its own. A
// pointer from the writable ScanLine stays good until the bitmap is next copied, sized or
// drawn over by StretchCopy.
//
// StretchCopy over the whole of a bitmap leaves the copy pending: the bitmap keeps a copy
// of the source and makes its own pixels only when they are first asked for, so that a
// reader that can turn rows as it goes (a window's painting) needs no second picture.
class TBitmap : public TObject {
 public:
  // The largest bitmap the toolkit makes; beyond it, sizing raises EOutOfResources.
  static constexpr int MaxSide = 32767;
  static constexpr std::size_t MaxBytes = std::size_t{1} << 30;

  int Width() const { return width_; }
  int Height() const { return height_; }
  TPixelFormat PixelFormat() const { return format_; }
  // Each of these keeps the picture where the old and new sizes overlap; new pixels are black.
  void SetWidth(int width);
  void SetHeight(int height);
  void SetPixelFormat(TPixelFormat format);
  void SetSize(int width, int height);

  int BytesPerPixel() const { return format_ == pf32bit ? 4 : 3; }
  std::ptrdiff_t Stride() const { return stride_; }
  std::uint8_t* ScanLine(int y);
  const std::uint8_t* ScanLine(int y) const;
  bool Empty() const { return width_ == 0 || height_ == 0; }

  // Where a pending copy takes its pixels from: the source (a copy of it, sharing its
  // pixels) and which way its rows and the pixels within them run. False when the bitmap's
  // pixels are its own already.
  bool PendingCopy(TBitmap& source, bool& reverseRows, bool& reverseColumns) const;

  bool operator==(const TBitmap& other) const;

 private:
  class Pixels;
  void Reshape(int width, int height, TPixelFormat format);
  void Unshare();
  void Realize() const;
  friend void StretchCopy(TBitmap& dest, int left, int top, int width, int height, const TBitmap& source);

  int width_ = 0;
  int height_ = 0;
  TPixelFormat format_ = pf24bit;
  std::ptrdiff_t stride_ = 0;
  std::shared_ptr<Pixels> pixels_;
  std::uint8_t* data_ = nullptr;
};

// The stretching block copy, as far as mirroring goes: the whole of `source` lands on
// the destination rectangle with origin (left, top) and signed extents (width, height).
// A negative extent makes the copy run backwards along that axis, starting at the origin;
// the magnitudes must equal the source's size, so nothing is scaled.
void StretchCopy(TBitmap& dest, int left, int top, int width, int height, const TBitmap& source);
