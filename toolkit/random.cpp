// The program's random generator.
#include "random.h"

#include <chrono>
#include <random>

namespace {
std::mt19937& Engine() {
  // Until Randomize runs, the engine keeps mt19937's fixed default seed, so the same numbers come
  // on every run.
  static std::mt19937 engine;
  return engine;
}
}  // namespace

void Randomize() {
  const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
  // Both the low and the high 32 bits of the tick count go into the seed.
  std::seed_seq seed{static_cast<unsigned>(now), static_cast<unsigned>(now >> 32)};
  Engine().seed(seed);
}

int Random(int range) {
  // A range of 0 or less gives 0; Random(6) gives 0 to 5.
  if (range <= 0) return 0;
  return std::uniform_int_distribution<int>(0, range - 1)(Engine());
}
