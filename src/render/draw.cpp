// Primitive drawings.
//
// Choices:
// - Lines are clipped by computing where a line enters the clip rectangle
//   along its major axis: the number of minor steps after i major steps of
//   the incremental walk is max(0, ceil((2 ly i - lx) / 2 lx)) (a zero error
//   never steps), so the walk starts there with the same error it would have
//   had. Lines of any length cost only the pixels that may show.
// - A translucent drawing maps every background colour once through its
//   chain of mixes (256 entries), then paints spans through that map.
// - draw with all 256 entries in use reports nothing and returns 0.
#include "render/draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/dirty.h"
#include "display/ghost.h"
#include "render/frame.h"
#include "vm/builtins.h"
#include "vm/errors.h"

int32_t drawing[MAX_DRAWINGS][8];
int32_t color;
int32_t line_fx;

// ---------------------------------------------------------------------------
// Colour

// The chains of mixes. Levels 0..6 lean toward the background h and levels
// 8..14 toward the colour c: level 14 - k builds the chain of level k with
// c in place of h as its base b. Every chain starts a1 = G[h][c] and, when
// it has a2, a2 = G[b][a1]; a3 and the result each mix two of b, a1, a2, a3.
namespace {
enum ChainValue : uint8_t { BASE, A1, A2, A3 };
struct Chain {
  uint8_t built;  // how many of a1, a2, a3 the level builds
  ChainValue a3[2], result[2];
};
constexpr Chain kChains[7] = {
    {3, {BASE, A2}, {BASE, A3}},  // levels 0 and 14
    {2, {}, {BASE, A2}},          // 1 and 13
    {3, {BASE, A2}, {A3, A2}},    // 2 and 12
    {1, {}, {BASE, A1}},          // 3 and 11
    {3, {A2, A1}, {A3, A2}},      // 4 and 10
    {2, {}, {A2, A1}},            // 5 and 9
    {3, {A2, A1}, {A3, A1}},      // 6 and 8
};
}  // namespace

uint8_t line_mix(uint8_t h, uint8_t c, int32_t k) {
  if (k < 0 || k >= 15) return c;
  auto G = [](uint8_t a, uint8_t b) { return ghost[a * 256 + b]; };
  uint8_t v[4] = {k < 7 ? h : c, G(h, c), 0, 0};
  int built = 0;
  uint8_t r = v[A1];  // level 7 is a1 itself
  if (k != 7) {
    const Chain &ch = kChains[k < 7 ? k : 14 - k];
    built = ch.built;
    if (built >= 2) v[A2] = G(v[BASE], v[A1]);
    if (built == 3) v[A3] = G(v[ch.a3[0]], v[ch.a3[1]]);
    r = G(v[ch.result[0]], v[ch.result[1]]);
  }
  if (r != h) return r;
  // The latest of the chain that differs from h, else the colour.
  for (int i = built; i >= 1; i--)
    if (v[i] != h) return v[i];
  return c;
}

// ---------------------------------------------------------------------------
// The pen: where and how the primitives write

namespace {

// n >= 1 bytes of colour c from d, with stores of N bytes (the last one
// overlapping the one before) or, for fewer bytes, an overlapping pair of
// narrower stores: the short spans most drawings are made of cost no call.
template <int N>
[[gnu::always_inline]] inline void fill_run(uint8_t *d, size_t n, uint8_t c) {
  if constexpr (N >= 16) {
    if (n >= N) {
      typedef uint8_t V __attribute__((vector_size(N)));
      V v = V{} + c;
      uint8_t *last = d + n - N;
      for (; d < last; d += N) memcpy(d, &v, N);
      memcpy(last, &v, N);
      return;
    }
  } else if constexpr (N >= 2) {
    if (n >= N) {
      uint64_t v = 0x0101010101010101ull * c;
      memcpy(d, &v, N);
      memcpy(d + n - N, &v, N);
      return;
    }
  } else {
    *d = c;
    return;
  }
  fill_run<N / 2>(d, n, c);
}

// n pixels of colour c in each of `rows` rows from d.
void fill_rows_16(uint8_t *d, int64_t pitch, size_t n, int64_t rows, uint8_t c) {
  for (int64_t j = 0; j < rows; j++, d += pitch) fill_run<16>(d, n, c);
}
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx512bw"))) void fill_rows_64(uint8_t *d, int64_t pitch, size_t n, int64_t rows,
                                                      uint8_t c) {
  for (int64_t j = 0; j < rows; j++, d += pitch) fill_run<64>(d, n, c);
}
#endif

struct Pen {
  uint8_t *pixels;
  int64_t pitch;
  int64_t x0, y0, x1, y1;  // writable rectangle, x1 and y1 exclusive
  bool solid, none;
  uint8_t colour;
  uint8_t map[256];  // background colour -> painted colour (translucent)
  // Solid rows: n pixels in each of `rows` rows from d.
  void (*fill_rows)(uint8_t *d, int64_t pitch, size_t n, int64_t rows, uint8_t c);
};

