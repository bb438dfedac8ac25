// Reversing rows of 3- and 4-byte pixels: one plain loop, and vector paths for the x86
// processors that offer them, chosen at run time so that one build serves every machine.
#include "mirror.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VORLIX_X86 1
#endif

namespace {

using Reverse = void (*)(std::uint8_t* d, const std::uint8_t* s, int w);

// Pixel x of the destination is pixel w - 1 - x of the source. Every path writes the
// destination from its start to its end (and reads the source backwards), so that with
// the rows taken in the order of the destination its memory is written in one sweep,
// which the processor's prefetching follows best.
void Plain3(std::uint8_t* d, const std::uint8_t* s, int w, int from) {
  for (int x = from; x < w; ++x) {
    const std::uint8_t* p = s + 3 * (w - 1 - x);
    std::uint8_t* q = d + 3 * x;
    q[0] = p[0];
    q[1] = p[1];
    q[2] = p[2];
  }
}
void Plain4(std::uint8_t* d, const std::uint8_t* s, int w, int from) {
  for (int x = from; x < w; ++x) std::memcpy(d + 4 * x, s + 4 * (w - 1 - x), 4);
}
void Plain3Row(std::uint8_t* d, const std::uint8_t* s, int w) { Plain3(d, s, w, 0); }
void Plain4Row(std::uint8_t* d, const std::uint8_t* s, int w) { Plain4(d, s, w, 0); }

#ifdef VORLIX_X86

// Five 3-byte pixels, reversed, in bytes 0 to 14 of a 16-byte register; byte 15 is spare.
// The load starts one byte before the five source pixels, and the store's spare byte falls
// on the first byte of the next destination pixel, which the next store (or the plain
// tail) then writes properly; so both stay inside the row while six pixels remain.
__attribute__((target("ssse3"))) int SSSE3Part3(std::uint8_t* d, const std::uint8_t* s, int w, int x) {
  const __m128i order = _mm_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, -128);
  for (; x + 6 <= w; x += 5) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * (w - 5 - x) - 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * x), _mm_shuffle_epi8(v, order));
  }
  return x;
}
__attribute__((target("ssse3"))) void SSSE3Row3(std::uint8_t* d, const std::uint8_t* s, int w) {
  Plain3(d, s, w, SSSE3Part3(d, s, w, 0));
}

__attribute__((target("ssse3"))) int SSSE3Part4(std::uint8_t* d, const std::uint8_t* s, int w, int x) {
  for (; x + 4 <= w; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * (w - 4 - x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * x), _mm_shuffle_epi32(v, 0x1B));
  }
  return x;
}
__attribute__((target("ssse3"))) void SSSE3Row4(std::uint8_t* d, const std::uint8_t* s, int w) {
  Plain4(d, s, w, SSSE3Part4(d, s, w, 0));
}

// Ten pixels a step: each half of the register holds five, and one in-lane shuffle
// reverses both. The lower half is stored first; the upper half's store then covers its
// spare byte.
__attribute__((target("avx2"))) void AVX2Row3(std::uint8_t* d, const std::uint8_t* s, int w) {
  const __m256i order = _mm256_setr_epi8(13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, -128,  //
                                         13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3, -128);
  int x = 0;
  for (; x + 11 <= w; x += 10) {
    const __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * (w - 5 - x) - 1))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * (w - 10 - x) - 1)), 1);
    const __m256i r = _mm256_shuffle_epi8(v, order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * x), _mm256_castsi256_si128(r));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * (x + 5)), _mm256_extracti128_si256(r, 1));
  }
  Plain3(d, s, w, SSSE3Part3(d, s, w, x));
}

__attribute__((target("avx2"))) void AVX2Row4(std::uint8_t* d, const std::uint8_t* s, int w) {
  const __m256i order = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  int x = 0;
  for (; x + 8 <= w; x += 8) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * (w - 8 - x)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), _mm256_permutevar8x32_epi32(v, order));
  }
  Plain4(d, s, w, SSSE3Part4(d, s, w, x));
}

