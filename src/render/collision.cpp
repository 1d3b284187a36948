// The collision built-in: the caller's mask, the candidate scan and the
// pixel walks.
//
// Choices:
// - The mask and the scratch area of the scaled and rotated walks are kept
//   between calls and only grown, so a call allocates nothing once they are
//   large enough. A mask of more than MAX_MASK_BYTES counts as memory that
//   cannot be had (error 100).
// - A scaled or rotated candidate is walked by painting it, opaque, into
//   the scratch area cut to where its box meets the mask, with the very
//   painter that draws it; it hits where a painted pixel lies on a solid
//   mask byte. An unscaled candidate is walked directly over the mask.
// - Boxes are computed in 64 bits, so no position or size wraps around; a
//   candidate whose position relative to the mask does not fit in 32 bits
//   cannot be walked and does not hit.
// - A start block the program wrote below id_start starts at id_start.
#include "render/collision.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "files/graphics.h"
#include "render/frame.h"
#include "render/sprite.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/process.h"

namespace {

constexpr int64_t MAX_MASK_BYTES = (int64_t)1 << 28;

// A box of screen pixels, inclusive.
struct Box {
  int64_t x0, y0, x1, y1;
};

// A process's graphic as it would be drawn.
struct Shape {
  const uint8_t *pixels;
  int32_t w, h, cx, cy;
  int64_t x, y;  // the centre on the screen
  int32_t angle, size, flags;
};

// The call under way: the caller's box (L, T, R, B), its mask and the
// scratch area, both kept between calls.
Box caller;
uint8_t *buffer, *scratch;
int64_t buffer_an, buffer_al, buffer_room;
int64_t caller_radius;  // -1 until the first rotated candidate needs it

inline int64_t quo(int64_t a, int64_t b) { return a / b; }  // truncates toward zero
inline bool fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// A graphic as the walks need it; fault is 0 or the error naming it.
struct Graphic {
  const uint8_t *pixels;
  int32_t w, h, cx, cy, fault;
};

// Graphics already looked up during this call: nothing can load, unload or
// change one while a call runs, so each (file, code) is read once per call.
struct SeenGraphic {
  int32_t file, code;
  uint32_t call;
  Graphic gr;
};
SeenGraphic seen[64];
uint32_t call_number;  // 0 is never a call's number

[[gnu::always_inline]] inline const Graphic &lookup(int32_t file, int32_t code) {
  SeenGraphic &s = seen[((uint32_t)code * 8 + (uint32_t)file) & 63];
  if (s.call == call_number && s.code == code && s.file == file) return s.gr;
  s.file = file;
  s.code = code;
  s.call = call_number;
  s.gr.fault = graphic_fault(file, code);
  if (s.gr.fault == 0) {
    const uint8_t *gr = g[file].grf[code];
    s.gr.pixels = graphic_pixels(gr);
    s.gr.w = graphic_width(gr);
    s.gr.h = graphic_height(gr);
    graphic_center(gr, &s.gr.cx, &s.gr.cy);
  }
  return s.gr;
}

void start_call() {
  if (++call_number == 0) {
    memset(seen, 0, sizeof seen);
    call_number = 1;
  }
}

// The graphic of block q: 0 when it can be drawn (s filled), -1 for a bad
// direction table, else its error (110, 111, 121). The file must be 0..63.
// A direction table rewrites the flags word.
[[gnu::always_inline]] inline int32_t choose_graphic(int32_t *q, Shape *s) {
  int32_t code = q[P_GRAPH], angle = q[P_ANGLE];
  int32_t table = q[P_GRAPH_TABLE];
  if (table >= 1) {
    int32_t n = direction_count(table);
    if (n == 0) return -1;
    int32_t a = angle % 360000;
    if (a < 0) a += 360000;
    code = direction_graph(q, table, n, a, 360000);
    angle = 0;
  }
  const Graphic &gr = lookup(q[P_FILE], code);
  if (gr.fault) return gr.fault;
  s->pixels = gr.pixels;
  s->w = gr.w;
  s->h = gr.h;
  s->cx = gr.cx;
  s->cy = gr.cy;
  s->angle = angle;
  s->size = q[P_SIZE];
  s->flags = q[P_FLAGS];
  int32_t x = q[P_X], y = q[P_Y], r = q[P_RESOLUTION];
  s->x = r > 0 ? x / r : x;
  s->y = r > 0 ? y / r : y;
  return 0;
}

// The screen box of a shape; a rotated one also leaves its corners in p.
[[gnu::always_inline]] inline Box shape_box(const Shape &s) {
  if (s.angle != 0) {
    int32_t x0 = (int32_t)s.x, y0 = (int32_t)s.y, x1 = s.w, y1 = s.h;
    sp_size(&x0, &y0, &x1, &y1, s.cx, s.cy, s.angle, s.size, s.flags);
    return {x0, y0, x1, y1};
  }
  int64_t ex = (s.flags & 1) ? s.w - 1 - s.cx : s.cx;
  int64_t ey = (s.flags & 2) ? s.h - 1 - s.cy : s.cy;
  if (s.size == 100) return {s.x - ex, s.y - ey, s.x - ex + s.w - 1, s.y - ey + s.h - 1};
  int64_t left = s.x - quo(s.size * ex, 100), top = s.y - quo(s.size * ey, 100);
  int64_t right = left + quo((int64_t)s.w * s.size, 100) - 1, bottom = top + quo((int64_t)s.h * s.size, 100) - 1;
  return {left, top, right > left ? right : left, bottom > top ? bottom : top};
}

// Moves the corners in p by (-L, -T), saturating.
void shift_corners() {
  for (int k = 0; k < 8; k++) {
    int64_t v = (int64_t)p[k] - ((k & 1) ? caller.y0 : caller.x0);
    p[k] = v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v;
  }
}

// Grows the mask and scratch area to n bytes each; false when they cannot be had.
bool reserve_mask(int64_t n) {
  if (n > MAX_MASK_BYTES) return false;
  if (n <= buffer_room) return true;
  uint8_t *a = (uint8_t *)realloc(buffer, (size_t)n);
  if (!a) return false;
  buffer = a;
  uint8_t *b = (uint8_t *)realloc(scratch, (size_t)n);
  if (!b) return false;
  scratch = b;
  buffer_room = n;
  return true;
}

// Paints the caller's shape into the mask (put_collision).
void put_collision(const Shape &s) {
  memset(buffer, 0, (size_t)(buffer_an * buffer_al));
  Target t = buffer_target(buffer, (int32_t)buffer_an, (int32_t)buffer_al);
  if (s.angle != 0) {
    shift_corners();
    sp_rotado_p(t, s.pixels, s.w, s.h, s.flags);
  } else if (s.size == 100) {
    sp_normal(t, s.pixels, 0, 0, s.w, s.h, s.flags);
  } else {
    sp_escalado(t, s.pixels, (int32_t)(s.x - caller.x0), (int32_t)(s.y - caller.y0), s.w, s.h, s.cx, s.cy, s.size,
                s.flags);
  }
}

// True when some byte of the rectangle (mask coordinates, inclusive) is
// solid both in the scratch area and in the mask.
bool scratch_meets_mask(const Box &r) {
  for (int64_t j = r.y0; j <= r.y1; j++) {
    const uint8_t *a = scratch + j * buffer_an, *m = buffer + j * buffer_an;
    uint8_t both = 0;
    for (int64_t i = r.x0; i <= r.x1; i++) both |= (uint8_t)(-(a[i] != 0) & m[i]);
    if (both) return true;
  }
  return false;
}

// The walk of an unscaled candidate whose top-left pixel is at (left, top)
// of the mask, over the rectangle r where it meets the mask.
bool unscaled_hits(const Shape &s, int64_t left, int64_t top, const Box &r) {
  bool mx = s.flags & 1, my = s.flags & 2;
  for (int64_t j = r.y0; j <= r.y1; j++) {
    int64_t row = j - top;
    const uint8_t *src = s.pixels + (my ? s.h - 1 - row : row) * s.w;
    const uint8_t *m = buffer + j * buffer_an;
    for (int64_t i = r.x0; i <= r.x1; i++) {
      int64_t col = i - left;
      if (m[i] && src[mx ? s.w - 1 - col : col]) return true;
    }
  }
  return false;
}

// test_collision: walks candidate shape s, whose screen box b meets the
// caller's box, over the mask (a rotated one has its corners in p).
bool test_collision(const Shape &s, const Box &b) {
  Box r = {std::max(b.x0, caller.x0) - caller.x0, std::max(b.y0, caller.y0) - caller.y0,
           std::min(b.x1, caller.x1) - caller.x0, std::min(b.y1, caller.y1) - caller.y0};
  int32_t flags = s.flags & 3;  // translucency plays no part
  if (s.angle == 0 && s.size == 100) return unscaled_hits(s, b.x0 - caller.x0, b.y0 - caller.y0, r);
  int64_t x = s.x - caller.x0, y = s.y - caller.y0;
  if (s.angle == 0 && (!fits32(x) || !fits32(y))) return false;
  for (int64_t j = r.y0; j <= r.y1; j++) memset(scratch + j * buffer_an + r.x0, 0, (size_t)(r.x1 - r.x0 + 1));
  Target t = buffer_target(scratch, (int32_t)buffer_an, (int32_t)buffer_al);
  t.clip = {(int32_t)r.x0, (int32_t)r.y0, (int32_t)r.x1 + 1, (int32_t)r.y1 + 1};
  if (s.angle != 0) {
    shift_corners();
    sp_rotado_p(t, s.pixels, s.w, s.h, flags);
  } else {
    sp_escalado(t, s.pixels, (int32_t)x, (int32_t)y, s.w, s.h, s.cx, s.cy, s.size, flags);
  }
  return scratch_meets_mask(r);
}

// The radius test of a rotated candidate: false when it lies too far from
// the caller's box to touch it.
bool within_reach(const Shape &s) {
  if (caller_radius < 0) {
    int64_t d2 = (buffer_an * buffer_an + buffer_al * buffer_al) >> 2;
    caller_radius = (int64_t)std::sqrt((double)d2);
  }
  int64_t rb = (int64_t)std::sqrt((double)((int64_t)s.w * s.w + (int64_t)s.h * s.h)) * s.size / 100;
  double dx = (double)(quo(caller.x0 + caller.x1, 2) - s.x), dy = (double)(quo(caller.y0 + caller.y1, 2) - s.y);
  int64_t d = (int64_t)std::sqrt(dx * dx + dy * dy);
  return d <= caller_radius + rb;
}

// Window n's offset on the screen: its corner minus its plane-0 position.
void window_offset(int32_t n, int64_t *dx, int64_t *dy) {
  WindowView v = scroll_view(n);
  *dx = (int64_t)v.x - v.x0;
  *dy = (int64_t)v.y - v.y0;
}

// The first active scroll window that a window mask accepts, or -1.
int32_t first_window(int32_t window_mask) {
  for (int32_t k = 0; k < 10; k++)
    if (scroll_active(k) && (window_mask == 0 || (window_mask >> k) & 1)) return k;
  return -1;
}

// Candidate block q's shape in screen coordinates; false when it is skipped.
bool candidate_shape(int32_t *q, int32_t window, Shape *s) {
  int32_t coord = q[P_COORD_TYPE];
  int32_t own = -1;
  if (coord == 1) {
    int32_t wm = q[P_WINDOW_MASK];
    own = window >= 0 ? (wm == 0 || (wm >> window) & 1 ? window : -1) : first_window(wm);
    if (own < 0) return false;
  }
  if (q[P_FILE] < 0 || q[P_FILE] >= MAX_FPG) return false;
  if (choose_graphic(q, s) != 0) return false;
  if (own >= 0) {
    int64_t dx, dy;
    window_offset(own, &dx, &dy);
    s->x += dx;
    s->y += dy;
  }
  return true;
}

// A rotated shape lies within D pixels of its centre in both axes, D being
// its farthest corner's distance at its size, with room for the rounding
// of the corners: true when that square misses the caller's box, which
// rejects it before any square root is taken.
bool rotated_far(const Shape &s) {
  double rx = std::max(std::abs((double)s.cx), std::abs((double)s.w - 1 - s.cx));
  double ry = std::max(std::abs((double)s.cy), std::abs((double)s.h - 1 - s.cy));
  double d = (rx + ry) * std::abs((double)s.size) / 100 * 1.001 + 2;
  double x = (double)s.x, y = (double)s.y;
  return x + d < (double)caller.x0 || x - d > (double)caller.x1 || y + d < (double)caller.y0 ||
         y - d > (double)caller.y1;
}

// Block q of the right type: true when it touches the caller.
bool candidate_hits(int32_t *q, int32_t window) {
  Shape s;
  if (!candidate_shape(q, window, &s)) return false;
  if (s.angle != 0 && (!fits32(s.x) || !fits32(s.y) || rotated_far(s) || !within_reach(s))) return false;
  Box b = shape_box(s);
  if (b.x0 > caller.x1 || b.x1 < caller.x0 || b.y0 > caller.y1 || b.y1 < caller.y0) return false;
  return test_collision(s, b);
}

// The candidate scan (comprobar_colisiones) from block `start`.
int32_t scan(int32_t start, int32_t type, int32_t window) {
  int32_t *me = mem + id;
  if (type == 0) {
    int64_t mx = mouse[0], my = mouse[1];
    if (mx < caller.x0 || mx > caller.x1 || my < caller.y0 || my > caller.y1) return 0;
    return buffer[(my - caller.y0) * buffer_an + (mx - caller.x0)] ? id : 0;
  }
  int32_t b = start < id_start ? id_start : start;
  for (; b <= id_end; b += iloc_len) {
    int32_t *q = mem + b;
    if (q[P_PROC_TYPE] != type || b == id) continue;
    int32_t status = q[P_STATUS];
    if ((status != ST_ALIVE && status != ST_FROZEN) || q[P_COORD_TYPE] >= 2) continue;
    if (candidate_hits(q, window)) {
      me[P_GETID_NEXT] = b + iloc_len;
      return b;
    }
  }
  me[P_GETID_NEXT] = b;
  return 0;
}

// collision(type) for the caller `id`; errors are raised here, the result
// is returned.
int32_t collide(int32_t type) {
  int32_t *me = mem + id;
  start_call();
  if (me[P_COORD_TYPE] == 2) return e(139), 0;
  int32_t start;
  if (me[P_GETID_NEXT] == 0 || me[P_GETID_KEY] != type) {
    me[P_GETID_KEY] = type;
    start = id_start;
  } else {
    start = me[P_GETID_NEXT];
    if (start > id_end) return 0;
  }
  if (me[P_FILE] < 0 || me[P_FILE] >= MAX_FPG) return e(109), 0;
  Shape s;
  int32_t fault = choose_graphic(me, &s);
  if (fault < 0) return 0;
  if (fault > 0) return e(fault), 0;
  caller = shape_box(s);
  buffer_an = caller.x1 - caller.x0 + 1;
  buffer_al = caller.y1 - caller.y0 + 1;
  if (buffer_an > MAX_MASK_BYTES || buffer_al > MAX_MASK_BYTES || !reserve_mask(buffer_an * buffer_al))
    return e(100), 0;
  put_collision(s);
  int32_t window = -1;
  if (me[P_COORD_TYPE] == 1) {
    window = first_window(me[P_WINDOW_MASK]);
    if (window < 0) return 0;
    int64_t dx, dy;
    window_offset(window, &dx, &dy);
    caller = {caller.x0 + dx, caller.y0 + dy, caller.x1 + dx, caller.y1 + dy};
  }
  caller_radius = -1;
  return scan(start, type, window);
}

void collision() { ret(1, collide(arg(1, 0))); }

}  // namespace

void register_collision_builtins() {
  static const BuiltinRow rows[] = {{bi_collision, collision}};
  register_builtins(own_render, rows);
}
