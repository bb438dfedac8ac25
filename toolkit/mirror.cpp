// Reversing rows of 3- and 4-byte pixels: one plain loop, and vector paths for the x86
// processors that offer them, chosen at run time so that one build serves every machine.
#include "mirror.h"

#include <cstring>
#include <initializer_list>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VORLIX_X86 1
#endif

namespace {

using Reverse = void (*)(std::uint8_t* d, const std::uint8_t* s, int w);

// Pixel i of the source lands on pixel w - 1 - i of the destination, from pixel `from` on.
void Plain3(std::uint8_t* d, const std::uint8_t* s, int w, int from) {
  for (int i = from; i < w; ++i) {
    const std::uint8_t* p = s + 3 * i;
    std::uint8_t* q = d + 3 * (w - 1 - i);
    q[0] = p[0];
    q[1] = p[1];
    q[2] = p[2];
  }
}
void Plain4(std::uint8_t* d, const std::uint8_t* s, int w, int from) {
  for (int i = from; i < w; ++i) std::memcpy(d + 4 * (w - 1 - i), s + 4 * i, 4);
}
void Plain3Row(std::uint8_t* d, const std::uint8_t* s, int w) { Plain3(d, s, w, 0); }
void Plain4Row(std::uint8_t* d, const std::uint8_t* s, int w) { Plain4(d, s, w, 0); }

#ifdef VORLIX_X86

// Five 3-byte pixels, reversed, in bytes 1 to 15 of a 16-byte register; byte 0 is spare.
// Its store puts the spare byte on the last byte of the pixel just below the five, which
// the next store (or the plain tail) then writes properly.
__attribute__((target("ssse3"))) int SSSE3Part3(std::uint8_t* d, const std::uint8_t* s, int w, int i) {
  const __m128i order = _mm_setr_epi8(-128, 12, 13, 14, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2);
  // A load reads one byte past its five pixels, and a store starts one byte before them.
  for (; i + 6 <= w; i += 5) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * (w - 5 - i) - 1), _mm_shuffle_epi8(v, order));
  }
  return i;
}
__attribute__((target("ssse3"))) void SSSE3Row3(std::uint8_t* d, const std::uint8_t* s, int w) {
  Plain3(d, s, w, SSSE3Part3(d, s, w, 0));
}

__attribute__((target("ssse3"))) int SSSE3Part4(std::uint8_t* d, const std::uint8_t* s, int w, int i) {
  for (; i + 4 <= w; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * (w - 4 - i)), _mm_shuffle_epi32(v, 0x1B));
  }
  return i;
}
__attribute__((target("ssse3"))) void SSSE3Row4(std::uint8_t* d, const std::uint8_t* s, int w) {
  Plain4(d, s, w, SSSE3Part4(d, s, w, 0));
}

// Ten pixels a step: the two halves of the register hold five pixels each, the later five
// in the low half, so that one in-lane shuffle reverses all ten. The upper half is stored
// first; the lower half's store then covers its spare byte.
__attribute__((target("avx2"))) void AVX2Row3(std::uint8_t* d, const std::uint8_t* s, int w) {
  const __m256i order = _mm256_setr_epi8(-128, 12, 13, 14, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2,  //
                                         -128, 12, 13, 14, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2);
  int i = 0;
  for (; i + 11 <= w; i += 10) {
    const __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i + 15))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i)), 1);
    const __m256i r = _mm256_shuffle_epi8(v, order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * (w - 5 - i) - 1), _mm256_extracti128_si256(r, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * (w - 10 - i) - 1), _mm256_castsi256_si128(r));
  }
  Plain3(d, s, w, SSSE3Part3(d, s, w, i));
}

__attribute__((target("avx2"))) void AVX2Row4(std::uint8_t* d, const std::uint8_t* s, int w) {
  const __m256i order = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  int i = 0;
  for (; i + 8 <= w; i += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * (w - 8 - i)), _mm256_permutevar8x32_epi32(v, order));
  }
  Plain4(d, s, w, SSSE3Part4(d, s, w, i));
}

