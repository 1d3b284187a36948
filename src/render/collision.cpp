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
// - Every block of the asked type is still looked at on every call (the
//   program may change any block between two calls), but its box comes
//   from a memo of its drawing words and graphic, so a block far from the
//   caller costs a comparison of words, not a graphic lookup and a box.
#include "render/collision.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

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
// An entry's generation changes whenever what it holds changes: another
// (file, code), or the same one read with another fault, size or centre.
struct SeenGraphic {
  int32_t file, code;
  uint32_t call, gen;
  Graphic gr;
};
constexpr int SEEN_SLOTS = 256;
SeenGraphic seen[SEEN_SLOTS];
uint32_t call_number;  // 0 is never a call's number
uint32_t graphic_gen;  // the last generation given out
uint8_t used_slots[SEEN_SLOTS];  // the slots of `seen` ever filled, in filling order
int32_t used_count;

void reset_seen();

inline bool same_geometry(const Graphic &a, const Graphic &b) {
  return a.fault == b.fault && (a.fault != 0 || (a.w == b.w && a.h == b.h && a.cx == b.cx && a.cy == b.cy));
}

[[gnu::noinline]] SeenGraphic &read_graphic(SeenGraphic &s, int32_t file, int32_t code) {
  Graphic now{};
  now.fault = graphic_fault(file, code);
  if (now.fault == 0) {
    const uint8_t *gr = g[file].grf[code];
    now.pixels = graphic_pixels(gr);
    now.w = graphic_width(gr);
    now.h = graphic_height(gr);
    graphic_center(gr, &now.cx, &now.cy);
  }
  if (s.call == 0 || s.file != file || s.code != code || !same_geometry(s.gr, now)) {
    if (graphic_gen == UINT32_MAX) reset_seen();  // no generation may be given twice
    if (s.call == 0) used_slots[used_count++] = (uint8_t)(&s - seen);
    s.gen = ++graphic_gen;
  }
  s.file = file;
  s.code = code;
  s.call = call_number;
  s.gr = now;
  return s;
}

[[gnu::always_inline]] inline SeenGraphic &lookup(int32_t file, int32_t code) {
  SeenGraphic &s = seen[((uint32_t)code + (uint32_t)file * 67) & (SEEN_SLOTS - 1)];  // consecutive codes apart
  if (s.call == call_number && s.code == code && s.file == file) return s;
  return read_graphic(s, file, code);
}

