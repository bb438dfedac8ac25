// Pictures: what an image control shows, a bitmap of its own or nothing.
#pragma once

#include <memory>
#include <string_view>

#include "bitmap.h"

class TPicture : public TObject {
 public:
  // Keeps a copy of its own: the caller still owns `bitmap`.
  void Assign(const TBitmap* bitmap);
  // Loads a Windows bitmap (.bmp) or icon (.ico) from the embedded resources.
  void LoadFromResource(std::string_view name);
  const TBitmap* Bitmap() const { return bitmap_.get(); }
  bool Empty() const { return !bitmap_ || bitmap_->Empty(); }

 private:
  std::unique_ptr<TBitmap> bitmap_;
};

// Decoders for the two picture files the forms use; they raise Exception on a bad file.
// A 24-bit bitmap file stays 24-bit; an icon becomes 32-bit with its mask as alpha.
std::unique_ptr<TBitmap> DecodeBitmapFile(std::string_view bytes);
std::unique_ptr<TBitmap> DecodeIconFile(std::string_view bytes);
