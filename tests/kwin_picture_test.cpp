// Pictures as KWin's screenshot service sends them, copied into the grab's 24-bit rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/wayland/kwin.h"

namespace {

using platform::wayland::Area;
using platform::wayland::CopyKWinPicture;

// Two pixels, red then blue, in each format's own bytes.
struct Format {
  const char* name;
  std::uint32_t number;
  std::vector<std::uint8_t> redThenBlue;
};

std::vector<std::uint8_t> Native(std::uint32_t a, std::uint32_t b) {
  std::vector<std::uint8_t> bytes(8);
  std::memcpy(bytes.data(), &a, 4);
  std::memcpy(bytes.data() + 4, &b, 4);
  return bytes;
}

const Format formats[] = {
    {"RGB32", 4, Native(0xffff0000, 0xff0000ff)},
    {"ARGB32", 5, Native(0xffff0000, 0xff0000ff)},
    {"ARGB32_Premultiplied", 6, Native(0xffff0000, 0xff0000ff)},
    {"RGB888", 13, {0xff, 0, 0, 0, 0, 0xff}},
    {"RGBX8888", 16, {0xff, 0, 0, 0xff, 0, 0, 0xff, 0xff}},
    {"RGBA8888", 17, {0xff, 0, 0, 0xff, 0, 0, 0xff, 0xff}},
    {"RGBA8888_Premultiplied", 18, {0xff, 0, 0, 0xff, 0, 0, 0xff, 0xff}},
    {"BGR888", 29, {0, 0, 0xff, 0xff, 0, 0}},
};

TEST(KWinPicture, EveryFormatBecomesBlueFirstRows) {
  for (const Format& f : formats) {
    // Two rows with room to spare at the end of each, as a QImage aligns them.
    const std::uint32_t stride = static_cast<std::uint32_t>(f.redThenBlue.size()) + 4;
    std::vector<std::uint8_t> bytes;
    for (int row = 0; row < 2; ++row) {
      bytes.insert(bytes.end(), f.redThenBlue.begin(), f.redThenBlue.end());
      bytes.insert(bytes.end(), 4, 0xee);
    }
    std::vector<std::uint8_t> rows(2 * 6, 0x55);
    std::string why;
    ASSERT_TRUE(CopyKWinPicture(bytes.data(), bytes.size(), 2, 2, stride, f.number, Area{0, 0, 2, 2, rows.data(), 6},
                                why))
        << f.name << ": " << why;
    const std::vector<std::uint8_t> expected = {0, 0, 0xff, 0xff, 0, 0, 0, 0, 0xff, 0xff, 0, 0};
    EXPECT_EQ(rows, expected) << f.name;
  }
}

TEST(KWinPicture, AreaIsCutOutOfThePictureAndWhatLiesOutsideIsLeft) {
  // A 3 x 2 picture whose every pixel says where it is: blue = column, green = row.
  std::vector<std::uint8_t> bytes;
  for (std::uint8_t row = 0; row < 2; ++row)
    for (std::uint8_t col = 0; col < 3; ++col) bytes.insert(bytes.end(), {col, row, 0x80, 0xff});
  // Two pixels from (2, 1): one inside the picture, one beyond its right edge.
  std::vector<std::uint8_t> rows(6, 0x55);
  std::string why;
  ASSERT_TRUE(CopyKWinPicture(bytes.data(), bytes.size(), 3, 2, 12, 5, Area{2, 1, 2, 1, rows.data(), 6}, why)) << why;
  EXPECT_EQ(rows, (std::vector<std::uint8_t>{2, 1, 0x80, 0x55, 0x55, 0x55}));
}

TEST(KWinPicture, DescriptionsTheBytesDoNotBearOutAreRefused) {
  const std::vector<std::uint8_t> bytes(64, 0);
  struct Case {
    const char* what;
    std::uint32_t width, height, stride, format;
    std::size_t size;
  } cases[] = {
      {"rows narrower than the width", 4, 2, 12, 5, 64},
      {"fewer bytes than the rows", 4, 4, 16, 5, 63},
      {"no pixels", 0, 0, 0, 5, 64},
      {"a size beyond any screen", 0x10000, 0x10000, 0x40000, 5, 64},
      {"an unknown pixel format", 2, 2, 8, 24, 64},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> rows(3 * 64, 0);
    std::string why;
    EXPECT_FALSE(
        CopyKWinPicture(bytes.data(), c.size, c.width, c.height, c.stride, c.format, Area{0, 0, 8, 8, rows.data(), 24}, why))
        << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

}  // namespace
