// Pixel memory on Windows: small bitmaps from the heap, screen-sized ones as virtual memory
// of their own, which the system hands out zeroed and takes back whole when freed.
#include "../pixels.h"

#include <windows.h>

#include <cstdlib>

namespace pixels {

namespace {
constexpr std::size_t Large = std::size_t{2} << 20;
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

// The system maps pages as they are touched; nothing to prepare.
void Prepare(void*, std::size_t) {}

}  // namespace pixels
