// The unrotated painters: unscaled (sp_normal, sp_cortado and the unscaled
// path that picks between them) and scaled (sp_escalado).
//
// Both work in 64-bit arithmetic on positions and cuts, so that any int32
// position and size is handled without overflow, and write only inside the
// target's clip rectangle cut to the target.
#include <cstddef>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <vector>

#include "display/ghost.h"
#include "render/sprite.h"

using namespace sprite_detail;

bool sprite_detail::has_avx512bw() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("avx512bw"));
  return yes;
#else
  return false;
#endif
}

namespace {

inline int64_t max64(int64_t a, int64_t b) { return a > b ? a : b; }

// Byte vectors of 16 bytes (any x86-64 processor) and 32 bytes (AVX2).
template <int N>
struct ByteVector;
template <>
struct ByteVector<16> {
  typedef uint8_t type __attribute__((vector_size(16)));
};
template <>
struct ByteVector<32> {
  typedef uint8_t type __attribute__((vector_size(32)));
};

// Reverses the order of the bytes of v (a row read backward). The vector is
// passed by reference so that the 32-byte form needs no AVX calling
// convention outside the AVX2 code that inlines it.
template <int N>
[[gnu::always_inline]] inline void reverse_bytes(typename ByteVector<N>::type &v) {
  if constexpr (N == 16) {
#if defined(__clang__)
    v = __builtin_shufflevector(v, v, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
#else
    v = __builtin_shuffle(v, v16{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
#endif
  } else {
#if defined(__clang__)
    v = __builtin_shufflevector(v, v, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                                12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
#else
    v = __builtin_shuffle(v, typename ByteVector<32>::type{31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
                                                           17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3,
                                                           2, 1, 0});
#endif
  }
}

// N target pixels from dst + k: source pixels src[k..] (src[-k..] read
// backward for a horizontal mirror) over the target, colour 0 keeping it.
template <int N, bool Reverse>
[[gnu::always_inline]] inline void opaque_group(uint8_t *dst, const uint8_t *src, int64_t k) {
  typedef typename ByteVector<N>::type V;
  V s, d;
  __builtin_memcpy(&s, Reverse ? src - k - (N - 1) : src + k, N);
  if constexpr (Reverse) reverse_bytes<N>(s);
  __builtin_memcpy(&d, dst + k, N);
  V keep = (V)(s == 0);
  d = (d & keep) | (s & ~keep);
  __builtin_memcpy(dst + k, &d, N);
}

// One opaque row of n pixels by groups of N (narrower rows by groups of 16,
// then pixel by pixel). The last partial group is painted by a group that
// overlaps the one before; painting a pixel twice with the same source is
// harmless.
template <int N, bool Reverse>
[[gnu::always_inline]] inline void opaque_row(uint8_t *dst, const uint8_t *src, int64_t n) {
  if constexpr (N > 16) {
    if (n < N) return opaque_row<16, Reverse>(dst, src, n);
  } else if (n < 16) {
    for (int64_t k = 0; k < n; k++) put_pixel<false>(dst + k, Reverse ? src[-k] : src[k], nullptr);
    return;
  }
  int64_t k = 0;
  for (; k + N <= n; k += N) opaque_group<N, Reverse>(dst, src, k);
  if (k < n) opaque_group<N, Reverse>(dst, src, n - N);
}

template <int N, bool Reverse>
[[gnu::always_inline]] inline void opaque_rows(uint8_t *dst, const uint8_t *src, int64_t src_step, int64_t cols,
                                               int64_t rows, int64_t pitch) {
  for (int64_t j = 0; j < rows; j++, dst += pitch, src += src_step) opaque_row<N, Reverse>(dst, src, cols);
}

void opaque_rows_16(uint8_t *dst, const uint8_t *src, int64_t src_step, int64_t cols, int64_t rows,
                    int64_t pitch, bool reverse) {
  if (reverse)
    opaque_rows<16, true>(dst, src, src_step, cols, rows, pitch);
  else
    opaque_rows<16, false>(dst, src, src_step, cols, rows, pitch);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void opaque_rows_32(uint8_t *dst, const uint8_t *src, int64_t src_step,
                                                    int64_t cols, int64_t rows, int64_t pitch, bool reverse) {
  if (reverse)
    opaque_rows<32, true>(dst, src, src_step, cols, rows, pitch);
  else
    opaque_rows<32, false>(dst, src, src_step, cols, rows, pitch);
}
bool has_avx2() {
  static const bool yes = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return yes;
}

// With AVX-512 an unmirrored row needs no read of the target: the source's
// non-zero bytes are stored through a byte mask, 64 at a time, and the
// row's last partial group is loaded and stored under a mask of its length.
__attribute__((target("avx512bw"))) void opaque_rows_64(uint8_t *dst, const uint8_t *src, int64_t src_step,
                                                        int64_t cols, int64_t rows, int64_t pitch) {
  for (int64_t j = 0; j < rows; j++, dst += pitch, src += src_step) {
    int64_t k = 0;
    for (; k + 64 <= cols; k += 64) {
      __m512i s = _mm512_loadu_si512(src + k);
      _mm512_mask_storeu_epi8(dst + k, _mm512_test_epi8_mask(s, s), s);
    }
    if (k < cols) {
      __mmask64 tail = ~0ULL >> (64 - (cols - k));
      __m512i s = _mm512_maskz_loadu_epi8(tail, src + k);
      _mm512_mask_storeu_epi8(dst + k, _mm512_test_epi8_mask(s, s), s);
    }
  }
}
#endif

// Rows painted one pixel at a time, from left to right and top to bottom:
// translucent rows, and rows whose source lies in the target buffer, so
// that a graphic painted into itself reads what it has already written
// exactly as a pixel-by-pixel painter would.
template <bool Translucent, bool Reverse>
void pixel_rows(uint8_t *dst, const uint8_t *src, int64_t src_step, int64_t cols, int64_t rows, int64_t pitch) {
  const uint8_t *table = ghost;
  for (int64_t j = 0; j < rows; j++, dst += pitch, src += src_step)
    for (int64_t k = 0; k < cols; k++) put_pixel<Translucent>(dst + k, Reverse ? src[-k] : src[k], table);
}

// The unscaled graphic with its top-left pixel at (left, top), cut to the
// writable rectangle: the cuts of sp_cortado, which are all 0 for a graphic
// wholly inside (sp_normal).
void paint_unscaled(const Target &t, const uint8_t *pixels, int64_t left, int64_t top, int32_t w, int32_t h,
                    int32_t flags) {
  if (w <= 0 || h <= 0) return;
  ClipBox c = writable_clip(t);
  int64_t lc = max64(0, c.x0 - left), rc = max64(0, left + w - c.x1);
  int64_t tc = max64(0, c.y0 - top), bc = max64(0, top + h - c.y1);
  int64_t cols = w - lc - rc, rows = h - tc - bc;
  if (cols <= 0 || rows <= 0) return;

  bool mirror_x = flags & 1, mirror_y = flags & 2, translucent = flags & 4;
  uint8_t *dst = t.pixels + (top + tc) * t.pitch + (left + lc);
  int64_t first_row = mirror_y ? h - 1 - tc : tc;
  int64_t src_step = mirror_y ? -(int64_t)w : w;
  const uint8_t *src = pixels + first_row * w + (mirror_x ? w - 1 - lc : lc);
  bool in_target = source_in_target(pixels, w, h, t);

  if (!translucent && !in_target) {
#if defined(__x86_64__) || defined(__i386__)
    if (!mirror_x && has_avx512bw()) return opaque_rows_64(dst, src, src_step, cols, rows, t.pitch);
    if (has_avx2()) return opaque_rows_32(dst, src, src_step, cols, rows, t.pitch, mirror_x);
#endif
    return opaque_rows_16(dst, src, src_step, cols, rows, t.pitch, mirror_x);
  }
  if (translucent) {
    if (mirror_x)
      pixel_rows<true, true>(dst, src, src_step, cols, rows, t.pitch);
    else
      pixel_rows<true, false>(dst, src, src_step, cols, rows, t.pitch);
  } else {
    if (mirror_x)
      pixel_rows<false, true>(dst, src, src_step, cols, rows, t.pitch);
    else
      pixel_rows<false, false>(dst, src, src_step, cols, rows, t.pitch);
  }
}

// The rows of the scaled painter: target pixel k of a row shows source
// column column[k] of source row v >> 8. Opaque rows whose source does not
// lie in the target buffer are sampled sixteen pixels at a time into a block
// merged with one vector select.
template <bool Translucent>
void scaled_rows(uint8_t *dst, int64_t pitch, const uint8_t *pixels, int32_t w, const int32_t *column,
                 int64_t cols, int64_t rows, int64_t v, int64_t dv, bool blocks_ok) {
  const uint8_t *table = ghost;
  for (int64_t j = 0; j < rows; j++, dst += pitch, v += dv) {
    const uint8_t *src = pixels + (v >> 8) * w;
    int64_t k = 0;
    if constexpr (!Translucent) {
      if (blocks_ok) {
        uint8_t block[16];
        for (; k + 16 <= cols; k += 16) {
          for (int i = 0; i < 16; i++) block[i] = src[column[k + i]];
          store16(dst + k, select_opaque(load16(block), load16(dst + k)));
        }
      }
    }
    for (; k < cols; k++) put_pixel<Translucent>(dst + k, src[column[k]], table);
  }
}

// The box of a graphic whose top-left pixel is at (left, top).
PaintBox unscaled_box(int64_t left, int64_t top, int32_t w, int32_t h) {
  return {saturate32(left), saturate32(top), saturate32(left + w - 1), saturate32(top + h - 1)};
}

}  // namespace

PaintBox sp_normal(const Target &t, const uint8_t *pixels, int32_t x, int32_t y, int32_t width, int32_t height,
                   int32_t flags) {
  paint_unscaled(t, pixels, x, y, width, height, flags);
  return unscaled_box(x, y, width, height);
}

PaintBox sp_cortado(const Target &t, const uint8_t *pixels, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t flags) {
  paint_unscaled(t, pixels, x, y, width, height, flags);
  return unscaled_box(x, y, width, height);
}

PaintBox sp_unscaled(const Target &t, const uint8_t *pixels, int32_t x, int32_t y, int32_t width,
                     int32_t height, int32_t cx, int32_t cy, int32_t flags) {
  int64_t ex = (flags & 1) ? (int64_t)width - 1 - cx : cx;
  int64_t ey = (flags & 2) ? (int64_t)height - 1 - cy : cy;
  int64_t left = x - ex, top = y - ey;
  // Wholly inside, partly inside or outside: the cuts computed by
  // paint_unscaled make the three cases one.
  paint_unscaled(t, pixels, left, top, width, height, flags);
  return unscaled_box(left, top, width, height);
}

PaintBox sp_escalado(const Target &t, const uint8_t *pixels, int32_t x, int32_t y, int32_t w, int32_t h,
                     int32_t cx, int32_t cy, int32_t size, int32_t flags) {
  int64_t ex = (flags & 1) ? (int64_t)w - 1 - cx : cx;
  int64_t ey = (flags & 2) ? (int64_t)h - 1 - cy : cy;
  int64_t left = x - size * ex / 100, top = y - size * ey / 100;
  int64_t sw = (int64_t)w * size / 100, sh = (int64_t)h * size / 100;
  int64_t right = left + sw - 1, bottom = top + sh - 1;
  PaintBox box = {saturate32(left), saturate32(top), saturate32(right), saturate32(bottom)};
  if (right < left || bottom < top || w <= 0 || h <= 0) return box;
  ClipBox c = writable_clip(t);
  if (right < c.x0 || bottom < c.y0 || left >= c.x1 || top >= c.y1) return box;
  // 8.8 steps through the source: single-precision quotients, truncated.
  int64_t step_x = (int64_t)((float)((int64_t)w * 256) / (float)sw);
  int64_t step_y = (int64_t)((float)((int64_t)h * 256) / (float)sh);
  int64_t lc = max64(0, c.x0 - left), rc = right >= c.x1 ? right - c.x1 + 1 : 0;
  int64_t tc = max64(0, c.y0 - top), bc = bottom >= c.y1 ? bottom - c.y1 + 1 : 0;
  int64_t u = step_x * lc, du = step_x;
  if (flags & 1) {
    u = (int64_t)w * 256 - u - 1;
    du = -step_x;
  }
  int64_t v = step_y * tc, dv = step_y;
  if (flags & 2) {
    v = (int64_t)h * 256 - v - 1;
    dv = -step_y;
  }
  int64_t cols = sw - lc - rc, rows = sh - tc - bc;
  if (cols <= 0 || rows <= 0) return box;  // an empty clip rectangle

  // The source walk is linear, so its two ends bound every sample. When a
  // single-precision step of a graphic scaled to millions of pixels would
  // carry it past the graphic's edge, the graphic is not painted rather
  // than read outside its pixels.
  int64_t u_last = u + du * (cols - 1), v_last = v + dv * (rows - 1);
  int64_t u_end = (int64_t)w * 256, v_end = (int64_t)h * 256;
  if (u < 0 || u >= u_end || u_last < 0 || u_last >= u_end) return box;
  if (v < 0 || v >= v_end || v_last < 0 || v_last >= v_end) return box;

  thread_local std::vector<int32_t> column;
  column.resize((size_t)cols);
  for (int64_t k = 0; k < cols; k++, u += du) column[k] = (int32_t)(u >> 8);
  uint8_t *dst = t.pixels + (top + tc) * t.pitch + (left + lc);
  bool blocks_ok = !source_in_target(pixels, w, h, t);
  if (flags & 4)
    scaled_rows<true>(dst, t.pitch, pixels, w, column.data(), cols, rows, v, dv, blocks_ok);
  else
    scaled_rows<false>(dst, t.pitch, pixels, w, column.data(), cols, rows, v, dv, blocks_ok);
  return box;
}
