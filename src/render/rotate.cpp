// The rotation painter (sp_rotado), its box (sp_size, and sp_size_scaled
// for scaled graphics), the painter of a quadrilateral left in `p`
// (sp_rotado_p) and the scan-line painters.
//
// The corners are computed in single precision exactly as the rule says:
// games depend on which pixels a turned graphic covers, so the truncation of
// each corner toward the centre, which makes some turned graphics a pixel
// smaller, is kept. The quadrilateral is then scanned row by row by two edge
// walkers in 16.16 fixed point.
//
// Overflow guards:
// - Corner offsets are computed from 64-bit and double values and clamped
//   before truncation; a corner that does not fit in 32 bits is saturated.
// - The walkers keep x, u and v in 64 bits, so neither X * 65536 nor
//   width * 65536 nor their differences can overflow.
// - A quadrilateral with a corner outside -32768..32767 is not painted (its
//   box is still recorded): the rows and span ends of the scan are 16-bit
//   values, and such a graphic could not be scanned faithfully.
// - Each span is cut to the clip rectangle (itself cut to the target), and a
//   span whose first or last sample would fall outside the graphic is
//   skipped; samples are linear along a span, so its ends bound them all.
#include <algorithm>
#include <cmath>

#include "display/ghost.h"
#include "render/sprite.h"

using namespace sprite_detail;

int32_t p[24];

namespace {

constexpr int32_t kMin16 = -32768, kMax16 = 32767;

inline int64_t min64(int64_t a, int64_t b) { return a < b ? a : b; }
inline int64_t max64(int64_t a, int64_t b) { return a > b ? a : b; }

// A corner offset, truncated toward zero; kept far inside int64 first.
inline int64_t truncate_offset(float f) {
  if (f > 1e15f) return (int64_t)1e15;
  if (f < -1e15f) return -(int64_t)1e15;
  return (int64_t)f;
}

// The four screen corners of a turned, scaled graphic whose centre (cx, cy)
// goes to (x, y): out = X1, Y1, X2, Y2, X3, Y3, X4, Y4, for the graphic's
// top-left, top-right, bottom-right and bottom-left pixels.
void rotated_corners(int32_t out[8], int32_t x, int32_t y, int32_t w, int32_t h, int32_t cx, int32_t cy,
                     int32_t angle, int32_t size, int32_t flags) {
  float scale = (float)size / 100;
  float rad = (float)((double)angle / 57295.77951);
  const int64_t ox[4] = {-(int64_t)cx, (int64_t)w - 1 - cx, (int64_t)w - 1 - cx, -(int64_t)cx};
  const int64_t oy[4] = {-(int64_t)cy, -(int64_t)cy, (int64_t)h - 1 - cy, (int64_t)h - 1 - cy};
  for (int k = 0; k < 4; k++) {
    double dx = (double)ox[k], dy = (double)oy[k];
    float dist = (float)std::sqrt(dx * dx + dy * dy) * scale;
    // The angle's first argument is the integer -oy made double, so that a
    // corner on the centre row gives +0 (angle +pi when left of the centre),
    // never -0 (-pi), which would move it by a pixel at some angles.
    float a = (ox[k] == 0 && oy[k] == 0) ? rad : rad + (float)std::atan2((double)-oy[k], dx);
    int64_t off_x = truncate_offset((float)std::cos((double)a) * dist);
    int64_t off_y = truncate_offset(-(float)std::sin((double)a) * dist);
    out[2 * k] = saturate32((flags & 1) ? x - off_x : x + off_x);
    out[2 * k + 1] = saturate32((flags & 2) ? y - off_y : y + off_y);
  }
}

// The quadrilateral to scan: screen corners and, in 16.16, the source
// coordinates of the graphic's corners.
struct Quad {
  int32_t X[4], Y[4];
  int64_t U[4], V[4];
  int64_t u_end, v_end;  // width and height in 16.16: samples stay below them
};

Quad make_quad(const int32_t corners[8], int32_t w, int32_t h) {
  Quad q;
  for (int k = 0; k < 4; k++) {
    q.X[k] = corners[2 * k];
    q.Y[k] = corners[2 * k + 1];
  }
  q.u_end = (int64_t)w * 65536;
  q.v_end = (int64_t)h * 65536;
  q.U[0] = 0, q.V[0] = 0;
  q.U[1] = q.u_end - 1, q.V[1] = 0;
  q.U[2] = q.u_end - 1, q.V[2] = q.v_end - 1;
  q.U[3] = 0, q.V[3] = q.v_end - 1;
  return q;
}

bool quad_fits_16(const Quad &q) {
  for (int k = 0; k < 4; k++)
    if (q.X[k] < kMin16 || q.X[k] > kMax16 || q.Y[k] < kMin16 || q.Y[k] > kMax16) return false;
  return true;
}

// The box of the corners, its edges clamped to 16 bits (a corner beyond
// them does not widen it).
PaintBox quad_box(const Quad &q) {
  PaintBox b = {kMax16, kMax16, kMin16, kMin16};
  for (int k = 0; k < 4; k++) {
    b.x0 = std::min(b.x0, q.X[k]);
    b.x1 = std::max(b.x1, q.X[k]);
    b.y0 = std::min(b.y0, q.Y[k]);
    b.y1 = std::max(b.y1, q.Y[k]);
  }
  return b;
}

// The first corner with the smallest Y; corner 1 when every Y is 32767 or more.
int top_corner(const Quad &q) {
  int best = 0;
  for (int k = 1; k < 4; k++)
    if (q.Y[k] < q.Y[best]) best = k;
  return q.Y[best] >= kMax16 ? 0 : best;
}

// An edge walker: it follows the corner cycle in direction `dir` (3:
// backward 1, 4, 3, 2; 1: forward 1, 2, 3, 4) from its start corner toward
// its end corner `e`, which it reaches at row `end_row`.
struct Walker {
  int dir;
  int e;
  int64_t end_row;
  int64_t x = 0, u = 0, v = 0, xs = 0, us = 0, vs = 0;

