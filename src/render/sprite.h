// The sprite painters: one graphic into an 8-bit target (a Target: the
// frame, a graphic or any buffer), at its centre point, mirrored,
// translucent, scaled or rotated, cut to the target's clip rectangle. Each
// painter returns the box the graphic covers before clipping.
//
// Nothing is ever written outside the clip rectangle or the target, for any
// int32 position, size and angle: positions and cuts are computed in 64
// bits; box coordinates that do not fit in int32 saturate; a scaled graphic
// whose 8.8 walk would leave the graphic (only possible when it is scaled to
// millions of pixels) and a rotated graphic with a corner outside
// -32768..32767 are not painted, though their box is still returned.
#pragma once
#include <cstdint>

#include "display/target.h"


constexpr int MAX_REGIONS = 32;
// Clipping regions: x0, x1, y0, y1 (x1 and y1 exclusive).
extern int32_t region[MAX_REGIONS][4];
// The box of the last graphic painted by put_sprite or a process, before
// clipping (inclusive); x1s = -1: none.
extern int32_t x0s, y0s, x1s, y1s;
// Corners of the last rotated graphic (sp_size) and their copies.
extern int32_t p[24];

// Sets every region to the whole screen (vga_an x vga_al).
void reset_regions();
// A rectangle cut to 0..width, 0..height (it may come out empty).
ClipRect cut_clip(ClipRect r, int32_t width, int32_t height);
// Region r cut to 0..width, 0..height; outside 0..31: all of it.
ClipRect region_clip(int32_t r, int32_t width, int32_t height);

// The targets (besides buffer_target): the pixels of a graphic record
// (files/graphics.h), and the frame `copia` clipped to a region.
Target graphic_target(uint8_t *gr);
Target screen_target(int32_t region_number);

// Paints graphic (file, graph) into a width x height buffer with its centre
// at (x, y), clipped to a region of that buffer; the box goes to x0s..y1s.
// Errors 109, 110, 111 for a bad file or code, or (unless the region misses
// the buffer, which paints nothing silently) 121 for a missing graphic.
void put_sprite(int32_t file, int32_t graph, int32_t x, int32_t y, int32_t angle, int32_t size,
                int32_t flags, int32_t region_number, uint8_t *buffer, int32_t buffer_width,
                int32_t buffer_height);
// The painter choice for a graphic record: sp_rotado when angle is not 0,
// else sp_escalado when size is not 100, else the unscaled path.
PaintBox paint_graphic(const Target &t, const uint8_t *gr, int32_t x, int32_t y, int32_t angle, int32_t size,
                       int32_t flags);

// The painters take the graphic's pixels and size. sp_normal and sp_cortado
// put its top-left pixel at (x, y); the others put its centre (cx, cy) there.
PaintBox sp_normal(const Target &t, const uint8_t *pixels, int32_t x, int32_t y, int32_t width,
                   int32_t height, int32_t flags);
PaintBox sp_cortado(const Target &t, const uint8_t *pixels, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t flags);
PaintBox sp_escalado(const Target &t, const uint8_t *pixels, int32_t x, int32_t y, int32_t width,
                     int32_t height, int32_t cx, int32_t cy, int32_t size, int32_t flags);
PaintBox sp_rotado(const Target &t, const uint8_t *pixels, int32_t x, int32_t y, int32_t width,
                   int32_t height, int32_t cx, int32_t cy, int32_t angle, int32_t size, int32_t flags);
// The unscaled path: mirror-adjusted centre, then sp_normal when wholly
// inside the clip rectangle, sp_cortado when partly inside.
PaintBox sp_unscaled(const Target &t, const uint8_t *pixels, int32_t x, int32_t y, int32_t width,
                     int32_t height, int32_t cx, int32_t cy, int32_t flags);
void sp_size(int32_t *x, int32_t *y, int32_t *width, int32_t *height, int32_t cx, int32_t cy,
             int32_t angle, int32_t size, int32_t flags);
