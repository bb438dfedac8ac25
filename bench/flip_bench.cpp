// Turning a screen-sized 24-bit picture over, beside memcpy and the well-known libraries,
// all on the same aligned, pre-touched buffers; every contender is first checked byte for
// byte against the plain pixel mapping.
#include <QImage>
#include <libyuv/planar_functions.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "main.h"
#include "toolkit/bitmap.h"
#include "toolkit/mirror.h"
#include "toolkit/picture.h"

namespace {

struct Mode {
  const char* name;
  FlipMode mode;
  bool h, v;
};
const Mode modes[] = {{"mirror", fmMirror, true, false}, {"flip", fmFlip, false, true}, {"turn", fmTurn, true, true}};

// The mapping itself, one pixel at a time: the reference every contender must match.
void Reference(const Mode& m, const TBitmap& s, std::uint8_t* d, std::ptrdiff_t stride) {
  const int w = s.Width(), h = s.Height();
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = s.ScanLine(m.v ? h - 1 - y : y);
    std::uint8_t* out = d + y * stride;
    for (int x = 0; x < w; ++x) std::memcpy(out + x * 3, row + (m.h ? w - 1 - x : x) * 3, 3);
  }
}

struct Contender {
  std::string name;
  bool library;  // counts for "fastest library"
  // Runs once from `source` into `dest`; returns false when it cannot do this mode.
  std::function<bool(const Mode&, const TBitmap& source, TBitmap& dest)> run;
  // Works on a picture of its own, left in inPlaceResult.
  bool inPlace = false;
};

// Where the in-place contender left its picture, for the check.
const QImage* inPlaceResult = nullptr;

