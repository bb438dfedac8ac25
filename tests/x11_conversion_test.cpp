// The X11 grab's pixel conversion: every layout of true colour the program reads, in each
// byte order, becomes the same 24-bit rows, and the displays it does not read are turned down.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/x11/conversion.h"

namespace {

using platform::x11::PixelLayout;

struct LayoutCase {
  const char* name;
  int depth;
  int bitsPerPixel;
  bool msbFirst;
  std::uint32_t masks[3];  // red, green, blue
};

// What X servers offer in true colour: 8 bits a channel in 32 or 24 bits a pixel, either
// way round, with or without alpha above; 10 bits a channel; 5 and 6 bits in 16.
const LayoutCase kLayouts[] = {
    {"24 in 32 bits, least significant byte first", 24, 32, false, {0xFF0000, 0xFF00, 0xFF}},
    {"24 in 32 bits, most significant byte first", 24, 32, true, {0xFF0000, 0xFF00, 0xFF}},
    {"24 in 32 bits, red in the low byte", 24, 32, false, {0xFF, 0xFF00, 0xFF0000}},
    {"32 in 32 bits, alpha in the high byte", 32, 32, false, {0xFF0000, 0xFF00, 0xFF}},
    {"24 in 24 bits, least significant byte first", 24, 24, false, {0xFF0000, 0xFF00, 0xFF}},
    {"24 in 24 bits, most significant byte first", 24, 24, true, {0xFF0000, 0xFF00, 0xFF}},
    {"30 in 32 bits, least significant byte first", 30, 32, false, {0x3FF00000, 0xFFC00, 0x3FF}},
    {"30 in 32 bits, most significant byte first", 30, 32, true, {0x3FF00000, 0xFFC00, 0x3FF}},
    {"30 in 32 bits, red in the low bits", 30, 32, false, {0x3FF, 0xFFC00, 0x3FF00000}},
    {"16 in 16 bits (5-6-5), least significant byte first", 16, 16, false, {0xF800, 0x7E0, 0x1F}},
    {"16 in 16 bits (5-6-5), most significant byte first", 16, 16, true, {0xF800, 0x7E0, 0x1F}},
    {"15 in 16 bits (5-5-5), least significant byte first", 15, 16, false, {0x7C00, 0x3E0, 0x1F}},
    {"15 in 16 bits (5-5-5), most significant byte first", 15, 16, true, {0x7C00, 0x3E0, 0x1F}},
};

int Shift(std::uint32_t mask) {
  int shift = 0;
  while (!(mask >> shift & 1)) ++shift;
  return shift;
}

// A channel's value at (x, y): the darkest and brightest first, then values spread over the
// whole range, so that every level's rounding is met somewhere.
std::uint32_t Value(int x, int y, int channel, std::uint32_t max) {
  const int i = y * 13 + x;
  if (i < 2) return i == 0 ? 0 : max;
  return static_cast<std::uint32_t>((i * 2654435761u + static_cast<std::uint32_t>(channel) * 40503u) % (max + 1));
}

// The server's image of w x h pixels: each pixel's bits outside the masks set, as a depth-32
// server's alpha or a depth-30 server's top bits would be, and each line padded to 32 bits
// with bytes no pixel holds.
std::vector<std::uint8_t> ServerImage(const LayoutCase& l, int w, int h, std::size_t& bytesPerLine) {
  const int bytes = l.bitsPerPixel / 8;
  bytesPerLine = (static_cast<std::size_t>(w) * bytes + 3) / 4 * 4;
  std::vector<std::uint8_t> image(bytesPerLine * h, 0xA5);
  const std::uint32_t all = l.bitsPerPixel == 32 ? 0xFFFFFFFF : (1u << l.bitsPerPixel) - 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint32_t pixel = all & ~(l.masks[0] | l.masks[1] | l.masks[2]);
      for (int c = 0; c < 3; ++c) pixel |= Value(x, y, c, l.masks[c] >> Shift(l.masks[c])) << Shift(l.masks[c]);
      std::uint8_t* p = image.data() + y * bytesPerLine + static_cast<std::size_t>(x) * bytes;
      for (int b = 0; b < bytes; ++b) p[l.msbFirst ? bytes - 1 - b : b] = static_cast<std::uint8_t>(pixel >> (8 * b));
    }
  return image;
}

