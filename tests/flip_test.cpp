// Turning the picture over: the pixel mapping of every mode, and the random draw of the mode.
#include <gtest/gtest.h>

#include <cstring>

#include <vector>

#include "main.h"
#include "toolkit/bitmap.h"
#include "toolkit/mirror.h"
#include "toolkit/picture.h"
#include "toolkit/widen.h"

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
  const int sizes[][2] = {{1, 1}, {7, 1}, {1, 5}, {2, 2}, {3, 4}, {5, 3}, {33, 17}, {640, 3}, {1, 300}, {1283, 2},
                          // big enough to be shared out in bands, with rows left over
                          {1283, 1001}};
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

// Widths on both sides of every vector step (5, 10, 16, 21 pixels and their tails), rows
// whose length is not a multiple of 4 bytes, a single pixel, tall and wide pictures.
TEST(MirrorPaths, EveryVectorPathGivesThePlainLoopsBytesAndWritesNothingElse) {
  const int widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17, 20, 21, 22, 31, 32, 33,
                        41, 42, 43, 63, 64, 65, 100, 127, 641, 1283, 4097};
  const int heights[] = {1, 2, 5};
  constexpr int guard = 64;
  int tested = 0;
  for (TMirrorPath path : {TMirrorPath::SSSE3, TMirrorPath::AVX2, TMirrorPath::AVX512}) {
    if (!MirrorPathSupported(path)) continue;
    ++tested;
    for (int bpp : {3, 4})
      for (int w : widths)
        for (int h : heights)
          for (bool reverse : {false, true})
            for (bool upwards : {false, true}) {
              // Rows with guard bytes either side, so that a store outside a row shows.
              const std::ptrdiff_t stride = guard + static_cast<std::ptrdiff_t>(w) * bpp + guard;
              std::vector<std::uint8_t> source(stride * h), plain(stride * h, 0xA5), vector(stride * h, 0xA5);
              for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 131 + i / 7);
              const std::ptrdiff_t step = upwards ? -stride : stride;
              const std::ptrdiff_t first = guard + (upwards ? (h - 1) * stride : 0);
              CopyRows(plain.data() + first, step, source.data() + guard, stride, w, h, bpp, reverse, TMirrorPath::Plain);
              CopyRows(vector.data() + first, step, source.data() + guard, stride, w, h, bpp, reverse, path);
              ASSERT_EQ(plain, vector) << MirrorPathName(path) << " " << w << "x" << h << " at " << bpp
                                       << " bytes a pixel" << (reverse ? ", reversed" : "") << (upwards ? ", upwards" : "");
            }
  }
  RecordProperty("vector paths tested", tested);
}

TEST(MirrorPaths, WideningForDrawingGivesThePlainLoopsPixels) {
  for (int w : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 64, 1283}) {
    std::vector<std::uint8_t> source(w * 3);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 37 + 5);
    // One pixel more on each side, to show a store past the row.
    std::vector<std::uint32_t> plain(w + 2, 0x12345678), vector(w + 2, 0x12345678);
    WidenRow(plain.data() + 1, source.data(), w, false);
    WidenRow(vector.data() + 1, source.data(), w, true);
    ASSERT_EQ(plain, vector) << w;
    EXPECT_EQ(plain[1], 0xFF000000u | source[2] << 16 | source[1] << 8 | source[0]);
    EXPECT_EQ(plain[w + 1], 0x12345678u);
  }
}

