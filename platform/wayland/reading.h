// What every way of reading an output shares: where the pixels go, and how a way came out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::wayland {

// `width` x `height` pixels from (x, y) of the output, wanted in 24-bit rows (blue, green,
// red) `stride` bytes apart; the part that lies outside the output is left as it is.
struct Area {
  int x = 0, y = 0, width = 0, height = 0;
  std::uint8_t* rows = nullptr;
  std::ptrdiff_t stride = 0;
};

// Done: the area holds the picture. NotOffered: this desktop has no such way, and the next
// one is tried. Failed: the way is there but did not work; the next one is tried too, and the
// reason is kept for the error if none works.
enum class Reading { Done, NotOffered, Failed };

}  // namespace platform::wayland