void start_call() {
  if (++call_number == 0) {
    reset_seen();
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
  const Graphic &gr = lookup(q[P_FILE], code).gr;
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
// of the corners: the whole pixels of that square, a box that holds its
// sp_size box.
Box rotated_reach(const Shape &s) {
  double rx = std::max(std::abs((double)s.cx), std::abs((double)s.w - 1 - s.cx));
  double ry = std::max(std::abs((double)s.cy), std::abs((double)s.h - 1 - s.cy));
  double d = (rx + ry) * std::abs((double)s.size) / 100 * 1.001 + 2;
  double x = (double)s.x, y = (double)s.y;
  return {(int64_t)std::ceil(x - d), (int64_t)std::ceil(y - d), (int64_t)std::floor(x + d),
          (int64_t)std::floor(y + d)};
}

// True when box b shares no pixel with the caller's box.
inline bool misses_caller(const Box &b) {
  return (b.x0 > caller.x1) | (b.x1 < caller.x0) | (b.y0 > caller.y1) | (b.y1 < caller.y0);
}

// Block q of the right type: true when it touches the caller. A rotated
// candidate whose reach misses the caller is rejected before any square
// root is taken.
bool candidate_hits(int32_t *q, int32_t window) {
  Shape s;
  if (!candidate_shape(q, window, &s)) return false;
  if (s.angle != 0 && (!fits32(s.x) || !fits32(s.y) || misses_caller(rotated_reach(s)) || !within_reach(s)))
    return false;
  Box b = shape_box(s);
  if (misses_caller(b)) return false;
  return test_collision(s, b);
}

// ---------------------------------------------------------------------------
// The box memo.
//
// Every call has to look at every block of the asked type from its start
// block on, since the program may have changed any word of any block (its
// own, another's through an id, a built-in, a plug-in) since the last call.
// What it can spare is working out the box again: for each block slot the
// memo keeps the drawing words it last saw there and what they give, a
// screen box that holds everything the block could touch, or "never a
// hit". A block whose words and graphic are
// unchanged and whose box misses the caller's is passed over without
// looking its graphic up; every other block takes the full path, so a
// result, its order and every word written are those of the full scan.
// Blocks in scroll coordinates (their window moves with the caller's and
// the windows' records) and blocks with a direction table (its entries
// live in memory, and choosing one writes the flags) always take the full
// path.

// A box in 32 bits, each side clamped: a clamped box misses the clamped
// caller's box only when the boxes themselves miss.
struct Box32 {
  int32_t x0, y0, x1, y1;
};
inline int32_t clamp32(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v; }
inline Box32 clamped(const Box &b) { return {clamp32(b.x0), clamp32(b.y0), clamp32(b.x1), clamp32(b.y1)}; }

enum MemoKind : uint8_t { MEMO_EMPTY, MEMO_FULL, MEMO_NEVER, MEMO_BOX };
// The words an entry is keyed on: coord_type, x, y; graph, flags, size,
// angle; file, graph_table; resolution. (A window mask counts only in
// scroll coordinates, which the memo leaves to the full path.)
constexpr int KEY_WORDS = 10;
struct Memo {
  int32_t key[KEY_WORDS];  // the block's key words when filled
  Box32 box;               // MEMO_BOX: the clamped box
  uint32_t stamp;          // 0, or the last graphic_gen its graphic was known current at
  uint8_t kind;            // a MemoKind
  uint8_t seen;            // that graphic's slot in `seen`
};
static_assert(sizeof(Memo) == 64);
Memo *memo;         // by block slot: (block - id_start) / iloc_len
int32_t memo_room;  // slots allocated, only grown
Box32 caller32;     // the caller's box, clamped

// Empties `seen` and every memo entry, which name its slots and generations.
void reset_seen() {
  memset(seen, 0, sizeof seen);
  used_count = 0;
  graphic_gen = 0;
  if (memo) memset(memo, 0, sizeof(Memo) * (size_t)memo_room);
}

// Room for `slots` entries; false when memory is short (the memo is then
// not used).
bool memo_reserve(int32_t slots) {
  if (slots <= memo_room) return true;
  int64_t room = std::max<int64_t>({slots, 2 * (int64_t)memo_room, 256});
  Memo *m = (Memo *)realloc(memo, sizeof(Memo) * (size_t)room);
  if (!m) return false;
  memo = m;
  memset(memo + memo_room, 0, sizeof(Memo) * (size_t)(room - memo_room));
  memo_room = (int32_t)room;
  return true;
}

// Differences of two words at a time, and of one, without a branch.
inline uint64_t pair_diff(const int32_t *a, const int32_t *b) {
  uint64_t x, y;
  memcpy(&x, a, 8);
  memcpy(&y, b, 8);
  return x ^ y;
}
inline uint64_t word_diff(int32_t a, int32_t b) { return (uint32_t)(a ^ b); }

inline bool same_key(const int32_t *q, const int32_t *key) {
  static_assert(P_X == P_COORD_TYPE + 1 && P_Y == P_X + 1 && P_FLAGS == P_GRAPH + 1 && P_SIZE == P_FLAGS + 1 &&
                P_ANGLE == P_SIZE + 1 && P_GRAPH_TABLE == P_FILE + 1);
  return (pair_diff(q + P_COORD_TYPE, key) | word_diff(q[P_Y], key[2]) | pair_diff(q + P_GRAPH, key + 3) |
          pair_diff(q + P_SIZE, key + 5) | pair_diff(q + P_FILE, key + 7) | word_diff(q[P_RESOLUTION], key[9])) == 0;
}

void fill_key(const int32_t *q, int32_t *key) {
  memcpy(key, q + P_COORD_TYPE, 3 * 4);
  memcpy(key + 3, q + P_GRAPH, 4 * 4);
  memcpy(key + 7, q + P_FILE, 2 * 4);
  key[9] = q[P_RESOLUTION];
}

// Whether every graphic of `seen` was read again in this call: then an
// entry stamped with the current graphic_gen is current, as nothing was
// renewed since.
bool graphics_fresh;
constexpr int FRESH_LIMIT = 16;  // reading more graphics per call would cost more than it spares

// Reads the graphics of `seen` again at the start of a call, when there
// are few.
void refresh_graphics() {
  graphics_fresh = used_count <= FRESH_LIMIT;
  if (!graphics_fresh) return;
  for (int32_t k = 0; k < used_count; k++) {
    SeenGraphic &s = seen[used_slots[k]];
    if (s.call != call_number) read_graphic(s, s.file, s.code);
  }
}

// True when the graphic the entry was made with still gives what it gave:
// its slot was not renewed since the stamp.
inline bool memo_graphic_current(Memo &m) {
  if (m.stamp == 0 || (graphics_fresh && m.stamp == graphic_gen)) return true;
  SeenGraphic &s = seen[m.seen];
  if (s.call != call_number) read_graphic(s, s.file, s.code);
  if (s.gen > m.stamp) return false;
  m.stamp = graphic_gen;
  return true;
}

// Fills entry m from block q (of the right type, alive or frozen, not in
// mode-7 coordinates), written last: a lookup may empty the memo.
void memo_fill(Memo &m, int32_t *q) {
  Memo e{};
  fill_key(q, e.key);
  e.kind = MEMO_FULL;
  if (q[P_COORD_TYPE] != 1 && q[P_GRAPH_TABLE] < 1) {
    e.kind = MEMO_NEVER;
    int32_t file = q[P_FILE];
    if (file >= 0 && file < MAX_FPG) {
      e.seen = (uint8_t)(&lookup(file, q[P_GRAPH]) - seen);
      Shape s;
      int32_t fault = choose_graphic(q, &s);
      e.stamp = graphic_gen;  // after the lookups
      if (fault == 0 && s.angle == 0) {
        e.box = clamped(shape_box(s));
        e.kind = MEMO_BOX;
      } else if (fault == 0 && fits32(s.x) && fits32(s.y)) {
        e.box = clamped(rotated_reach(s));
        e.kind = MEMO_BOX;
      }
    }
  }
  m = e;
}

// True when block q, whose entry is m, cannot touch the caller: the full
// path would reject it with no word written.
[[gnu::always_inline]] inline bool memo_rejects(Memo &m, int32_t *q) {
  if (m.kind == MEMO_EMPTY || !same_key(q, m.key) || !memo_graphic_current(m)) memo_fill(m, q);
  if (m.kind == MEMO_BOX) {
    const Box32 &b = m.box, &c = caller32;
    return (b.x0 > c.x1) | (b.x1 < c.x0) | (b.y0 > c.y1) | (b.y1 < c.y0);
  }
  return m.kind == MEMO_NEVER;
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
  bool memo_on = memo_reserve((id_end - id_start) / iloc_len + 1);
  for (int32_t slot = (b - id_start) / iloc_len; b <= id_end; b += iloc_len, slot++) {
    int32_t *q = mem + b;
    if (q[P_PROC_TYPE] != type || b == id) continue;
    int32_t status = q[P_STATUS];
    if ((status != ST_ALIVE && status != ST_FROZEN) || q[P_COORD_TYPE] >= 2) continue;
    if (memo_on && memo_rejects(memo[slot], q)) continue;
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
  caller32 = clamped(caller);
  refresh_graphics();
  return scan(start, type, window);
}

void collision() { ret(1, collide(arg(1, 0))); }

}  // namespace

void reset_collision() { reset_seen(); }

void register_collision_builtins() {
  static const BuiltinRow rows[] = {{bi_collision, collision}};
  register_builtins(own_render, rows);
}