TEST(MirrorPaths, ThePlainLoopReversesEachRow) {
  const std::uint8_t source[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  std::uint8_t dest[9] = {};
  CopyRows(dest, 9, source, 9, 3, 1, 3, true, TMirrorPath::Plain);
  const std::uint8_t expected[] = {7, 8, 9, 4, 5, 6, 1, 2, 3};
  EXPECT_EQ(0, std::memcmp(dest, expected, 9));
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

// A turned copy is made only when its pixels are first wanted; until then it must show
// the source as it was at the copy, whatever either side, or a copy of either, does next.
TEST_F(FlipTest, APendingTurnShowsTheSourceAsItWasWhenCopied) {
  for (FlipMode mode : {fmMirror, fmFlip, fmTurn}) {
    const FlipFlags f = FlagsOf(mode);
    const TBitmap original = Pattern(13, 7);
    const auto expected = Turn(mode, original);
    (void)expected->ScanLine(0);  // made at once: the reference

    TBitmap source = original;
    auto turned = Turn(mode, source);
    TBitmap from;
    bool rows = false, columns = false;
    ASSERT_TRUE(turned->PendingCopy(from, rows, columns)) << mode;
    EXPECT_EQ(rows, f.flipVertical);
    EXPECT_EQ(columns, f.flipHorizontal);
    EXPECT_EQ(from, original);
    source.ScanLine(3)[5] ^= 0xFF;       // the source changes after the copy
    TBitmap sibling = *turned;           // shares the pending copy
    sibling.ScanLine(0)[0] ^= 0xFF;      // and makes pixels of its own
    EXPECT_EQ(*turned, *expected) << mode;
    EXPECT_FALSE(turned->PendingCopy(from, rows, columns)) << "made once read";
    EXPECT_FALSE(sibling == *expected);

    // Turned onto itself, the picture is read before it is overwritten.
    TBitmap self = original;
    StretchCopy(self, f.flipHorizontal ? 12 : 0, f.flipVertical ? 6 : 0, f.flipHorizontal ? -13 : 13,
                f.flipVertical ? -7 : 7, self);
    EXPECT_EQ(self, *expected) << mode;
  }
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

TEST(Bitmap, ACopySharesThePixelsUntilOneSideWrites) {
  TBitmap a;
  a.SetSize(5, 3);
  a.ScanLine(1)[4] = 7;
  TBitmap b = a;
  const TBitmap& ca = a;
  const TBitmap& cb = b;
  EXPECT_EQ(ca.ScanLine(0), cb.ScanLine(0));  // no copy made yet
  b.ScanLine(1)[4] = 9;                       // b gets pixels of its own
  EXPECT_NE(ca.ScanLine(0), cb.ScanLine(0));
  EXPECT_EQ(ca.ScanLine(1)[4], 7);
  EXPECT_EQ(cb.ScanLine(1)[4], 9);
  a.ScanLine(2)[0] = 1;  // a, now the only owner of its pixels, writes in place
  EXPECT_EQ(cb.ScanLine(2)[0], 0);
}

TEST(Bitmap, APictureKeepsWhatWasAssignedWhateverTheBitmapDoesNext) {
  TBitmap grab;
  grab.SetPixelFormat(pf24bit);
  grab.SetSize(4, 2);
  grab.ScanLine(0)[0] = 42;
  TPicture picture;
  picture.Assign(&grab);
  grab.ScanLine(0)[0] = 43;
  grab.SetSize(1, 1);
  ASSERT_NE(picture.Bitmap(), nullptr);
  EXPECT_EQ(picture.Bitmap()->Width(), 4);
  EXPECT_EQ(picture.Bitmap()->ScanLine(0)[0], 42);
}

TEST(Bitmap, SizingKeepsTheOverlapAndMakesNewPixelsBlack) {
  // Large enough for the memory that is mapped on its own, small enough to fill quickly.
  for (int side : {3, 1000}) {
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(side, side);
    for (int y = 0; y < side; ++y) std::memset(b.ScanLine(y), 0x77, side * 3);
    b.SetSize(side + 2, side + 1);
    b.SetPixelFormat(pf32bit);
    const TBitmap& c = b;
    EXPECT_EQ(c.ScanLine(side - 1)[(side - 1) * 4 + 2], 0x77) << side;
    EXPECT_EQ(c.ScanLine(side - 1)[(side - 1) * 4 + 3], 0xFF) << side;
    // The conversion to 32 bits makes every pixel opaque; the colours of new ones are black.
    for (int x = 0; x < (side + 2) * 4; ++x) {
      if (x % 4 != 3) {
        ASSERT_EQ(c.ScanLine(side)[x], 0) << side << " at " << x;
      }
    }
    EXPECT_EQ(c.ScanLine(0)[side * 4], 0) << side;
  }
}

TEST(Bitmap, StretchCopyRefusesScalingAndStrayRectangles) {
  TBitmap source, dest;
  source.SetSize(4, 3);
  dest.SetSize(4, 3);
  EXPECT_THROW(StretchCopy(dest, 0, 0, 3, 3, source), Exception);   // would scale
  EXPECT_THROW(StretchCopy(dest, 4, 0, -4, 3, source), Exception);  // one column past the edge
  EXPECT_NO_THROW(StretchCopy(dest, 3, 2, -4, -3, source));
}
