// Pictures, and the decoders for Windows bitmap and icon files.
#include "picture.h"

#include <cstring>

#include "resource.h"

void TPicture::Assign(const TBitmap* bitmap) {
  bitmap_ = bitmap ? std::make_unique<TBitmap>(*bitmap) : nullptr;
}

void TPicture::LoadFromResource(std::string_view name) {
  const std::string_view bytes = ResourceBytes(name);
  if (bytes.substr(0, 2) == "BM")
    bitmap_ = DecodeBitmapFile(bytes);
  else
    bitmap_ = DecodeIconFile(bytes);
}

namespace {

std::uint32_t U32(std::string_view b, std::size_t at) {
  if (at + 4 > b.size()) throw Exception("The picture file is truncated");
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(std::string_view b, std::size_t at) {
  if (at + 2 > b.size()) throw Exception("The picture file is truncated");
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// A device-independent bitmap: the info header at `header`, pixels at `bits`. For icons
// the height is doubled and a 1-bit mask follows the colour rows.
std::unique_ptr<TBitmap> DecodeDib(std::string_view b, std::size_t header, std::size_t bits, bool icon) {
  const std::uint32_t size = U32(b, header);
  const int width = static_cast<int>(U32(b, header + 4));
  int height = static_cast<int>(U32(b, header + 8));
  const int depth = U16(b, header + 14);
  const std::uint32_t compression = U32(b, header + 16);
  std::uint32_t colours = U32(b, header + 32);
  if (size < 40 || compression != 0) throw Exception("Unsupported bitmap format");
  if (depth != 8 && depth != 24) throw Exception("Unsupported bitmap depth " + std::to_string(depth));
  const bool bottomUp = height > 0;
  if (height < 0) height = -height;
  if (icon) height /= 2;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) throw Exception("Invalid bitmap size");
  if (depth == 8 && colours == 0) colours = 256;
  const std::size_t palette = header + size;
  if (bits == 0) bits = palette + (depth == 8 ? colours * 4 : 0);
  const std::size_t stride = ((static_cast<std::size_t>(width) * depth + 31) / 32) * 4;
  const std::size_t maskStride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
  const std::size_t need = bits + stride * height + (icon ? maskStride * height : 0);
  if (need > b.size()) throw Exception("The picture file is truncated");

  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(icon ? pf32bit : pf24bit);
  bitmap->SetSize(width, height);
  const auto* data = reinterpret_cast<const unsigned char*>(b.data());
  const int out = bitmap->BytesPerPixel();
  for (int y = 0; y < height; ++y) {
    const int row = bottomUp ? height - 1 - y : y;
    const unsigned char* s = data + bits + stride * row;
    const unsigned char* m = data + bits + stride * height + maskStride * row;
    std::uint8_t* d = bitmap->ScanLine(y);
    for (int x = 0; x < width; ++x, d += out) {
      if (depth == 24) {
        std::memcpy(d, s + x * 3, 3);
      } else {
        const unsigned index = s[x];
        if (index >= colours) throw Exception("A pixel refers past the bitmap's palette");
        std::memcpy(d, data + palette + index * 4, 3);
      }
      if (icon) d[3] = (m[x / 8] >> (7 - x % 8)) & 1 ? 0 : 0xFF;
    }
  }
  return bitmap;
}

}  // namespace

std::unique_ptr<TBitmap> DecodeBitmapFile(std::string_view b) {
  if (b.substr(0, 2) != "BM") throw Exception("Not a bitmap file");
  return DecodeDib(b, 14, U32(b, 10), false);
}

std::unique_ptr<TBitmap> DecodeIconFile(std::string_view b) {
  if (U16(b, 0) != 0 || U16(b, 2) != 1 || U16(b, 4) < 1) throw Exception("Not an icon file");
  // The first image is the one the program shows.
  return DecodeDib(b, U32(b, 6 + 12), 0, true);
}
