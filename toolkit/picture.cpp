// Pictures, and the decoders for Windows bitmap and icon files.
#include "picture.h"

#include <cstring>

#include "resource.h"

void TPicture::Assign(const TBitmap* bitmap) {
  bitmap_ = bitmap ? std::make_unique<TBitmap>(*bitmap) : nullptr;
}

void TPicture::LoadFromResource(std::string_view name) {
  const std::string_view bytes = FindResource(name);
  if (bytes.substr(0, 2) == "BM")
    bitmap_ = DecodeBitmapFile(bytes);
  else
    bitmap_ = DecodeIconFile(bytes);
}

namespace {

// Offsets are 64-bit so that the sums of a file's own offsets and sizes cannot wrap, even
// where std::size_t has 32 bits.
std::uint32_t U32(std::string_view b, std::uint64_t at) {
  if (at > b.size() || b.size() - at < 4) throw Exception("The picture file is truncated");
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(std::string_view b, std::uint64_t at) {
  if (at > b.size() || b.size() - at < 2) throw Exception("The picture file is truncated");
  const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// A device-independent bitmap: the info header at `header`, pixels at `bits`, or right after
// the palette when `bits` is 0. For icons the height is doubled and a 1-bit mask follows the
// colour rows. Everything the header points at must lie inside `b`.
std::unique_ptr<TBitmap> DecodeDib(std::string_view b, std::uint64_t header, std::uint64_t bits, bool icon) {
  const std::uint64_t size = U32(b, header);
  if (size < 40) throw Exception("Unsupported bitmap format");
  if (size > b.size() - header) throw Exception("The bitmap's header runs past the end of the file");
  const std::int32_t width = static_cast<std::int32_t>(U32(b, header + 4));
  // Widened before it is negated: the height of a top-down bitmap may be INT_MIN.
  std::int64_t height = static_cast<std::int32_t>(U32(b, header + 8));
  const int depth = U16(b, header + 14);
  const std::uint32_t compression = U32(b, header + 16);
  std::uint64_t colours = U32(b, header + 32);
  if (compression != 0) throw Exception("Unsupported bitmap format");
  if (depth != 8 && depth != 24) throw Exception("Unsupported bitmap depth " + std::to_string(depth));
  const bool bottomUp = height > 0;
  if (height < 0) height = -height;
  if (icon) height /= 2;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) throw Exception("Invalid bitmap size");
  const std::uint64_t palette = header + size;
  if (depth == 8) {
    if (colours == 0) colours = 256;
    if (colours > 256) throw Exception("Invalid bitmap palette of " + std::to_string(colours) + " colours");
    if (colours * 4 > b.size() - palette) throw Exception("The bitmap's palette runs past the end of the file");
  }
  if (bits == 0) bits = palette + (depth == 8 ? colours * 4 : 0);
  const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * depth + 31) / 32) * 4;
  const std::uint64_t maskStride = ((static_cast<std::uint64_t>(width) + 31) / 32) * 4;
  const std::uint64_t need = bits + (stride + (icon ? maskStride : 0)) * static_cast<std::uint64_t>(height);
  if (need > b.size()) throw Exception("The bitmap's pixels run past the end of the file");

  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(icon ? pf32bit : pf24bit);
  bitmap->SetSize(width, static_cast<int>(height));
  const auto* data = reinterpret_cast<const unsigned char*>(b.data());
  const int out = bitmap->BytesPerPixel();
  for (int y = 0; y < height; ++y) {
    const std::uint64_t row = bottomUp ? height - 1 - y : y;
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
  const std::uint64_t count = U16(b, 4);
  if (U16(b, 0) != 0 || U16(b, 2) != 1 || count < 1) throw Exception("Not an icon file");
  if (6 + 16 * count > b.size()) throw Exception("The icon's directory runs past the end of the file");
  // The first image is the one the program shows; it must lie wholly inside the file, and
  // its bitmap must lie wholly inside the image's own bytes.
  const std::uint64_t bytes = U32(b, 6 + 8), offset = U32(b, 6 + 12);
  if (offset > b.size() || bytes > b.size() - offset) throw Exception("The icon's image runs past the end of the file");
  return DecodeDib(b.substr(offset, bytes), 0, 0, true);
}
