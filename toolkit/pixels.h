// Memory for bitmaps' pixels: zeroed when it comes, and for screen-sized pictures taken
// from the system in a way that makes its first touch cheap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pixels {

// Zeroed memory of `bytes` bytes, or null when the system has none left.
//
// The page hand-over: on Linux, memory of a screen-sized picture (2 MiB or more) is a
// private anonymous mapping of its own that starts on a page boundary and holds nothing
// else, so that the X11 screen grab may move the pages of the picture it read ahead in under
// it rather than copy their bytes (platform::CopyScreen, which checks the mapping before it
// does). Keep it so: memory of that size from the heap would still be copied, not moved.
std::uint8_t* Allocate(std::size_t bytes);
// Gives memory from Allocate back to the system; `bytes` is what was asked for.
void Release(std::uint8_t* memory, std::size_t bytes);
// Maps every page of memory that is about to be written all over, in one go rather than
// one fault at a time; only advice, where the system cannot do it nothing changes.
void Prepare(void* memory, std::size_t bytes);

}  // namespace pixels