// Twenty-one pixels (63 bytes) a step through one byte permutation, byte 63 spare as in
// the 16-byte path: plain loads and stores, since masked stores are slow on some
// processors. The last pixels of the row go through one masked load and store.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void AVX512Span3(std::uint8_t* d, const std::uint8_t* s,
                                                                        int w) {
  // Byte j of the result is byte 1 + 3 * (20 - j / 3) + j % 3 of the load; for the tail,
  // which has no spare byte before it, the same order less one.
  struct Table {
    alignas(64) std::uint8_t bytes[64];
  };
  static constexpr Table table = [] {
    Table t{};
    for (int j = 0; j < 63; ++j) t.bytes[j] = static_cast<std::uint8_t>(1 + 3 * (20 - j / 3) + j % 3);
    return t;
  }();
  const __m512i order = _mm512_load_si512(table.bytes);
  int x = 0;
  for (; x + 22 <= w; x += 21) {
    const __m512i v = _mm512_loadu_si512(s + 3 * (w - 21 - x) - 1);
    _mm512_storeu_si512(d + 3 * x, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, order, v));
  }
  if (const int n = w - x) {
    // The last n pixels (at most 21) are source pixels n - 1 down to 0.
    const __m512i shorter = _mm512_sub_epi8(order, _mm512_set1_epi8(static_cast<char>(1 + 3 * (21 - n))));
    const __mmask64 part = (~__mmask64{0}) >> (64 - 3 * n);
    const __m512i v = _mm512_maskz_loadu_epi8(part, s);
    _mm512_mask_storeu_epi8(d + 3 * x, part, _mm512_maskz_permutexvar_epi8(~__mmask64{0}, shorter, v));
  }
}

// Sixty-four pixels (192 bytes) a step, written as three whole, aligned 64-byte lines: a
// store that straddles two lines costs two, and the 63-byte steps above straddle nearly
// every time. Each line of the destination draws on at most 66 bytes of the step's source,
// which two loads from within the step cover; a two-source byte permutation picks them.
// The pixels before the first aligned line and after the last whole step go as above.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void AVX512Row3(std::uint8_t* d, const std::uint8_t* s,
                                                                       int w) {
  // Line k of a step takes its bytes from the loads at `first[k]` and `second[k]` bytes into
  // the step's source; index i picks byte i of the first, 64 + i of the second.
  static constexpr int first[3] = {128, 63, 0}, second[3] = {64, 127, 64};
  struct Tables {
    alignas(64) std::uint8_t bytes[3][64];
  };
  static constexpr Tables tables = [] {
    Tables t{};
    for (int k = 0; k < 3; ++k)
      for (int i = 0; i < 64; ++i) {
        const int j = 64 * k + i, b = 3 * (63 - j / 3) + j % 3;
        const bool fromFirst = b >= first[k] && b < first[k] + 64;
        t.bytes[k][i] = static_cast<std::uint8_t>(fromFirst ? b - first[k] : 64 + b - second[k]);
      }
    return t;
  }();
  // Pixel `head` is the first to start a 64-byte line: 3 * head is minus the row's offset
  // in its line, modulo 64, and 43 is the inverse of 3 modulo 64.
  const int head = static_cast<int>(((64 - (reinterpret_cast<std::uintptr_t>(d) & 63)) & 63) * 43 % 64);
  if (w < head + 64) return AVX512Span3(d, s, w);
  AVX512Span3(d, s + 3 * (w - head), head);
  const __m512i line0 = _mm512_load_si512(tables.bytes[0]), line1 = _mm512_load_si512(tables.bytes[1]),
                line2 = _mm512_load_si512(tables.bytes[2]);
  int x = head;
  for (; x + 64 <= w; x += 64) {
    // The step's source: source pixels w - x - 64 up to w - x, last one first in the destination.
    const std::uint8_t* from = s + 3 * (w - x - 64);
    const __m512i at0 = _mm512_loadu_si512(from), at63 = _mm512_loadu_si512(from + 63),
                  at64 = _mm512_loadu_si512(from + 64), at127 = _mm512_loadu_si512(from + 127),
                  at128 = _mm512_loadu_si512(from + 128);
    std::uint8_t* to = d + 3 * x;
    _mm512_store_si512(to, _mm512_permutex2var_epi8(at128, line0, at64));
    _mm512_store_si512(to + 64, _mm512_permutex2var_epi8(at63, line1, at127));
    _mm512_store_si512(to + 128, _mm512_permutex2var_epi8(at0, line2, at64));
  }
  AVX512Span3(d + 3 * x, s, w - x);
}

