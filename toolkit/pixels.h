// Memory for bitmaps' pixels: zeroed when it comes, and for screen-sized pictures taken
// from the system in a way that makes its first touch cheap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixels {

// Zeroed memory of `bytes` bytes, or null when the system has none left.
std::uint8_t* Allocate(std::size_t bytes);
// Gives memory from Allocate back to the system; `bytes` is what was asked for.
void Release(std::uint8_t* memory, std::size_t bytes);
// Maps every page of memory that is about to be written all over, in one go rather than
// one fault at a time; only advice, where the system cannot do it nothing changes.
void Prepare(void* memory, std::size_t bytes);

}  // namespace pixels
