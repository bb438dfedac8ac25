// How long grabbing the primary screen takes on the display in DISPLAY (an Xvfb will do),
// through shared memory when the server offers it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/screen.h"

namespace {

void Grab(benchmark::State& state) {
  std::string reason;
  platform::Desktop desktop;
  if (!platform::ConnectDesktop(desktop, reason)) {
    state.SkipWithError(("no desktop to grab: " + reason).c_str());
    return;
  }
  const int w = desktop.width, h = desktop.height;
  const std::ptrdiff_t stride = (static_cast<std::ptrdiff_t>(w) * 3 + 3) & ~std::ptrdiff_t{3};
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(stride) * h);
  for (auto _ : state) {
    platform::ScreenContext* dc = platform::GetScreenContext();
    platform::CopyScreen(dc, 0, 0, w, h, rows.data(), stride);
    platform::ReleaseScreenContext(dc);
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetLabel(std::to_string(w) + "x" + std::to_string(h));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(w) * h * 3);
}

}  // namespace

BENCHMARK(Grab)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