__attribute__((target("avx512f"))) void AVX512Row4(std::uint8_t* d, const std::uint8_t* s, int w) {
  const __m512i order = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  int x = 0;
  for (; x + 16 <= w; x += 16) {
    const __m512i v = _mm512_loadu_si512(s + 4 * (w - 16 - x));
    _mm512_storeu_si512(d + 4 * x, _mm512_maskz_permutexvar_epi32(0xFFFF, order, v));
  }
  if (const int n = w - x) {
    const __m512i shorter = _mm512_sub_epi32(order, _mm512_set1_epi32(16 - n));
    const __mmask16 part = static_cast<__mmask16>((1u << n) - 1);
    const __m512i v = _mm512_maskz_loadu_epi32(part, s);
    _mm512_mask_storeu_epi32(d + 4 * x, part, _mm512_maskz_permutexvar_epi32(0xFFFF, shorter, v));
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

// Below this many bytes a picture is copied on the calling thread alone: starting a thread
// costs about as much as copying a few hundred kilobytes.
constexpr std::size_t BandBytes = std::size_t{2} << 20;

void CopyBand(std::uint8_t* dest, std::ptrdiff_t destStride, const std::uint8_t* source, std::ptrdiff_t sourceStride,
              int width, int height, std::size_t bytes, bool reverse, Reverse row) {
  // A reversed row reads its source backwards already, so rows go in the order of the
  // destination's memory, which is then written in one sweep. Rows copied as they are go
  // in the order of the source's memory instead: reading forwards is what the processor's
  // prefetching follows best, and the writes are buffered either way.
  if (reverse ? destStride < 0 : sourceStride < 0) {
    dest += (height - 1) * destStride;
    source += (height - 1) * sourceStride;
    destStride = -destStride;
    sourceStride = -sourceStride;
  }
  for (int y = 0; y < height; ++y, dest += destStride, source += sourceStride) {
    if (reverse)
      row(dest, source, width);
    else
      std::memcpy(dest, source, bytes);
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
  // A screen-sized picture is shared out in bands of whole rows among the processor's
  // cores: one core alone can neither keep the memory busy nor take the faults of fresh
  // pages as fast as they come. Each band is a block of its own, written in one sweep.
  static const unsigned cores = std::max(1u, std::min(std::thread::hardware_concurrency(), 4u));
  const std::size_t total = bytes * static_cast<std::size_t>(height);
  const int bands = static_cast<int>(std::min<std::size_t>({cores, total / BandBytes, static_cast<std::size_t>(height)}));
  std::vector<std::thread> helpers;
  int done = 0;
  for (int band = 1; band < bands; ++band) {
    const int rows = height / bands + (band <= height % bands ? 1 : 0);
    try {
      helpers.emplace_back(CopyBand, dest + done * destStride, destStride, source + done * sourceStride, sourceStride,
                           width, rows, bytes, reverse, row);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the rest is done here
    }
    done += rows;
  }
  CopyBand(dest + done * destStride, destStride, source + done * sourceStride, sourceStride, width, height - done, bytes,
           reverse, row);
  for (std::thread& helper : helpers) helper.join();
}
