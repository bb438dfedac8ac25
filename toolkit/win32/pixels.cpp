// Pixel memory on Windows: small bitmaps from the heap, screen-sized ones as pages of their
// own, which come zeroed and go straight back to the system when freed.
#include "../pixels.h"

#include <windows.h>

#include <cstdlib>

namespace pixels {

namespace {
constexpr std::size_t Large = std::size_t{1} << 20;
}  // namespace

std::uint8_t* Allocate(std::size_t bytes) {
  if (bytes < Large) return static_cast<std::uint8_t*>(std::calloc(1, bytes ? bytes : 1));
  return static_cast<std::uint8_t*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void Release(std::uint8_t* memory, std::size_t bytes) {
  if (!memory) return;
  if (bytes < Large)
    std::free(memory);
  else
    VirtualFree(memory, 0, MEM_RELEASE);
}

// Only advice, and Windows 7 has none to give: the pages fault in as they are written.
void Prepare(void*, std::size_t) {}

}  // namespace pixels
