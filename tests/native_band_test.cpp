// The native painter's mapping from the window's device pixels to the picture's: each way a
// picture can be turned, wherever it lies and whatever part of it is painted.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/qt/native.h"
#include "toolkit/widen.h"

namespace {

constexpr int kWidth = 9, kHeight = 5;

// Every pixel tells where it lies: blue is ten times its column plus its row.
QImage Picture() {
  QImage picture(kWidth, kHeight, QImage::Format_BGR888);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      uchar* p = picture.scanLine(y) + x * 3;
      p[0] = static_cast<uchar>(10 * x + y);
      p[1] = static_cast<uchar>(100 + y);
      p[2] = static_cast<uchar>(200 + x);
    }
  return picture;
}

TEST(NativeBand, EachTurningShowsThePicturePixelItsModeNames) {
  struct Mode {
    const char* name;
    bool reverseRows, reverseColumns;
  };
  const Mode modes[] = {{"as it is", false, false},
                        {"rows reversed", true, false},
                        {"columns reversed", false, true},
                        {"both reversed", true, true}};
  struct Part {
    const char* name;
    QPoint at;
    QRect band;
  };
  const Part parts[] = {
      {"the whole picture at the corner", {0, 0}, {0, 0, kWidth, kHeight}},
      {"the whole picture placed inside", {3, 2}, {3, 2, kWidth, kHeight}},
      {"a part inside", {3, 2}, {5, 3, 4, 2}},
      {"a piece at the right edge", {3, 2}, {9, 2, 3, kHeight}},
      {"one pixel at the bottom-left corner", {3, 2}, {3, 6, 1, 1}},
  };
  const QImage picture = Picture();
  for (const Mode& m : modes)
    for (const Part& p : parts) {
      SCOPED_TRACE(std::string(m.name) + ", " + p.name);
      const int w = p.band.width(), h = p.band.height();
      // Room past the band, which must stay as it was.
      std::vector<std::uint32_t> into(static_cast<std::size_t>(w) * h + 4, 0x12345678);
      std::vector<std::uint8_t> turned;
      qtbackend::WidenShownBand(picture, p.at, p.band, m.reverseRows, m.reverseColumns, turned,
                                reinterpret_cast<std::uint8_t*>(into.data()));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const int px = p.band.left() + x - p.at.x(), py = p.band.top() + y - p.at.y();
          const int sx = m.reverseColumns ? kWidth - 1 - px : px;
          const int sy = m.reverseRows ? kHeight - 1 - py : py;
          std::uint32_t expected = 0;
          WidenRow(&expected, picture.constScanLine(sy) + sx * 3, 1, /*vector=*/false);
          EXPECT_EQ(into[static_cast<std::size_t>(y) * w + x], expected) << "window pixel " << x << "," << y;
        }
      for (std::size_t i = static_cast<std::size_t>(w) * h; i < into.size(); ++i) EXPECT_EQ(into[i], 0x12345678u);
    }
}

}  // namespace
