// Image controls: the settings, sizing and see-through pixels they share on every desktop.
#include "image.h"

// The picture is loaded as soon as its setting is read; sizing to it waits for Loaded, once
// AutoSize and Align are known.
bool TImage::SetProperty(const std::string& name, const TFormValue& v, const TReader& reader) {
  if (name == "AutoSize") AutoSize = TReader::Boolean(v);
  else if (name == "Stretch") Stretch = TReader::Boolean(v);
  else if (name == "Center") Center = TReader::Boolean(v);
  else if (name == "Transparent") Transparent = TReader::Boolean(v);
  else if (name == "Picture.Resource") Picture.LoadFromResource(TReader::String(v));
  else return TControl::SetProperty(name, v, reader);
  return true;
}

void TImage::Loaded() { PictureChanged(); }

void TImage::PictureChanged() {
  // The bitmap's size is adopted only for a non-empty picture on an unaligned control; Changed
  // then updates the native side either way.
  if (AutoSize && !Picture.Empty() && Align == alNone) {
    Width = Picture.Bitmap()->Width();
    Height = Picture.Bitmap()->Height();
  }
  Changed();
}

TBitmap AlphaBitmap(const TBitmap& bitmap, bool transparent) {
  const int w = bitmap.Width(), h = bitmap.Height();
  TBitmap alpha;
  alpha.SetPixelFormat(pf32bit);
  alpha.SetSize(w, h);
  // Returning here keeps a zero-height bitmap from reading row h−1, which would be −1.
  if (alpha.Empty()) return alpha;
  // The bottom-left pixel names the colour that lets the form show through.
  const std::uint8_t* key = bitmap.ScanLine(h - 1);
  const int bpp = bitmap.BytesPerPixel();
  const bool keyed = transparent && bpp == 3;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* s = bitmap.ScanLine(y);
    std::uint8_t* d = alpha.ScanLine(y);
    for (int x = 0; x < w; ++x, s += bpp, d += 4) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      // A 32-bit source keeps its own alpha. A keyed 24-bit pixel matching the key's three bytes
      // gets 0, and every other pixel gets 0xFF.
      d[3] = bpp == 4 ? s[3] : keyed && s[0] == key[0] && s[1] == key[1] && s[2] == key[2] ? 0 : 0xFF;
    }
  }
  return alpha;
}