  // Sets up the next edge at row y: over every corner on row y, then toward
  // the first corner off it.
  void setup(const Quad &q, int64_t y, int32_t w, int32_t h) {
    int s = e;
    for (int i = 0; i < 3 && q.Y[(s + dir) & 3] == y; i++) s = (s + dir) & 3;
    e = (s + dir) & 3;
    end_row = q.Y[e];
    int64_t rows = q.Y[e] - y;
    x = (int64_t)q.X[s] * 65536;
    u = q.U[s];
    v = q.V[s];
    xs = us = vs = 0;
    if (rows == 0) return;  // all four corners on one row: nothing to step
    xs = ((int64_t)q.X[e] * 65536 - x) / rows;
    if (xs < 0) x += 65535;
    if (q.U[s] != q.U[e]) {
      int64_t step = (int64_t)w * 65536 / rows;
      us = q.U[e] > q.U[s] ? step : -step;
    } else if (q.V[s] != q.V[e]) {
      int64_t step = (int64_t)h * 65536 / rows;
      vs = q.V[e] > q.V[s] ? step : -step;
    }
  }
  // The last row: exactly on the end corner.
  void finish(const Quad &q) {
    x = (int64_t)q.X[e] * 65536;
    u = q.U[e];
    v = q.V[e];
    xs = us = vs = 0;
  }
  void advance(int64_t rows) {
    x += xs * rows;
    u += us * rows;
    v += vs * rows;
  }
};

// N (8 or 16) opaque target pixels from dst, sampled from (u, v) in steps
// (du, dv) into a block that is merged into the target with one vector
// select.
template <int N>
inline void opaque_block(uint8_t *dst, const uint8_t *pixels, int32_t w, int64_t u, int64_t v, int64_t du,
                         int64_t dv) {
  typedef uint8_t vec __attribute__((vector_size(N)));
  vec s, d;
  uint8_t *block = reinterpret_cast<uint8_t *>(&s);
  for (int k = 0; k < N; k++, u += du, v += dv) block[k] = pixels[(v >> 16) * w + (u >> 16)];
  __builtin_memcpy(&d, dst, N);
  vec keep = (vec)(s == 0);
  d = (d & keep) | (s & ~keep);
  __builtin_memcpy(dst, &d, N);
}

// count target pixels from dst, sampling (u, v) and stepping (du, dv).
// Opaque spans of 8 pixels or more whose source does not lie in the target
// buffer go by blocks of 16 (or 8); the last block overlaps the one
// before it rather than running past the span, which is harmless because a
// pixel painted twice from the same sample comes out the same.
template <bool Translucent>
void span(uint8_t *dst, int64_t count, const uint8_t *pixels, int32_t w, int64_t u, int64_t v, int64_t du,
          int64_t dv, const uint8_t *table, bool blocks_ok) {
  if constexpr (!Translucent) {
    if (blocks_ok && count >= 8) {
      const int n = count >= 16 ? 16 : 8;
      auto paint_block = [&](int64_t k) {
        if (n == 16)
          opaque_block<16>(dst + k, pixels, w, u + du * k, v + dv * k, du, dv);
        else
          opaque_block<8>(dst + k, pixels, w, u + du * k, v + dv * k, du, dv);
      };
      int64_t k = 0;
      for (; k + n <= count; k += n) paint_block(k);
      if (k < count) paint_block(count - n);
      return;
    }
  }
  for (int64_t k = 0; k < count; k++, u += du, v += dv)
    put_pixel<Translucent>(dst + k, pixels[(v >> 16) * w + (u >> 16)], table);
}

inline bool inside(int64_t a, int64_t end) { return a >= 0 && a < end; }

// a / b truncated toward zero, for 0 < b < 2^31; a 32-bit division (much
// cheaper than a 64-bit one) whenever a fits in 32 bits, as it does for
// every graphic narrower and lower than 32768 pixels.
inline int64_t quotient(int64_t a, int64_t b) {
  if (a == (int32_t)a) return (int32_t)a / (int32_t)b;
  return a / b;
}

// Scans the quadrilateral from row y_top to row y_bottom, starting both
// walkers at corner `top`; walker A (backward) is the left edge and B the
// right edge unless `exchange`.
template <bool Translucent>
void scan_quad(const Target &t, const Quad &q, int top, int64_t y_top, int64_t y_bottom, const uint8_t *pixels,
               int32_t w, int32_t h, bool exchange) {
  ClipBox c = writable_clip(t);
  if (c.x0 >= c.x1 || c.y0 >= c.y1) return;
  const uint8_t *table = ghost;
  bool blocks_ok = !source_in_target(pixels, w, h, t);
  Walker a{3, top, y_top}, b{1, top, y_top};
  Walker &lw = exchange ? b : a, &rw = exchange ? a : b;
  int64_t y = y_top;
  while (y <= y_bottom) {
    if (y < y_bottom) {
      if (a.end_row == y) a.setup(q, y, w, h);
      if (b.end_row == y) b.setup(q, y, w, h);
    } else {
      if (a.end_row == y) a.finish(q);
      if (b.end_row == y) b.finish(q);
    }
    if (y >= c.y1) break;
    if (y < c.y0) {
      // Rows above the clip rectangle paint nothing: step the walkers to
      // the next row that is visible or where an edge ends.
      if (y == y_bottom) break;
      int64_t next = min64(c.y0, y_bottom);
      if (a.end_row > y) next = min64(next, a.end_row);
      if (b.end_row > y) next = min64(next, b.end_row);
      a.advance(next - y);
      b.advance(next - y);
      y = next;
      continue;
    }
    int32_t left = (int16_t)(lw.x >> 16), right = (int16_t)(rw.x >> 16);
    if (left < c.x1 && right >= c.x0 && left < right) {
      int64_t n = right - left;
      int64_t du = quotient(rw.u - lw.u, n), dv = quotient(rw.v - lw.v, n);
      int64_t c0 = max64(left, c.x0), c1 = min64(right, c.x1 - 1);
      int64_t u0 = lw.u + du * (c0 - left), v0 = lw.v + dv * (c0 - left);
      int64_t u1 = lw.u + du * (c1 - left), v1 = lw.v + dv * (c1 - left);
      if (inside(u0, q.u_end) && inside(u1, q.u_end) && inside(v0, q.v_end) && inside(v1, q.v_end))
        span<Translucent>(t.pixels + y * t.pitch + c0, c1 - c0 + 1, pixels, w, u0, v0, du, dv, table,
                          blocks_ok);
    }
    a.advance(1);
    b.advance(1);
    y++;
  }
}

// Exactly one of the two mirror bits reverses the corner cycle on screen.
inline bool exchanges_walkers(int32_t flags) { return ((flags & 1) != 0) != ((flags & 2) != 0); }

// The scan-line rule shared by the four public scan painters.
template <bool Translucent>
void scan_line(uint8_t *dst, int16_t n, int64_t count, int64_t skip, const uint8_t *pixels, int32_t w,
               int32_t from_u, int32_t from_v, int32_t to_u, int32_t to_v) {
  if (n < 0 || count <= 0) return;
  int64_t du = n ? ((int64_t)to_u - from_u) / n : 0, dv = n ? ((int64_t)to_v - from_v) / n : 0;
  span<Translucent>(dst, count, pixels, w, from_u + du * skip, from_v + dv * skip, du, dv, ghost, false);
}

}  // namespace