double Milliseconds(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::vector<Contender> Contenders() {
  std::vector<Contender> list;
  // Over a whole bitmap the copy waits until the pixels are first read; timed with that read.
  list.push_back({"vorlix StretchCopy, all cores", false, [](const Mode& m, const TBitmap& s, TBitmap& d) {
                    const int w = s.Width(), h = s.Height();
                    StretchCopy(d, m.h ? w - 1 : 0, m.v ? h - 1 : 0, m.h ? -w : w, m.v ? -h : h, s);
                    return static_cast<const TBitmap&>(d).ScanLine(0) != nullptr;
                  }});
  for (TMirrorPath path : {TMirrorPath::Plain, TMirrorPath::SSSE3, TMirrorPath::AVX2, TMirrorPath::AVX512}) {
    if (!MirrorPathSupported(path)) continue;
    // A row at a time, so that the copy stays on this one core, as memcpy does; the rows go
    // in the order the whole copy takes them (the destination's for reversed rows).
    list.push_back({std::string("vorlix ") + MirrorPathName(path) + ", one core", false,
                    [path](const Mode& m, const TBitmap& s, TBitmap& d) {
                      const int h = s.Height();
                      for (int i = 0; i < h; ++i) {
                        const int far = m.v ? h - 1 - i : i;
                        const int from = m.h ? far : i, to = m.h ? i : far;
                        CopyRows(d.ScanLine(to), d.Stride(), s.ScanLine(from), s.Stride(), s.Width(), 1, 3, m.h, path);
                      }
                      return true;
                    }});
  }
  list.push_back({"libyuv", true, [](const Mode& m, const TBitmap& s, TBitmap& d) {
                    const int w = s.Width(), h = s.Height(), stride = static_cast<int>(s.Stride());
                    if (m.h)
                      libyuv::RGB24Mirror(s.ScanLine(0), stride, d.ScanLine(0), stride, w, m.v ? -h : h);
                    else
                      libyuv::CopyPlane(s.ScanLine(0), stride, d.ScanLine(0), stride, w * 3, -h);
                    return true;
                  }});
  list.push_back({"cv::flip", true, [](const Mode& m, const TBitmap& s, TBitmap& d) {
                    const cv::Mat from(s.Height(), s.Width(), CV_8UC3, const_cast<std::uint8_t*>(s.ScanLine(0)),
                                       static_cast<std::size_t>(s.Stride()));
                    cv::Mat to(d.Height(), d.Width(), CV_8UC3, d.ScanLine(0), static_cast<std::size_t>(d.Stride()));
                    cv::flip(from, to, m.h && m.v ? -1 : m.h ? 1 : 0);
                    return true;
                  }});
  list.push_back({"QImage::mirrored (new image)", true, [](const Mode& m, const TBitmap& s, TBitmap& d) {
                    const QImage from(s.ScanLine(0), s.Width(), s.Height(), s.Stride(), QImage::Format_BGR888);
                    // Qt gives a new image; the check below reads that one.
                    (void)d;
                    return !from.mirrored(m.h, m.v).isNull();
                  }});
  // Qt turns only pictures it owns in place; one of its own, filled with the source once.
  Contender inPlace{"QImage::mirror (in place)", true, [](const Mode& m, const TBitmap& s, TBitmap&) {
                      static QImage own;
                      if (own.width() != s.Width() || own.height() != s.Height()) {
                        own = QImage(s.Width(), s.Height(), QImage::Format_BGR888);
                        for (int y = 0; y < s.Height(); ++y) std::memcpy(own.scanLine(y), s.ScanLine(y), s.Width() * 3);
                      }
                      own.mirror(m.h, m.v);
                      inPlaceResult = &own;
                      return true;
                    }};
  inPlace.inPlace = true;
  list.push_back(inPlace);
  return list;
}

void Touch(TBitmap& b) {
  for (int y = 0; y < b.Height(); ++y) std::memset(b.ScanLine(y), 0x55, static_cast<std::size_t>(b.Stride()));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int sizes[][2] = {{1920, 1080}, {3840, 2160}, {7680, 4320}};
  const int only = argc > 1 ? std::atoi(argv[1]) : 0;  // a width, to run one size only
  bool allMatch = true;
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    if (only && only != w) continue;
    TBitmap source, dest;
    source.SetPixelFormat(pf24bit);
    source.SetSize(w, h);
    dest.SetPixelFormat(pf24bit);
    dest.SetSize(w, h);
    Touch(dest);
    for (int y = 0; y < h; ++y) {
      std::uint8_t* row = source.ScanLine(y);
      for (int x = 0; x < w * 3; ++x) row[x] = static_cast<std::uint8_t>((x * 2654435761u + y * 40503u) >> 13);
    }
    const std::size_t bytes = static_cast<std::size_t>(source.Stride()) * h;
    std::vector<std::uint8_t> expected(bytes);
    const int reps = w >= 7680 ? 9 : w >= 3840 ? 21 : 41;
    auto time = [&](const std::function<void()>& f) {
      f();  // warm: page tables, caches, lazy binding
      std::vector<double> t;
      for (int i = 0; i < reps; ++i) t.push_back(Milliseconds(f));
      return std::pair{*std::min_element(t.begin(), t.end()), Median(t)};
    };
    const auto copy = time([&] { std::memcpy(dest.ScanLine(0), source.ScanLine(0), bytes); });
    std::printf("\n%d x %d, 24 bits: %.1f MB a frame; memcpy min %.2f ms, median %.2f ms (%.1f GB/s)\n", w, h,
                bytes / 1e6, copy.first, copy.second, bytes / copy.second / 1e6);
    std::printf("  %-7s %-32s %9s %9s %9s %11s\n", "mode", "contender", "min ms", "median", "/memcpy", "/best lib");
    for (const Mode& m : modes) {
      Reference(m, source, expected.data(), source.Stride());
      struct Row {
        std::string name;
        bool library, ok;
        std::pair<double, double> t;
      };
      std::vector<Row> rows;
      for (const Contender& c : Contenders()) {
        Touch(dest);
        if (!c.run(m, source, dest)) continue;
        bool same = true;
        if (c.inPlace) {
          for (int y = 0; y < h && same; ++y)
            same = std::memcmp(inPlaceResult->constScanLine(y), expected.data() + y * source.Stride(), w * 3) == 0;
          // Turn it back, so that the timed runs start from the source as well.
          c.run(m, source, dest);
        } else if (c.name.rfind("QImage::mirrored", 0) == 0) {
          const QImage from(source.ScanLine(0), w, h, source.Stride(), QImage::Format_BGR888);
          const QImage to = from.mirrored(m.h, m.v);
          for (int y = 0; y < h && same; ++y)
            same = std::memcmp(to.constScanLine(y), expected.data() + y * source.Stride(), w * 3) == 0;
        } else {
          for (int y = 0; y < h && same; ++y)
            same = std::memcmp(dest.ScanLine(y), expected.data() + y * source.Stride(), w * 3) == 0;
        }
        if (!same) {
          std::printf("  %-7s %-32s DIFFERS from the reference\n", m.name, c.name.c_str());
          if (!c.library) allMatch = false;
          continue;
        }
        rows.push_back({c.name, c.library, true, time([&] { c.run(m, source, dest); })});
      }
      double bestLibrary = 0;
      for (const Row& r : rows)
        if (r.library && (bestLibrary == 0 || r.t.second < bestLibrary)) bestLibrary = r.t.second;
      for (const Row& r : rows)
        std::printf("  %-7s %-32s %9.2f %9.2f %8.2fx %10.2fx\n", m.name, r.name.c_str(), r.t.first, r.t.second,
                    r.t.second / copy.second, bestLibrary > 0 ? r.t.second / bestLibrary : 0.0);
    }
    // What a picture pays for keeping its own copy of a bitmap.
    TPicture picture;
    const auto keep = time([&] { picture.Assign(&source); });
    std::printf("  TPicture::Assign of this frame: min %.2f ms, median %.2f ms\n", keep.first, keep.second);
  }
  return allMatch ? 0 : 1;
}