void make_pen(Pen &p, const Target &t) {
  sprite_detail::ClipBox c = sprite_detail::writable_clip(t);
  p.pixels = t.pixels;
  p.pitch = t.pitch;
  p.x0 = c.x0, p.y0 = c.y0, p.x1 = c.x1, p.y1 = c.y1;
  p.colour = (uint8_t)color;
  p.none = (uint32_t)line_fx > 15 || !t.pixels || c.x0 >= c.x1 || c.y0 >= c.y1;
  p.solid = line_fx == 15;
  p.fill_rows = fill_rows_16;
#if defined(__x86_64__) || defined(__i386__)
  if (sprite_detail::has_avx512bw()) p.fill_rows = fill_rows_64;
#endif
  if (!p.none && !p.solid)
    for (int h = 0; h < 256; h++) p.map[h] = line_mix((uint8_t)h, p.colour, line_fx);
}

inline bool inside(const Pen &p, int64_t x, int64_t y) { return x >= p.x0 && x < p.x1 && y >= p.y0 && y < p.y1; }

inline void plot(const Pen &p, int64_t x, int64_t y) {
  if (!inside(p, x, y)) return;
  uint8_t *d = p.pixels + y * p.pitch + x;
  *d = p.solid ? p.colour : p.map[*d];
}

// n >= 1 pixels in each of `rows` rows from d, in the pen's colour and opacity.
void run(const Pen &p, uint8_t *d, size_t n, int64_t rows) {
  if (p.solid) return p.fill_rows(d, p.pitch, n, rows, p.colour);
  for (int64_t j = 0; j < rows; j++, d += p.pitch)
    for (size_t i = 0; i < n; i++) d[i] = p.map[d[i]];
}

// Pixels xa..xb (either order) of row y.
void span(const Pen &p, int64_t xa, int64_t xb, int64_t y) {
  if (xa > xb) std::swap(xa, xb);
  if (y < p.y0 || y >= p.y1) return;
  if (xa < p.x0) xa = p.x0;
  if (xb >= p.x1) xb = p.x1 - 1;
  if (xa <= xb) run(p, p.pixels + y * p.pitch + xa, (size_t)(xb - xa + 1), 1);
}

// Minor steps taken after i major steps of a walk with lengths lmaj >= lmin.
int64_t minor_steps(int64_t i, int64_t lmaj, int64_t lmin) {
  __int128 num = (__int128)2 * lmin * i - lmaj, den = (__int128)2 * lmaj;
  if (num <= 0) return 0;
  return (int64_t)((num + den - 1) / den);
}

// The walk along the major axis, limited to the steps whose major
// coordinate lies in [lo, hi).
template <bool XMajor>
void walk(const Pen &p, int64_t a0, int64_t b0, int64_t lmaj, int64_t lmin, int64_t sa, int64_t sb) {
  int64_t lo = XMajor ? p.x0 : p.y0, hi = XMajor ? p.x1 : p.y1;
  int64_t first = sa > 0 ? lo - a0 : a0 - (hi - 1), last = sa > 0 ? hi - 1 - a0 : a0 - lo;
  if (first < 0) first = 0;
  if (last > lmaj) last = lmaj;
  if (first > last) return;
  int64_t m = minor_steps(first, lmaj, lmin);
  // Error before step first + 1, kept in (-2 lmaj, 2 lmin].
  int64_t e = (int64_t)((__int128)2 * lmin * (first + 1) - lmaj - (__int128)2 * lmaj * m);
  for (int64_t i = first; i <= last; i++) {
    int64_t a = a0 + sa * i, b = b0 + sb * m;
    if (XMajor)
      plot(p, a, b);
    else
      plot(p, b, a);
    if (e > 0) {
      m++;
      e += 2 * (lmin - lmaj);
    } else {
      e += 2 * lmin;
    }
  }
}

void line_p(const Pen &p, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (p.none) return;
  if (y0 == y1) return span(p, x0, x1, y0);  // each pixel of the row once
  int64_t lx = x1 > x0 ? x1 - x0 : x0 - x1, ly = y1 > y0 ? y1 - y0 : y0 - y1;
  int64_t sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  if (lx >= ly)
    walk<true>(p, x0, y0, lx, ly, sx, sy);
  else
    walk<false>(p, y0, x0, ly, lx, sy, sx);
}