PaintBox sp_rotado(const Target &t, const uint8_t *pixels, int32_t x, int32_t y, int32_t w, int32_t h,
                   int32_t cx, int32_t cy, int32_t angle, int32_t size, int32_t flags) {
  int32_t corners[8];
  rotated_corners(corners, x, y, w, h, cx, cy, angle, size, flags);
  Quad q = make_quad(corners, w, h);
  PaintBox box = quad_box(q);
  if (w <= 0 || h <= 0 || !quad_fits_16(q)) return box;
  ClipBox c = writable_clip(t);
  if (box.x1 < c.x0 || box.x0 >= c.x1 || box.y1 < c.y0 || box.y0 >= c.y1) return box;
  if (flags & 4)
    scan_quad<true>(t, q, top_corner(q), box.y0, box.y1, pixels, w, h, exchanges_walkers(flags));
  else
    scan_quad<false>(t, q, top_corner(q), box.y0, box.y1, pixels, w, h, exchanges_walkers(flags));
  return box;
}

PaintBox sp_rotado_p(const Target &t, const uint8_t *pixels, int32_t w, int32_t h, int32_t flags) {
  for (int k = 0; k < 8; k++) p[8 + k] = p[16 + k] = p[k];
  Quad q = make_quad(p, w, h);
  PaintBox box = quad_box(q);
  if (w <= 0 || h <= 0 || !quad_fits_16(q)) return box;
  scan_quad<false>(t, q, top_corner(q), box.y0, box.y1, pixels, w, h, exchanges_walkers(flags));
  return box;
}

