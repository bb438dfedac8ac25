// How long turning a screen-sized grab over takes, for each mode and common screen sizes,
// and what keeping a copy of it in a picture costs.
#include <benchmark/benchmark.h>

#include "main.h"
#include "toolkit/bitmap.h"
#include "toolkit/picture.h"

namespace {

TBitmap Grab(int w, int h) {
  TBitmap b;
  b.SetPixelFormat(pf24bit);
  b.SetSize(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w * 3; ++x) b.ScanLine(y)[x] = static_cast<std::uint8_t>(x * 7 + y);
  return b;
}

void Turn(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const FlipFlags f = FlagsOf(static_cast<FlipMode>(state.range(2)));
  const TBitmap source = Grab(w, h);
  for (auto _ : state) {
    TBitmap result;
    result.SetPixelFormat(pf24bit);
    result.SetSize(w, h);
    StretchCopy(result, f.flipHorizontal ? w - 1 : 0, f.flipVertical ? h - 1 : 0, f.flipHorizontal ? -w : w,
                f.flipVertical ? -h : h, source);
    benchmark::DoNotOptimize(result.ScanLine(0));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(w) * h * 3);
}

void KeepCopy(benchmark::State& state) {
  const TBitmap source = Grab(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  TPicture picture;
  for (auto _ : state) {
    picture.Assign(&source);
    benchmark::DoNotOptimize(picture.Bitmap());
  }
}

}  // namespace

BENCHMARK(Turn)
    ->ArgNames({"width", "height", "mode"})
    ->ArgsProduct({{1920}, {1080}, {fmMirror, fmFlip, fmTurn}})
    ->ArgsProduct({{3840}, {2160}, {fmMirror, fmFlip, fmTurn}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(KeepCopy)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