void rectangle(const Pen &p, int64_t xmin, int64_t ymin, int64_t xmax, int64_t ymax) {
  line_p(p, xmin, ymin, xmax, ymin);
  line_p(p, xmin, ymax, xmax, ymax);
  if (ymax - ymin + 1 < 3) return;
  int64_t from = std::max(ymin + 1, p.y0), to = std::min(ymax - 1, p.y1 - 1);
  for (int64_t row = from; row <= to; row++) {
    plot(p, xmin, row);
    plot(p, xmax, row);
  }
}

void filled_rectangle(const Pen &p, int64_t xmin, int64_t ymin, int64_t xmax, int64_t ymax) {
  int64_t from = std::max(ymin, p.y0), to = std::min(ymax, p.y1 - 1);
  int64_t xa = std::max(xmin, p.x0), xb = std::min(xmax, p.x1 - 1);
  if (xa > xb || from > to) return;
  run(p, p.pixels + from * p.pitch + xa, (size_t)(xb - xa + 1), to - from + 1);
}

struct EllipseSpan {
  int64_t left, right, row, mrow;
};
constexpr int64_t MAX_ELLIPSE_ROWS = 1024;

// The spans of the ellipse in the box, top half (each with its mirror row).
int ellipse_spans(int64_t xmin, int64_t ymin, int64_t xmax, int64_t ymax, EllipseSpan *s) {
  double hw = (double)(xmax - xmin) * 0.5;
  double cx = (double)xmin + hw + 0.5;
  double cy = (double)(ymin + ymax + 1) * 0.5;
  double hh = cy - (double)ymin;
  int n = 0;
  for (double yy = (double)ymin + 0.5;; yy += 1.0) {
    double e = cos(asin(1.0 - (yy - (double)ymin) / hh));
    int64_t right = (int64_t)(e * hw + cx);
    int64_t row = (int64_t)yy;
    if (n == 0 || s[n - 1].row != row) s[n++] = {xmin + xmax - right, right, row, ymin + ymax - row};
    if (yy >= cy) break;
  }
  if (n >= 2 && s[n - 2].row == s[n - 1].mrow) n--;
  int64_t rows = ymax - ymin + 1;
  if (rows > 2 && xmax - xmin > 1 && n >= 2 && s[0].left == s[1].left && s[0].left + 1 < s[0].right) {
    s[0].left += 1;
    s[0].right = s[1].right - 1;
  }
  if (rows == 2)
    for (int k = 0; k < n && k < 2; k++) s[k].left = xmin, s[k].right = xmax;
  return n;
}

// A span's row and, when different, its mirror row.
void both_rows(const Pen &p, const EllipseSpan &s, int64_t xa, int64_t xb) {
  line_p(p, xa, s.row, xb, s.row);
  if (s.mrow != s.row) line_p(p, xa, s.mrow, xb, s.mrow);
}
void both_pixels(const Pen &p, const EllipseSpan &s, int64_t x) {
  plot(p, x, s.row);
  if (s.mrow != s.row) plot(p, x, s.mrow);
}

void ellipse(const Pen &p, bool filled, int64_t xmin, int64_t ymin, int64_t xmax, int64_t ymax) {
  if (ymax - ymin + 1 > MAX_ELLIPSE_ROWS) return;
  EllipseSpan s[MAX_ELLIPSE_ROWS / 2 + 4];
  int n = ellipse_spans(xmin, ymin, xmax, ymax, s);
  if (filled) {
    for (int k = n - 1; k >= 0; k--) both_rows(p, s[k], s[k].left, s[k].right);
    return;
  }
  for (int k = n - 1; k >= 1; k--) {
    if (s[k - 1].right + 1 < s[k].right) {
      both_rows(p, s[k], s[k].left, s[k - 1].left);
      both_rows(p, s[k], s[k - 1].right + 1, s[k].right);
    } else {
      both_pixels(p, s[k], s[k].left);
      if (s[k].right != s[k].left) both_pixels(p, s[k], s[k].right);
    }
  }
  if (n > 0) both_rows(p, s[0], s[0].left, s[0].right);
}

}  // namespace

void line(const Target &t, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Pen p;
  make_pen(p, t);
  line_p(p, x0, y0, x1, y1);
}

void draw_shape(const Target &t, int32_t type, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  Pen p;
  make_pen(p, t);
  if (p.none) return;
  int64_t xmin = std::min(x0, x1), xmax = std::max(x0, x1), ymin = std::min(y0, y1), ymax = std::max(y0, y1);
  switch (type) {
    case DT_LINE: return line_p(p, x0, y0, x1, y1);
    case DT_RECT: return rectangle(p, xmin, ymin, xmax, ymax);
    case DT_BOX: return filled_rectangle(p, xmin, ymin, xmax, ymax);
    case DT_ELLIPSE: return ellipse(p, false, xmin, ymin, xmax, ymax);
    case DT_DISC: return ellipse(p, true, xmin, ymin, xmax, ymax);
    default: return;
  }
}

// ---------------------------------------------------------------------------
// The layer