TEST(X11Conversion, EveryTrueColourLayoutGivesTheNearestOf256Levels) {
  // Widths around the fast path's steps of four pixels and the six it leaves to the plain loop.
  for (const LayoutCase& l : kLayouts)
    for (const int w : {1, 2, 5, 6, 7, 8, 13}) {
      SCOPED_TRACE(std::string(l.name) + ", " + std::to_string(w) + " pixels wide");
      PixelLayout layout;
      layout.depth = l.depth;
      layout.bitsPerPixel = l.bitsPerPixel;
      layout.scanlinePad = 32;
      layout.msbFirst = l.msbFirst;
      layout.trueColour = true;
      for (int c = 0; c < 3; ++c) layout.masks[c] = l.masks[c];
      const int h = 3;
      std::size_t bytesPerLine = 0;
      const std::vector<std::uint8_t> image = ServerImage(l, w, h, bytesPerLine);
      ASSERT_EQ(platform::x11::BytesPerLine(layout, w), bytesPerLine);
      // Rows with room to spare, which the conversion must leave as it found it.
      const std::ptrdiff_t stride = w * 3 + 5;
      std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride) * h, 0x5A);
      platform::x11::Convert(layout, image.data(), bytesPerLine, 0, w, h, rows.data(), stride);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
          for (int c = 0; c < 3; ++c) {
            const std::uint32_t max = l.masks[c] >> Shift(l.masks[c]);
            const auto expected = static_cast<int>(std::lround(Value(x, y, c, max) * 255.0 / max));
            // The rows hold blue, green, red.
            EXPECT_EQ(rows[y * stride + x * 3 + (2 - c)], expected) << "pixel " << x << "," << y << " channel " << c;
          }
        for (std::ptrdiff_t spare = w * 3; spare < stride; ++spare)
          EXPECT_EQ(rows[y * stride + spare], 0x5A) << "written past row " << y;
      }
    }
}

TEST(X11Conversion, OnlyTrueColourOf15BitsOrMoreIsRead) {
  struct Case {
    std::uint8_t visualClass;
    int depth;
    const char* refusal;  // what the reason names, or null where the display is read
  };
  const Case cases[] = {
      {XCB_VISUAL_CLASS_TRUE_COLOR, 15, nullptr},
      {XCB_VISUAL_CLASS_TRUE_COLOR, 16, nullptr},
      {XCB_VISUAL_CLASS_TRUE_COLOR, 24, nullptr},
      {XCB_VISUAL_CLASS_TRUE_COLOR, 30, nullptr},
      {XCB_VISUAL_CLASS_TRUE_COLOR, 32, nullptr},
      {XCB_VISUAL_CLASS_DIRECT_COLOR, 24, nullptr},
      {XCB_VISUAL_CLASS_TRUE_COLOR, 12, "12-bit TrueColor"},
      {XCB_VISUAL_CLASS_TRUE_COLOR, 8, "8-bit TrueColor"},
      {XCB_VISUAL_CLASS_DIRECT_COLOR, 8, "8-bit DirectColor"},
      {XCB_VISUAL_CLASS_PSEUDO_COLOR, 8, "8-bit PseudoColor"},
      {XCB_VISUAL_CLASS_PSEUDO_COLOR, 24, "24-bit PseudoColor"},
      {XCB_VISUAL_CLASS_STATIC_COLOR, 4, "4-bit StaticColor"},
      {XCB_VISUAL_CLASS_GRAY_SCALE, 8, "8-bit GrayScale"},
      {XCB_VISUAL_CLASS_STATIC_GRAY, 1, "1-bit StaticGray"},
      {6, 24, "24-bit unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("class " + std::to_string(c.visualClass) + ", depth " + std::to_string(c.depth));
    const std::string why = platform::x11::RefusedColours(c.visualClass, c.depth);
    if (!c.refusal) {
      EXPECT_EQ(why, "");
      continue;
    }
    EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
    EXPECT_NE(why.find("a true-colour display of 15 bits or more is needed"), std::string::npos) << why;
  }
}

}  // namespace