void sp_size(int32_t *x, int32_t *y, int32_t *width, int32_t *height, int32_t cx, int32_t cy, int32_t angle,
             int32_t size, int32_t flags) {
  rotated_corners(p, *x, *y, *width, *height, cx, cy, angle, size, flags);
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
  for (int k = 0; k < 4; k++) {
    if (p[2 * k] < x0) x0 = p[2 * k];
    if (p[2 * k] > x1) x1 = p[2 * k];
    if (p[2 * k + 1] < y0) y0 = p[2 * k + 1];
    if (p[2 * k + 1] > y1) y1 = p[2 * k + 1];
  }
  *x = x0;
  *y = y0;
  *width = x1;
  *height = y1;
}

void sp_size_scaled(int32_t *x, int32_t *y, int32_t *width, int32_t *height, int32_t cx, int32_t cy,
                    int32_t size, int32_t flags) {
  int64_t ex = (flags & 1) ? (int64_t)*width - 1 - cx : cx;
  int64_t ey = (flags & 2) ? (int64_t)*height - 1 - cy : cy;
  int64_t left = *x - size * ex / 100, top = *y - size * ey / 100;
  int64_t right = max64(left, left + (int64_t)*width * size / 100 - 1);
  int64_t bottom = max64(top, top + (int64_t)*height * size / 100 - 1);
  *x = saturate32(left);
  *y = saturate32(top);
  *width = saturate32(right);
  *height = saturate32(bottom);
}

void sp_scan(uint8_t *dst, int16_t n, const uint8_t *pixels, int32_t width, int32_t from_u, int32_t from_v,
             int32_t to_u, int32_t to_v) {
  scan_line<false>(dst, n, (int64_t)n + 1, 0, pixels, width, from_u, from_v, to_u, to_v);
}

void sp_scang(uint8_t *dst, int16_t n, const uint8_t *pixels, int32_t width, int32_t from_u, int32_t from_v,
              int32_t to_u, int32_t to_v) {
  scan_line<true>(dst, n, (int64_t)n + 1, 0, pixels, width, from_u, from_v, to_u, to_v);
}

void sp_scanc(uint8_t *dst, int16_t n, int32_t count_minus_one, int32_t skip, const uint8_t *pixels,
              int32_t width, int32_t from_u, int32_t from_v, int32_t to_u, int32_t to_v) {
  scan_line<false>(dst, n, (int64_t)count_minus_one + 1, skip, pixels, width, from_u, from_v, to_u, to_v);
}

void sp_scancg(uint8_t *dst, int16_t n, int32_t count_minus_one, int32_t skip, const uint8_t *pixels,
               int32_t width, int32_t from_u, int32_t from_v, int32_t to_u, int32_t to_v) {
  scan_line<true>(dst, n, (int64_t)count_minus_one + 1, skip, pixels, width, from_u, from_v, to_u, to_v);
}