// Twenty-one pixels (63 bytes) a step through one byte permutation; masked loads and
// stores touch only the row's own bytes, so the last few pixels need no separate loop.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void AVX512Row3(std::uint8_t* d, const std::uint8_t* s,
                                                                       int w) {
  // Byte j of the result is byte 3 * (20 - j / 3) + j % 3 of the source.
  static constexpr auto table = [] {
    struct {
      alignas(64) std::uint8_t bytes[64];
    } t{};
    for (int j = 0; j < 63; ++j) t.bytes[j] = static_cast<std::uint8_t>(3 * (20 - j / 3) + j % 3);
    return t;
  }();
  const __m512i order = _mm512_load_si512(table.bytes);
  const __mmask64 full = (~__mmask64{0}) >> 1;
  int i = 0;
  for (; i + 21 <= w; i += 21) {
    const __m512i v = _mm512_maskz_loadu_epi8(full, s + 3 * i);
    _mm512_mask_storeu_epi8(d + 3 * (w - 21 - i), full, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, order, v));
  }
  if (const int n = w - i) {
    // The last n pixels: the same order, moved down by the pixels that are missing.
    const __m512i shorter = _mm512_sub_epi8(order, _mm512_set1_epi8(static_cast<char>(3 * (21 - n))));
    const __mmask64 part = (~__mmask64{0}) >> (64 - 3 * n);
    const __m512i v = _mm512_maskz_loadu_epi8(part, s + 3 * i);
    _mm512_mask_storeu_epi8(d, part, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, shorter, v));
  }
}

__attribute__((target("avx512f"))) void AVX512Row4(std::uint8_t* d, const std::uint8_t* s, int w) {
  const __m512i order = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  int i = 0;
  for (; i + 16 <= w; i += 16) {
    const __m512i v = _mm512_loadu_si512(s + 4 * i);
    _mm512_storeu_si512(d + 4 * (w - 16 - i), _mm512_maskz_permutexvar_epi32(0xFFFF, order, v));
  }
  if (const int n = w - i) {
    const __m512i shorter = _mm512_sub_epi32(order, _mm512_set1_epi32(16 - n));
    const __mmask16 part = static_cast<__mmask16>((1u << n) - 1);
    const __m512i v = _mm512_maskz_loadu_epi32(part, s + 4 * i);
    _mm512_mask_storeu_epi32(d, part, _mm512_maskz_permutexvar_epi32(0xFFFF, shorter, v));
  }
}

#endif

Reverse RowFunction(TMirrorPath path, int bytesPerPixel) {
  const bool three = bytesPerPixel == 3;
  switch (path) {
#ifdef VORLIX_X86
    case TMirrorPath::SSSE3: return three ? SSSE3Row3 : SSSE3Row4;
    case TMirrorPath::AVX2: return three ? AVX2Row3 : AVX2Row4;
    case TMirrorPath::AVX512: return three ? AVX512Row3 : AVX512Row4;
#endif
    default: return three ? Plain3Row : Plain4Row;
  }
}

}  // namespace

bool MirrorPathSupported(TMirrorPath path) {
  switch (path) {
    case TMirrorPath::Plain: return true;
#ifdef VORLIX_X86
    case TMirrorPath::SSSE3: return __builtin_cpu_supports("ssse3");
    case TMirrorPath::AVX2: return __builtin_cpu_supports("avx2");
    case TMirrorPath::AVX512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi");
#endif
    default: return false;
  }
}

TMirrorPath BestMirrorPath() {
  static const TMirrorPath best = [] {
    for (TMirrorPath p : {TMirrorPath::AVX512, TMirrorPath::AVX2, TMirrorPath::SSSE3})
      if (MirrorPathSupported(p)) return p;
    return TMirrorPath::Plain;
  }();
  return best;
}

const char* MirrorPathName(TMirrorPath path) {
  switch (path) {
    case TMirrorPath::SSSE3: return "SSSE3";
    case TMirrorPath::AVX2: return "AVX2";
    case TMirrorPath::AVX512: return "AVX-512";
    default: return "plain";
  }
}

void CopyRows(std::uint8_t* dest, std::ptrdiff_t destStride, const std::uint8_t* source, std::ptrdiff_t sourceStride,
              int width, int height, int bytesPerPixel, bool reverse, TMirrorPath path) {
  if (width <= 0 || height <= 0) return;
  if (!MirrorPathSupported(path)) path = TMirrorPath::Plain;
  const Reverse row = RowFunction(path, bytesPerPixel);
  const std::size_t bytes = static_cast<std::size_t>(width) * bytesPerPixel;
  for (int y = 0; y < height; ++y, dest += destStride, source += sourceStride) {
    if (reverse)
      row(dest, source, width);
    else
      std::memcpy(dest, source, bytes);
  }
}