void sp_size_scaled(int32_t *x, int32_t *y, int32_t *width, int32_t *height, int32_t cx, int32_t cy,
                    int32_t size, int32_t flags);
// Paints the quadrilateral sp_size left in p[0..7] (copied to p[8..23]),
// opaque; flags only decide which edge is left. Returns the corners' box
// clamped to 16 bits.
PaintBox sp_rotado_p(const Target &t, const uint8_t *pixels, int32_t width, int32_t height, int32_t flags);

// Scan-line painters: one span of n + 1 pixels (none when n < 0) sampled
// in 16.16 from (from_u, from_v) toward (to_u, to_v) with steps
// (to - from) / n (0 when n = 0), pixel (u, v) being
// pixels[(v >> 16) * width + (u >> 16)]. sp_scan leaves the target under
// colour 0; sp_scang writes ghost[colour * 256 + target] everywhere.
// sp_scanc and sp_scancg paint only count_minus_one + 1 pixels of the span,
// starting skip pixels into it; their dst is the first pixel they write (the
// span's start plus skip). The caller keeps dst and the samples inside their
// buffers.
void sp_scan(uint8_t *dst, int16_t n, const uint8_t *pixels, int32_t width, int32_t from_u, int32_t from_v,
             int32_t to_u, int32_t to_v);
void sp_scang(uint8_t *dst, int16_t n, const uint8_t *pixels, int32_t width, int32_t from_u, int32_t from_v,
              int32_t to_u, int32_t to_v);
void sp_scanc(uint8_t *dst, int16_t n, int32_t count_minus_one, int32_t skip, const uint8_t *pixels,
              int32_t width, int32_t from_u, int32_t from_v, int32_t to_u, int32_t to_v);
void sp_scancg(uint8_t *dst, int16_t n, int32_t count_minus_one, int32_t skip, const uint8_t *pixels,
               int32_t width, int32_t from_u, int32_t from_v, int32_t to_u, int32_t to_v);

// Shared by the painters.
namespace sprite_detail {

// The rectangle a painter may write: the clip rectangle cut to the target,
// x1 and y1 exclusive; empty (x0 >= x1 or y0 >= y1) when it has no pixels.
struct ClipBox {
  int64_t x0, y0, x1, y1;
};
ClipBox writable_clip(const Target &t);
// True when a graphic's pixels share memory with the target's.
bool source_in_target(const uint8_t *pixels, int32_t width, int32_t height, const Target &t);
// True when the processor has the AVX-512 byte instructions: painters and
// drawings then write 64 pixels at a time.
bool has_avx512bw();

// A box coordinate kept in an int32 global: values beyond the int32 range
// are saturated, which keeps the order of the box's edges and any cut of the
// box by a clip rectangle unchanged.
inline int32_t saturate32(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

// The colour rule for one target pixel: opaque leaves the target under
// colour 0, translucent goes through the translucency table.
template <bool Translucent>
inline void put_pixel(uint8_t *dst, uint8_t colour, const uint8_t *table) {
  if constexpr (Translucent) {
    *dst = table[colour * 256 + *dst];
  } else {
    // Without a branch: the target byte survives only under colour 0.
    uint8_t keep = (uint8_t)-(colour == 0);
    *dst = (uint8_t)(colour | (*dst & keep));
  }
}

// Sixteen target pixels at a time for opaque painting: a byte-wise select
// between source and target that compiles to a few vector instructions.
typedef uint8_t v16 __attribute__((vector_size(16)));
inline v16 load16(const uint8_t *p) {
  v16 v;
  __builtin_memcpy(&v, p, 16);
  return v;
}
inline void store16(uint8_t *p, v16 v) { __builtin_memcpy(p, &v, 16); }
// Source s over target d: colour 0 keeps the target.
inline v16 select_opaque(v16 s, v16 d) {
  v16 keep = (v16)(s == 0);
  return (d & keep) | (s & ~keep);
}

}  // namespace sprite_detail
