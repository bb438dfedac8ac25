// Turning the picture over: the pixel mapping of every mode, and the random draw of the mode.
#include <gtest/gtest.h>

#include <cstring>

#include "main.h"
#include "toolkit/bitmap.h"

class FlipTest : public testing::Test {
 protected:
  static std::unique_ptr<TBitmap> Turn(FlipMode mode, const TBitmap& source) {
    const FlipFlags f = FlagsOf(mode);
    return TfrmMain::MirrorBitmap(f.flipVertical, f.flipHorizontal, source);
  }

  // Every pixel different from every other, so that a misplaced one shows.
  static TBitmap Pattern(int w, int h, TPixelFormat format = pf24bit) {
    TBitmap b;
    b.SetPixelFormat(format);
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = b.ScanLine(y) + x * b.BytesPerPixel();
        const unsigned n = static_cast<unsigned>(y * w + x) * 2654435761u;
        for (int c = 0; c < b.BytesPerPixel(); ++c) p[c] = static_cast<std::uint8_t>(n >> (8 * c));
      }
    return b;
  }

  static const std::uint8_t* At(const TBitmap& b, int x, int y) { return b.ScanLine(y) + x * b.BytesPerPixel(); }
};

TEST_F(FlipTest, EveryPixelLandsWhereTheModeSays) {
  const int sizes[][2] = {{1, 1}, {7, 1}, {1, 5}, {2, 2}, {3, 4}, {5, 3}, {33, 17}, {640, 3}};
  for (TPixelFormat format : {pf24bit, pf32bit})
    for (const auto& size : sizes)
      for (FlipMode mode : {fmMirror, fmFlip, fmTurn}) {
        const int w = size[0], h = size[1];
        const TBitmap source = Pattern(w, h, format);
        const auto result = Turn(mode, source);
        ASSERT_EQ(result->Width(), w);
        ASSERT_EQ(result->Height(), h);
        ASSERT_EQ(result->PixelFormat(), format);
        const FlipFlags f = FlagsOf(mode);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const int sx = f.flipHorizontal ? w - 1 - x : x, sy = f.flipVertical ? h - 1 - y : y;
            ASSERT_EQ(0, std::memcmp(At(*result, x, y), At(source, sx, sy), source.BytesPerPixel()))
                << w << "x" << h << " mode " << mode << " at " << x << "," << y;
          }
      }
}

TEST_F(FlipTest, ModesCombineLikeTurnsOfThePicture) {
  const TBitmap source = Pattern(13, 7);  // 39-byte rows: padding between rows
  for (FlipMode mode : {fmMirror, fmFlip, fmTurn}) EXPECT_EQ(*Turn(mode, *Turn(mode, source)), source) << mode;
  const auto turned = Turn(fmTurn, source);
  EXPECT_EQ(*Turn(fmFlip, *Turn(fmMirror, source)), *turned);
  EXPECT_EQ(*Turn(fmMirror, *Turn(fmFlip, source)), *turned);
  // No mode leaves the picture as it was.
  for (FlipMode mode : {fmMirror, fmFlip, fmTurn}) EXPECT_FALSE(*Turn(mode, source) == source) << mode;
}

TEST_F(FlipTest, TheSourceIsOnlyRead) {
  const TBitmap source = Pattern(9, 4);
  const TBitmap copy = source;
  Turn(fmTurn, source);
  EXPECT_EQ(source, copy);
}

TEST(FlipDraw, EachDrawnValueMapsToItsMode) {
  const struct {
    int drawn;
    FlipMode mode;
    bool vertical, horizontal;
  } cases[] = {{0, fmMirror, false, true}, {1, fmFlip, true, false}, {2, fmTurn, true, true}};
  for (const auto& c : cases) {
    int asked = 0;
    const FlipMode mode = DrawFlipMode([&](int range) {
      asked = range;
      return c.drawn;
    });
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(FlagsOf(mode).flipVertical, c.vertical);
    EXPECT_EQ(FlagsOf(mode).flipHorizontal, c.horizontal);
    // Every mode turns the picture some way.
    EXPECT_TRUE(FlagsOf(mode).flipVertical || FlagsOf(mode).flipHorizontal);
  }
}

TEST(Bitmap, SizesBeyondWhatTheToolkitMakesRaiseOutOfResources) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  EXPECT_THROW(b.SetWidth(TBitmap::MaxSide + 1), EOutOfResources);
  b.SetWidth(30000);
  EXPECT_THROW(b.SetHeight(30000), EOutOfResources);  // 2.7 GB of pixels
  EXPECT_THROW(b.SetHeight(-1), EOutOfResources);
  EXPECT_EQ(b.Height(), 0);  // a failed sizing leaves the bitmap as it was
  EXPECT_EQ(b.Width(), 30000);
}

TEST(Bitmap, StretchCopyRefusesScalingAndStrayRectangles) {
  TBitmap source, dest;
  source.SetSize(4, 3);
  dest.SetSize(4, 3);
  EXPECT_THROW(StretchCopy(dest, 0, 0, 3, 3, source), Exception);   // would scale
  EXPECT_THROW(StretchCopy(dest, 4, 0, -4, 3, source), Exception);  // one column past the edge
  EXPECT_NO_THROW(StretchCopy(dest, 3, 2, -4, -3, source));
}
