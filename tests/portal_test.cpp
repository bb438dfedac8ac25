// The desktop portal's picture: the file its answer names, and each output's part of a picture
// of the whole desktop.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/wayland/portal.h"

namespace pw = platform::wayland;

TEST(PortalUri, NamesOnlyLocalFiles) {
  const struct {
    const char* uri;
    const char* path;
  } cases[] = {
      {"file:///home/user/Pictures/Screenshot.png", "/home/user/Pictures/Screenshot.png"},
      {"file:///tmp/Screenshot%20from%202026-12-16.png", "/tmp/Screenshot from 2026-12-16.png"},
      {"file://localhost/tmp/shot.png", "/tmp/shot.png"},
      {"file:///tmp/%C3%A9t%c3%a9.png", "/tmp/\xc3\xa9t\xc3\xa9.png"},
      // A stray percent sign is no escape, and stays.
      {"file:///tmp/100%.png", "/tmp/100%.png"},
      {"file:///tmp/a%2", "/tmp/a%2"},
      // A zero byte would cut the path short of what the portal meant.
      {"file:///tmp/a%00b.png", ""},
      {"file://otherhost/tmp/shot.png", ""},
      {"file:relative.png", ""},
      {"http://example.org/shot.png", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(pw::PathOfFileUri(c.uri), c.path) << c.uri;
}

namespace {

// Two outputs side by side: a left one at scale 1 (100 x 50 device pixels) and a right one at
// scale 2 (100 x 50 device pixels, 50 x 25 logical). GNOME draws the picture of the whole
// desktop at the largest scale: 300 x 100 pixels.
struct TwoOutputs {
  pw::Desktop desktop;
  pw::Output* left;
  pw::Output* right;
  TwoOutputs() {
    auto add = [&](int x, int logicalWidth, int logicalHeight) {
      auto o = std::make_unique<pw::Output>();
      o->width = 100;
      o->height = 50;
      o->x = x;
      o->logicalWidth = logicalWidth;
      o->logicalHeight = logicalHeight;
      desktop.outputs.push_back(std::move(o));
      return desktop.outputs.back().get();
    };
    left = add(0, 100, 50);
    right = add(100, 50, 25);
  }
};

// A picture whose every pixel says where it is: blue the column, green the row.
std::vector<std::uint8_t> Numbered(int width, int height) {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* q = &p[(static_cast<std::size_t>(y) * width + x) * 3];
      q[0] = static_cast<std::uint8_t>(x);
      q[1] = static_cast<std::uint8_t>(y);
      q[2] = static_cast<std::uint8_t>(x >> 8);
    }
  return p;
}

}  // namespace

TEST(PortalPicture, EachOutputIsCutOutAtItsDevicePixels) {
  TwoOutputs t;
  const std::vector<std::uint8_t> picture = Numbered(300, 100);
  const pw::Placement right = pw::PlaceInPicture(t.desktop, *t.right, 300, 100);
  EXPECT_EQ(right.left, 200);
  EXPECT_EQ(right.width, 100);
  EXPECT_EQ(right.height, 50);
  const pw::Placement left = pw::PlaceInPicture(t.desktop, *t.left, 300, 100);
  EXPECT_EQ(left.width, 200);
  EXPECT_EQ(left.height, 100);

  std::vector<std::uint8_t> rows(100 * 50 * 3, 0xee);
  std::string why;
  // The right output is in the picture at its own size: one to one.
  ASSERT_TRUE(pw::CopyFromPicture(picture.data(), 300, 100, 300 * 3, right, {0, 0, 100, 50, rows.data(), 300}, why))
      << why;
  EXPECT_EQ(rows[(7 * 100 + 9) * 3 + 0], 209);
  EXPECT_EQ(rows[(7 * 100 + 9) * 3 + 1], 7);
  // The left output is drawn twice its size: every other pixel of it.
  ASSERT_TRUE(pw::CopyFromPicture(picture.data(), 300, 100, 300 * 3, left, {0, 0, 100, 50, rows.data(), 300}, why))
      << why;
  EXPECT_EQ(rows[(7 * 100 + 9) * 3 + 0], 18);
  EXPECT_EQ(rows[(7 * 100 + 9) * 3 + 1], 14);
}

TEST(PortalPicture, OnlyTheAskedAreaWithinTheOutputIsWritten) {
  TwoOutputs t;
  const std::vector<std::uint8_t> picture = Numbered(300, 100);
  const pw::Placement right = pw::PlaceInPicture(t.desktop, *t.right, 300, 100);
  // A 20 x 10 area from (90, 45): only its top-left 10 x 5 pixels lie on the output.
  std::vector<std::uint8_t> rows(20 * 10 * 3, 0xee);
  std::string why;
  ASSERT_TRUE(pw::CopyFromPicture(picture.data(), 300, 100, 300 * 3, right, {90, 45, 20, 10, rows.data(), 60}, why));
  EXPECT_EQ(rows[0] | rows[2] << 8, 200 + 90);
  EXPECT_EQ(rows[1], 45);
  EXPECT_EQ(rows[(4 * 20 + 9) * 3 + 0] | rows[(4 * 20 + 9) * 3 + 2] << 8, 200 + 99);
  EXPECT_EQ(rows[(4 * 20 + 10) * 3], 0xee);
  EXPECT_EQ(rows[(5 * 20 + 0) * 3], 0xee);
}

TEST(PortalPicture, APictureThatLacksTheOutputIsAnError) {
  TwoOutputs t;
  const std::vector<std::uint8_t> picture = Numbered(150, 50);
  std::vector<std::uint8_t> rows(100 * 50 * 3);
  std::string why;
  // The output would reach one pixel beyond the picture's right edge.
  pw::Placement beyond = pw::PlaceInPicture(t.desktop, *t.right, 150, 50);
  beyond.left += 1;
  EXPECT_FALSE(pw::CopyFromPicture(picture.data(), 150, 50, 150 * 3, beyond, {0, 0, 100, 50, rows.data(), 300}, why));
  EXPECT_NE(why.find("does not hold"), std::string::npos) << why;
}
