// Pixel memory on Linux: small bitmaps from the heap, screen-sized ones mapped on their own
// in huge pages, so that they go straight back to the system when freed and their first
// touch costs one fault per 2 MiB instead of one per 4 KiB page. Such a mapping is also
// what the screen grab's page hand-over needs (toolkit/pixels.h).
#include "../pixels.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

// Older C libraries lack the name; older kernels refuse the advice, which is harmless.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace pixels {

namespace {
constexpr std::size_t Huge = std::size_t{2} << 20;
std::size_t Rounded(std::size_t bytes) { return (bytes + Huge - 1) & ~(Huge - 1); }
}  // namespace

std::uint8_t* Allocate(std::size_t bytes) {
  if (bytes < Huge) return static_cast<std::uint8_t*>(std::calloc(1, bytes ? bytes : 1));
  // Map one huge page more than needed and trim both ends, so that the part kept starts
  // on a huge-page boundary; anonymous memory comes zeroed.
  const std::size_t size = Rounded(bytes);
  void* whole = mmap(nullptr, size + Huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (whole == MAP_FAILED) return nullptr;
  auto* start = static_cast<std::uint8_t*>(whole);
  auto* aligned = reinterpret_cast<std::uint8_t*>((reinterpret_cast<std::uintptr_t>(start) + Huge - 1) & ~(Huge - 1));
  if (aligned > start) munmap(start, static_cast<std::size_t>(aligned - start));
  if (std::uint8_t* end = start + size + Huge; end > aligned + size) munmap(aligned + size, end - (aligned + size));
  // Only advice: where the system keeps no huge pages, ordinary pages serve.
  madvise(aligned, size, MADV_HUGEPAGE);
  return aligned;
}

void Release(std::uint8_t* memory, std::size_t bytes) {
  if (!memory) return;
  if (bytes < Huge)
    std::free(memory);
  else
    munmap(memory, Rounded(bytes));
}

void Prepare(void* memory, std::size_t bytes) {
  // Whole pages inside the range only.
  const std::uintptr_t page = 4096;
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(memory) + page - 1) & ~(page - 1);
  const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

}  // namespace pixels
