// Turning rows of pixels over: the plain loop, and the vector paths the processor offers.
#pragma once

#include <cstddef>
#include <cstdint>

// The ways a row can be reversed. Plain is the reference; the others give the same bytes.
enum class TMirrorPath { Plain, SSSE3, AVX2, AVX512 };

// Whether this processor can run `path` (Plain always can).
bool MirrorPathSupported(TMirrorPath path);
// The fastest path this processor can run; chosen once, on first use.
TMirrorPath BestMirrorPath();
const char* MirrorPathName(TMirrorPath path);

// Copies `height` rows of `width` pixels of `bytesPerPixel` bytes (3 or 4) from `source`
// to `dest`, reversing the order of the pixels within each row when `reverse` is set.
// The strides may be negative, to walk the rows upwards; the areas must not overlap. A
// picture of some megabytes is shared out among the processor's cores, in bands of rows.
void CopyRows(std::uint8_t* dest, std::ptrdiff_t destStride, const std::uint8_t* source,
              std::ptrdiff_t sourceStride, int width, int height, int bytesPerPixel, bool reverse,
              TMirrorPath path = BestMirrorPath());
