// Widening rows of 24-bit pixels to 32 bits (blue, green, red, opaque), as drawing wants them.
#pragma once

#include <cstdint>

// `width` pixels from `source` (3 bytes each) to `dest` (4 bytes each, the last 0xFF).
// With `vector` false, the plain loop that the vector path is checked against.
void WidenRow(std::uint32_t* dest, const std::uint8_t* source, int width, bool vector = true);
