// Pixels as the X server lays them out, converted to the grab's rows of 24-bit pixels.
#include "conversion.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>

namespace platform::x11 {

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

#if defined(__x86_64__) || defined(__i386__)
// Four pixels of 32 bits (blue, green, red, unused) to twelve bytes of 24-bit pixels. Each
// store writes four spare bytes past its twelve, which the next store or the plain tail
// overwrites; so that none lands past the row, it stops while six pixels or fewer remain.
__attribute__((target("ssse3"))) int PackSSSE3(const std::uint8_t* s, std::uint8_t* d, int w) {
  const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -128, -128, -128, -128);
  int x = 0;
  for (; x + 6 <= w; x += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * x),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x)), order));
  return x;
}

bool HaveSSSE3() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}
#else
int PackSSSE3(const std::uint8_t*, std::uint8_t*, int) { return 0; }
bool HaveSSSE3() { return false; }
#endif

}  // namespace

void Convert(const PixelLayout& l, const std::uint8_t* data, std::size_t bytesPerLine, int firstX, int w,
             int h, std::uint8_t* rows, std::ptrdiff_t stride) {
  // The common case, 32-bit pixels with 8 bits a channel, goes straight through.
  if (l.trueColour && l.bitsPerPixel == 32 && !l.msbFirst && l.masks[0] == 0xFF0000 && l.masks[1] == 0xFF00 &&
      l.masks[2] == 0xFF) {
    const bool vector = HaveSSSE3();
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* s = data + static_cast<std::size_t>(y) * bytesPerLine + static_cast<std::size_t>(firstX) * 4;
      std::uint8_t* d = rows + y * stride;
      int x = vector ? PackSSSE3(s, d, w) : 0;
      for (; x < w; ++x) {
        d[3 * x] = s[4 * x];
        d[3 * x + 1] = s[4 * x + 1];
        d[3 * x + 2] = s[4 * x + 2];
      }
    }
    return;
  }
  const Channel red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* line = data + static_cast<std::size_t>(y) * bytesPerLine;
    std::uint8_t* d = rows + y * stride;
    for (int x = firstX; x < firstX + w; ++x, d += 3) {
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

std::size_t BytesPerLine(const PixelLayout& l, int width) {
  const std::size_t bits = static_cast<std::size_t>(width) * l.bitsPerPixel;
  const std::size_t pad = static_cast<std::size_t>(std::max(8, l.scanlinePad));
  return (bits + pad - 1) / pad * pad / 8;
}

std::string RefusedColours(std::uint8_t visualClass, int depth) {
  static const char* const classes[] = {"StaticGray", "GrayScale", "StaticColor", "PseudoColor", "TrueColor", "DirectColor"};
  const bool trueColour = visualClass == XCB_VISUAL_CLASS_TRUE_COLOR || visualClass == XCB_VISUAL_CLASS_DIRECT_COLOR;
  if (trueColour && depth >= 15) return {};
  return "the display's colours (" + std::to_string(depth) + "-bit " + (visualClass < 6 ? classes[visualClass] : "unknown") +
         ") cannot be drawn in; a true-colour display of 15 bits or more is needed";
}

}  // namespace platform::x11
