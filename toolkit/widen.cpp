// Widening 24-bit rows to 32 bits: a plain loop, and four pixels a step where the
// processor can shuffle bytes (SSSE3), chosen at run time.
#include "widen.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VORLIX_X86 1
#endif

namespace {

void Plain(std::uint32_t* d, const std::uint8_t* s, int w, int from) {
  for (int x = from; x < w; ++x)
    d[x] = 0xFF000000u | static_cast<std::uint32_t>(s[3 * x + 2]) << 16 | static_cast<std::uint32_t>(s[3 * x + 1]) << 8 |
           s[3 * x];
}

#ifdef VORLIX_X86
// Each load takes 16 bytes for the 12 of four pixels, so it stops two pixels short of the
// row's end; the plain loop does the rest.
__attribute__((target("ssse3"))) int Vector(std::uint32_t* d, const std::uint8_t* s, int w) {
  const __m128i order = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 6 <= w; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_or_si128(_mm_shuffle_epi8(v, order), opaque));
  }
  return x;
}
bool HaveVector() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}
#else
int Vector(std::uint32_t*, const std::uint8_t*, int) { return 0; }
bool HaveVector() { return false; }
#endif

}  // namespace

void WidenRow(std::uint32_t* dest, const std::uint8_t* source, int width, bool vector) {
  Plain(dest, source, width, vector && HaveVector() ? Vector(dest, source, width) : 0);
}
