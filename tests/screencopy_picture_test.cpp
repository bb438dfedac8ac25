// Pictures as wlr-screencopy sends them, on outputs turned every way wl_output names, brought
// back into the orientation the user sees.
#include <gtest/gtest.h>
#include <wayland-client.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/wayland/screencopy.h"

namespace {

using platform::wayland::Area;
using platform::wayland::CopyScreencopyPicture;

// What the user sees, three pixels wide and two high, each pixel named by a letter:
//   a b c
//   d e f
// and the rows of the output's mode that each transform makes of it (the compositor turns the
// picture counter-clockwise by the transform's quarter turns, after mirroring it left to right
// for the flipped ones).
struct Turned {
  const char* name;
  std::int32_t transform;
  int width, height;
  const char* rows;
};

const Turned turnings[] = {
    {"normal", WL_OUTPUT_TRANSFORM_NORMAL, 3, 2, "abc"
                                                 "def"},
    {"90", WL_OUTPUT_TRANSFORM_90, 2, 3, "cf"
                                         "be"
                                         "ad"},
    {"180", WL_OUTPUT_TRANSFORM_180, 3, 2, "fed"
                                           "cba"},
    {"270", WL_OUTPUT_TRANSFORM_270, 2, 3, "da"
                                           "eb"
                                           "fc"},
    {"flipped", WL_OUTPUT_TRANSFORM_FLIPPED, 3, 2, "cba"
                                                   "fed"},
    {"flipped-90", WL_OUTPUT_TRANSFORM_FLIPPED_90, 2, 3, "ad"
                                                         "be"
                                                         "cf"},
    {"flipped-180", WL_OUTPUT_TRANSFORM_FLIPPED_180, 3, 2, "def"
                                                           "abc"},
    {"flipped-270", WL_OUTPUT_TRANSFORM_FLIPPED_270, 2, 3, "fc"
                                                           "eb"
                                                           "da"},
};

// A pixel of letter `c` in XRGB8888: blue, green, red and a spare byte, each its own value.
void Put(std::uint8_t* p, char c) {
  p[0] = static_cast<std::uint8_t>(c);
  p[1] = static_cast<std::uint8_t>(c + 0x20);
  p[2] = static_cast<std::uint8_t>(c + 0x40);
  p[3] = 0xee;
}

// The picture as the compositor sends it, rows `stride` bytes apart, bottom row first where
// `upsideDown`.
std::vector<std::uint8_t> Sent(const Turned& t, int stride, bool upsideDown) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stride) * t.height, 0x55);
  for (int y = 0; y < t.height; ++y)
    for (int x = 0; x < t.width; ++x)
      Put(bytes.data() + (upsideDown ? t.height - 1 - y : y) * stride + x * 4, t.rows[y * t.width + x]);
  return bytes;
}

// The letters of a 24-bit copy, row by row, '?' where a pixel is none of them.
std::string Letters(const std::vector<std::uint8_t>& rows, int width, int height, int stride) {
  std::string letters;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* q = rows.data() + y * stride + x * 3;
      const bool pixel = q[1] == q[0] + 0x20 && q[2] == q[0] + 0x40;
      letters += pixel ? static_cast<char>(q[0]) : '?';
    }
  return letters;
}

TEST(ScreencopyPicture, EveryTransformComesBackAsSeen) {
  for (const Turned& t : turnings)
    for (const bool upsideDown : {false, true}) {
      SCOPED_TRACE(std::string(t.name) + (upsideDown ? ", bottom row first" : ""));
      // Rows with room to spare after them, as compositors align them.
      const int stride = t.width * 4 + 8;
      const std::vector<std::uint8_t> sent = Sent(t, stride, upsideDown);
      std::vector<std::uint8_t> copy(2 * 9, 0);
      const Area whole{0, 0, 3, 2, copy.data(), 9};
      ASSERT_TRUE(CopyScreencopyPicture(sent.data(), t.width, t.height, stride, WL_SHM_FORMAT_XRGB8888, upsideDown,
                                        t.transform, whole));
      EXPECT_EQ(Letters(copy, 3, 2, 9), "abcdef");
    }
}

TEST(ScreencopyPicture, PartOfATurnedPictureAndWhatLiesPastIt) {
  // Two pixels from (2, 1) of the seen picture: "f" and one past its right side, which stays
  // as it was.
  const Turned& t = turnings[1];
  const std::vector<std::uint8_t> sent = Sent(t, t.width * 4, false);
  std::vector<std::uint8_t> copy(6, 0);
  const Area part{2, 1, 2, 1, copy.data(), 6};
  ASSERT_TRUE(CopyScreencopyPicture(sent.data(), t.width, t.height, t.width * 4, WL_SHM_FORMAT_XRGB8888, false,
                                    t.transform, part));
  EXPECT_EQ(Letters(copy, 2, 1, 6), "f?");
  EXPECT_EQ(copy[3], 0);
}

TEST(ScreencopyPicture, RedFirstFormatsAndUnknownOnes) {
  const Turned& t = turnings[2];
  std::vector<std::uint8_t> sent = Sent(t, t.width * 4, false);
  // The same pixels with red and blue swapped, as XBGR8888 holds them.
  for (std::size_t i = 0; i < sent.size(); i += 4) std::swap(sent[i], sent[i + 2]);
  std::vector<std::uint8_t> copy(2 * 9, 0);
  const Area whole{0, 0, 3, 2, copy.data(), 9};
  ASSERT_TRUE(CopyScreencopyPicture(sent.data(), 3, 2, 12, WL_SHM_FORMAT_XBGR8888, false, t.transform, whole));
  EXPECT_EQ(Letters(copy, 3, 2, 9), "abcdef");
  EXPECT_FALSE(CopyScreencopyPicture(sent.data(), 3, 2, 12, WL_SHM_FORMAT_RGB565, false, t.transform, whole));
}

}  // namespace