static bool drawings_in_use() {
  for (const auto &d : drawing)
    if (d[DR_TYPE] != DT_FREE) return true;
  return false;
}

void pinta_drawings() {
  for (const auto &d : drawing) {
    if (d[DR_TYPE] == DT_FREE) continue;
    color = d[DR_COLOR];
    line_fx = d[DR_OPACITY];
    draw_shape(screen_target(d[DR_REGION]), d[DR_TYPE], d[DR_X0], d[DR_Y0], d[DR_X1], d[DR_Y1]);
  }
}

// Each drawing's box, cut to its region, is restored by the next frame, so
// a drawing that moves or goes leaves nothing behind.
static void record_drawing_boxes() {
  for (const auto &d : drawing) {
    if (d[DR_TYPE] == DT_FREE) continue;
    ClipRect c = screen_target(d[DR_REGION]).clip;
    int64_t x0 = std::max<int64_t>(std::min(d[DR_X0], d[DR_X1]), c.x0);
    int64_t x1 = std::min<int64_t>(std::max(d[DR_X0], d[DR_X1]), c.x1 - 1);
    int64_t y0 = std::max<int64_t>(std::min(d[DR_Y0], d[DR_Y1]), c.y0);
    int64_t y1 = std::min<int64_t>(std::max(d[DR_Y0], d[DR_Y1]), c.y1 - 1);
    if (x0 <= x1 && y0 <= y1) volcado_parcial((int32_t)x0, (int32_t)y0, (int32_t)(x1 - x0 + 1), (int32_t)(y1 - y0 + 1));
  }
}

void draw_init() {
  memset(drawing, 0, sizeof drawing);
  drawing_layer = {drawings_in_use, pinta_drawings, record_drawing_boxes};
}

// ---------------------------------------------------------------------------
// Built-ins

// Entry of a drawing name (odd, 1..511) in use, or -1.
static int32_t drawing_entry(int32_t name) {
  if (name <= 0 || name >= 2 * MAX_DRAWINGS || (name & 1) == 0) return -1;
  return drawing[name / 2][DR_TYPE] != DT_FREE ? name / 2 : -1;
}

// Frees entry i and raises error n.
static void drop(int32_t i, int n) {
  drawing[i][DR_TYPE] = DT_FREE;
  e(n);
}

static void _draw() {
  int32_t type = arg(8, 0), colour = arg(8, 1), opacity = arg(8, 2), reg = arg(8, 3);
  int32_t x0 = arg(8, 4), y0 = arg(8, 5), x1 = arg(8, 6), y1 = arg(8, 7);
  ret(8, 0);
  int32_t i = 0;
  while (i < MAX_DRAWINGS && drawing[i][DR_TYPE] != DT_FREE) i++;
  if (i == MAX_DRAWINGS) return;
  int32_t *d = drawing[i];
  d[DR_COLOR] = colour, d[DR_OPACITY] = opacity, d[DR_REGION] = reg;
  d[DR_X0] = x0, d[DR_Y0] = y0, d[DR_X1] = x1, d[DR_Y1] = y1;
  d[DR_TYPE] = type;
  if (type < DT_LINE || type > DT_DISC) drop(i, 173);
  if ((uint32_t)colour > 255) drop(i, 154);
  if ((uint32_t)opacity > 15) drop(i, 174);
  if ((uint32_t)reg >= MAX_REGIONS) drop(i, 108);
  if (d[DR_TYPE] != DT_FREE) ret(1, 2 * i + 1);
}

static void _delete_draw() {
  int32_t name = arg(1, 0);
  if (name == -1) return memset(drawing, 0, sizeof drawing), void();
  int32_t i = drawing_entry(name);
  if (i < 0) {
    ret(1, 0);
    return e(175);
  }
  drawing[i][DR_TYPE] = DT_FREE;
}

static void _move_draw() {
  int32_t name = arg(7, 0), colour = arg(7, 1), opacity = arg(7, 2);
  int32_t x0 = arg(7, 3), y0 = arg(7, 4), x1 = arg(7, 5), y1 = arg(7, 6);
  ret(7, 0);
  int32_t i = drawing_entry(name);
  if (i < 0) return e(175);
  int32_t *d = drawing[i];
  d[DR_X0] = x0, d[DR_Y0] = y0, d[DR_X1] = x1, d[DR_Y1] = y1;
  d[DR_COLOR] = colour, d[DR_OPACITY] = opacity;
  if ((uint32_t)colour > 255) drop(i, 154);
  if ((uint32_t)opacity > 15) drop(i, 174);
}

void register_draw_builtins() {
  static const BuiltinRow rows[] = {
      {bi_draw, _draw},
      {bi_delete_draw, _delete_draw},
      {bi_move_draw, _move_draw},
  };
  register_builtins(own_render, rows);
}
