// The unrotated painters: unscaled (sp_normal, sp_cortado and the unscaled
// path that picks between them) and scaled (sp_escalado).
//
// Both work in 64-bit arithmetic on positions and cuts, so that any int32
// position and size is handled without overflow, and write only inside the
// clip rectangle cut to the target buffer.
#include <cstddef>
#include <vector>

#include "display/ghost.h"
#include "display/video.h"
#include "render/sprite.h"

using namespace sprite_detail;

namespace {

inline int64_t max64(int64_t a, int64_t b) { return a > b ? a : b; }

inline v16 reverse16(v16 v) {
#if defined(__clang__)
  return __builtin_shufflevector(v, v, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
#else
  return __builtin_shuffle(v, v16{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
#endif
}

// The source pixels that land on dst[k], k = 0..n-1: src[k], or src[-k]
// when the row is read backward (horizontal mirror).
template <bool Reverse>
inline v16 source16(const uint8_t *src, int64_t k) {
  if constexpr (Reverse)
    return reverse16(load16(src - k - 15));
  else
    return load16(src + k);
}

// One target row of n pixels. `vector_ok` is false when the source lies in
// the target buffer: the row is then painted one pixel at a time from left
// to right, so that a graphic painted into itself reads what it has already
// written exactly as a pixel-by-pixel painter would.
template <bool Translucent, bool Reverse>
inline void unscaled_row(uint8_t *dst, const uint8_t *src, int64_t n, const uint8_t *table, bool vector_ok) {
  int64_t k = 0;
  if constexpr (!Translucent) {
    if (vector_ok && n >= 16) {
      for (; k + 16 <= n; k += 16) store16(dst + k, select_opaque(source16<Reverse>(src, k), load16(dst + k)));
      // The last partial group is painted by a group that overlaps the one
      // before; painting a pixel twice with the same source is harmless.
      if (k < n) store16(dst + n - 16, select_opaque(source16<Reverse>(src, n - 16), load16(dst + n - 16)));
      return;
    }
  }
  for (; k < n; k++) put_pixel<Translucent>(dst + k, Reverse ? src[-k] : src[k], table);
}

template <bool Translucent, bool Reverse>
void unscaled_rows(uint8_t *dst, const uint8_t *src, int64_t src_step, int64_t cols, int64_t rows,
                   bool vector_ok) {
  const uint8_t *table = ghost;
  for (int64_t j = 0; j < rows; j++, dst += vga_an, src += src_step)
    unscaled_row<Translucent, Reverse>(dst, src, cols, table, vector_ok);
}

// The unscaled graphic with its top-left pixel at (left, top), cut to the
// writable rectangle: the cuts of sp_cortado, which are all 0 for a graphic
// wholly inside (sp_normal).
void paint_unscaled(const uint8_t *pixels, int64_t left, int64_t top, int32_t w, int32_t h, int32_t flags) {
  if (w <= 0 || h <= 0) return;
  ClipBox c = writable_clip();
  int64_t lc = max64(0, c.x0 - left), rc = max64(0, left + w - c.x1);
  int64_t tc = max64(0, c.y0 - top), bc = max64(0, top + h - c.y1);
  int64_t cols = w - lc - rc, rows = h - tc - bc;
  if (cols <= 0 || rows <= 0) return;

  bool mirror_x = flags & 1, mirror_y = flags & 2, translucent = flags & 4;
  uint8_t *dst = copia + (top + tc) * vga_an + (left + lc);
  int64_t first_row = mirror_y ? h - 1 - tc : tc;
  int64_t src_step = mirror_y ? -(int64_t)w : w;
  const uint8_t *src = pixels + first_row * w + (mirror_x ? w - 1 - lc : lc);
  bool vector_ok = !ranges_overlap(pixels, (int64_t)w * h, copia, (int64_t)vga_an * vga_al);

  if (translucent) {
    if (mirror_x)
      unscaled_rows<true, true>(dst, src, src_step, cols, rows, vector_ok);
    else
      unscaled_rows<true, false>(dst, src, src_step, cols, rows, vector_ok);
  } else {
    if (mirror_x)
      unscaled_rows<false, true>(dst, src, src_step, cols, rows, vector_ok);
    else
      unscaled_rows<false, false>(dst, src, src_step, cols, rows, vector_ok);
  }
}

// The rows of the scaled painter: target pixel k of a row shows source
// column column[k] of source row v >> 8. Opaque rows whose source does not
// lie in the target buffer are sampled sixteen pixels at a time into a block
// merged with one vector select.
template <bool Translucent>
void scaled_rows(uint8_t *dst, const uint8_t *pixels, int32_t w, const int32_t *column, int64_t cols,
                 int64_t rows, int64_t v, int64_t dv, bool blocks_ok) {
  const uint8_t *table = ghost;
  for (int64_t j = 0; j < rows; j++, dst += vga_an, v += dv) {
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

}  // namespace

void sp_normal(const uint8_t *pixels, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags) {
  paint_unscaled(pixels, x, y, width, height, flags);
}

void sp_cortado(const uint8_t *pixels, int32_t x, int32_t y, int32_t width, int32_t height, int32_t flags) {
  paint_unscaled(pixels, x, y, width, height, flags);
}

void sp_unscaled(const uint8_t *pixels, int32_t x, int32_t y, int32_t width, int32_t height, int32_t cx,
                 int32_t cy, int32_t flags) {
  int64_t ex = (flags & 1) ? (int64_t)width - 1 - cx : cx;
  int64_t ey = (flags & 2) ? (int64_t)height - 1 - cy : cy;
  int64_t left = x - ex, top = y - ey;
  // Wholly inside, partly inside or outside: the cuts computed by
  // paint_unscaled make the three cases one.
  paint_unscaled(pixels, left, top, width, height, flags);
  x0s = saturate32(left);
  x1s = saturate32(left + width - 1);
  y0s = saturate32(top);
  y1s = saturate32(top + height - 1);
}

void sp_escalado(const uint8_t *pixels, int32_t x, int32_t y, int32_t w, int32_t h, int32_t cx, int32_t cy,
                 int32_t size, int32_t flags) {
  int64_t ex = (flags & 1) ? (int64_t)w - 1 - cx : cx;
  int64_t ey = (flags & 2) ? (int64_t)h - 1 - cy : cy;
  int64_t left = x - size * ex / 100, top = y - size * ey / 100;
  int64_t sw = (int64_t)w * size / 100, sh = (int64_t)h * size / 100;
  int64_t right = left + sw - 1, bottom = top + sh - 1;
  x0s = saturate32(left);
  y0s = saturate32(top);
  x1s = saturate32(right);
  y1s = saturate32(bottom);
  if (right < left || bottom < top || w <= 0 || h <= 0) return;
  ClipBox c = writable_clip();
  if (right < c.x0 || bottom < c.y0 || left >= c.x1 || top >= c.y1) return;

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
  if (cols <= 0 || rows <= 0) return;  // an empty clip rectangle

  // The source walk is linear, so its two ends bound every sample. When a
  // single-precision step of a graphic scaled to millions of pixels would
  // carry it past the graphic's edge, the graphic is not painted rather
  // than read outside its pixels.
  int64_t u_last = u + du * (cols - 1), v_last = v + dv * (rows - 1);
  int64_t u_end = (int64_t)w * 256, v_end = (int64_t)h * 256;
  if (u < 0 || u >= u_end || u_last < 0 || u_last >= u_end) return;
  if (v < 0 || v >= v_end || v_last < 0 || v_last >= v_end) return;

  thread_local std::vector<int32_t> column;
  column.resize((size_t)cols);
  for (int64_t k = 0; k < cols; k++, u += du) column[k] = (int32_t)(u >> 8);
  uint8_t *dst = copia + (top + tc) * vga_an + (left + lc);
  bool blocks_ok = !ranges_overlap(pixels, (int64_t)w * h, copia, (int64_t)vga_an * vga_al);
  if (flags & 4)
    scaled_rows<true>(dst, pixels, w, column.data(), cols, rows, v, dv, blocks_ok);
  else
    scaled_rows<false>(dst, pixels, w, column.data(), cols, rows, v, dv, blocks_ok);
}
