// The collision built-in: the caller's mask, the candidate scan and the
// pixel walks.
//
// Choices:
// - The mask and the scratch area of the scaled and rotated walks are kept
//   between calls and only grown, so a call allocates nothing once they are
//   large enough. A mask of more than MAX_MASK_BYTES counts as memory that
//   cannot be had (error 100). A caller drawn plain uses its graphic's
//   pixels as its mask; other callers in a block slot keep a mask of up
//   to KEPT_BYTES there (KEPT_ALL_BYTES for all slots together), grown
//   with the slot's needs, and paint it again only when its painter would
//   be given something else.
// - A scaled or rotated candidate is walked by painting it, opaque, into
//   the scratch area cut to where its box meets the mask, with the very
//   painter that draws it; it hits where a painted pixel lies on a solid
//   mask byte. An unscaled candidate is walked directly over the mask.
// - Boxes are computed in 64 bits, so no position or size wraps around; a
//   candidate whose position relative to the mask does not fit in 32 bits
//   cannot be walked and does not hit.
// - A start block the program wrote below id_start starts at id_start.
// - A call does not look at every block: a memo keeps each block's drawing
//   words and the box they give, brought up to date only for the blocks
//   whose memory was marked as written since the last call (vm/mem.h), or
//   for all of them after anything that cannot say what it wrote; the
//   boxes sit in a grid, and a call visits, in block order, the blocks
//   whose boxes meet its own and those the memo leaves to the full path.
// - A start the program wrote between two blocks walks those words as the
//   rule says, without the memo.
#include "render/collision.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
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

// The call under way: the caller's box (L, T, R, B), its mask (`mask`:
// the shared one or one kept for the caller's slot) and the scratch area,
// the shared mask and the scratch area being kept between calls.
Box caller;
const uint8_t *mask;
uint8_t *shared_mask, *scratch;
int64_t buffer_an, buffer_al, buffer_room;
int64_t caller_radius;  // -1 until the first rotated candidate needs it

inline int64_t quo(int64_t a, int64_t b) { return a / b; }  // truncates toward zero
inline bool fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
inline int32_t clamp32(int64_t v) { return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v; }

// A graphic as the walks need it; fault is 0 or the error naming it.
struct Graphic {
  const uint8_t *pixels;
  int32_t w, h, cx, cy, fault;
};

// Graphics already looked up in this epoch. Only what raises
// mem_all_changed (built-ins not listed as writing through the marks,
// plug-ins, loading) can load, unload or change a graphic, so an epoch runs
// from one call that finds the flag raised to the next, and each (file,
// code) is read once per epoch. An entry's generation changes whenever what
// it holds changes: another (file, code), or the same one read with another
// fault, size or centre.
struct SeenGraphic {
  int32_t file, code;
  uint32_t epoch, gen;
  Graphic gr;
};
constexpr int SEEN_SLOTS = 256;
SeenGraphic seen[SEEN_SLOTS];
uint32_t graphics_epoch;  // 0 is never an epoch's number
// Whether every graphic of `seen` was read again in this epoch: then an
// entry stamped with the current graphic_gen is current, as nothing was
// renewed since.
bool graphics_fresh;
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
  if (s.epoch == 0 || s.file != file || s.code != code || !same_geometry(s.gr, now)) {
    if (graphic_gen == UINT32_MAX) reset_seen();  // no generation may be given twice
    if (s.epoch == 0) used_slots[used_count++] = (uint8_t)(&s - seen);
    s.gen = ++graphic_gen;
  }
  s.file = file;
  s.code = code;
  s.epoch = graphics_epoch;
  s.gr = now;
  return s;
}

[[gnu::always_inline]] inline SeenGraphic &lookup(int32_t file, int32_t code) {
  SeenGraphic &s = seen[((uint32_t)code + (uint32_t)file * 67) & (SEEN_SLOTS - 1)];  // consecutive codes apart
  if (s.epoch == graphics_epoch && s.code == code && s.file == file) return s;
  return read_graphic(s, file, code);
}

// A call: a new epoch when the flag is up.
void start_call() {
  if (!mem_all_changed && graphics_epoch != 0) return;
  if (++graphics_epoch == 0) {
    reset_seen();
    graphics_epoch = 1;
  }
  graphics_fresh = false;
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
    mem_mark(q + P_FLAGS - mem);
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

// Corners of turned shapes: a turned graphic's corners are its centre's
// position plus offsets that depend on its geometry, angle, size and
// mirrors alone, each sum saturated to 32 bits. The offsets are kept,
// found again by those, in a two-way table indexed by a hash of them;
// they are taken as sp_size gives them for the centre at (0, 0), and kept
// only when none is near the 32-bit limits, so that adding the position
// and saturating gives what sp_size gives.
struct Turn {
  int32_t key[7];  // w, h, cx, cy, angle, size, flags
  int32_t at0[8];  // the corners for the centre at (0, 0)
  bool used;
};
constexpr int TURN_SLOTS = 1024;  // pairs of entries: a key is in one of its pair
Turn turns[TURN_SLOTS];

// Leaves the corners of shape s, whose centre is at (x, y), in p as
// sp_size does.
void turned_corners(const Shape &s, int32_t x, int32_t y) {
  int32_t key[7] = {s.w, s.h, s.cx, s.cy, s.angle, s.size, s.flags};
  uint32_t h = 0;
  for (int32_t k : key) h = (h ^ (uint32_t)k) * 0x9e3779b1u;
  Turn *pair = &turns[(h >> 23) * 2], *t = pair;  // TURN_SLOTS = 2^10
  if (!t->used || memcmp(t->key, key, sizeof key) != 0) t = pair + 1;
  if (!t->used || memcmp(t->key, key, sizeof key) != 0) {
    int32_t x0 = 0, y0 = 0, x1 = s.w, y1 = s.h;
    sp_size(&x0, &y0, &x1, &y1, s.cx, s.cy, s.angle, s.size, s.flags);
    bool far = false;
    for (int k = 0; k < 8; k++) far |= p[k] < -(1 << 30) || p[k] > (1 << 30);
    if (far) {  // not kept: sp_size itself
      x0 = x, y0 = y, x1 = s.w, y1 = s.h;
      sp_size(&x0, &y0, &x1, &y1, s.cx, s.cy, s.angle, s.size, s.flags);
      return;
    }
    pair[1] = pair[0];  // the newest first
    t = pair;
    memcpy(t->key, key, sizeof key);
    memcpy(t->at0, p, sizeof t->at0);
    t->used = true;
  }
  for (int k = 0; k < 8; k++) p[k] = clamp32((int64_t)t->at0[k] + ((k & 1) ? y : x));
}

// The screen box of a shape; a rotated one also leaves its corners in p.
[[gnu::always_inline]] inline Box shape_box(const Shape &s) {
  if (s.angle != 0) {
    turned_corners(s, (int32_t)s.x, (int32_t)s.y);
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (int k = 0; k < 4; k++) {
      x0 = std::min(x0, p[2 * k]), x1 = std::max(x1, p[2 * k]);
      y0 = std::min(y0, p[2 * k + 1]), y1 = std::max(y1, p[2 * k + 1]);
    }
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
  uint8_t *a = (uint8_t *)realloc(shared_mask, (size_t)n);
  if (!a) return false;
  shared_mask = a;
  uint8_t *b = (uint8_t *)realloc(scratch, (size_t)n);
  if (!b) return false;
  scratch = b;
  buffer_room = n;
  return true;
}

// Paints the caller's shape into `into`, a mask of the caller's box
// (put_collision); a rotated shape's corners in p are already moved to
// the mask.
void put_collision(const Shape &s, uint8_t *into) {
  memset(into, 0, (size_t)(buffer_an * buffer_al));
  Target t = buffer_target(into, (int32_t)buffer_an, (int32_t)buffer_al);
  if (s.angle != 0) {
    sp_rotado_p(t, s.pixels, s.w, s.h, s.flags);
  } else if (s.size == 100) {
    sp_normal(t, s.pixels, 0, 0, s.w, s.h, s.flags);
  } else {
    sp_escalado(t, s.pixels, (int32_t)(s.x - caller.x0), (int32_t)(s.y - caller.y0), s.w, s.h, s.cx, s.cy, s.size,
                s.flags);
  }
}

// Kept masks: a caller in a block slot keeps its mask there with
// everything the painter was given, its arguments and the graphic's
// pixels, and a later call whose painter would be given the same uses it
// as it is: the painter's output is a function of those alone. Translucent
// unrotated shapes also read the translucency table and are painted at
// every call, as are masks larger than KEPT_BYTES.
constexpr int64_t KEPT_BYTES = 1 << 16;        // graphic's pixels plus mask
constexpr int64_t KEPT_ALL_BYTES = 1 << 24;    // all entries together
int64_t kept_all;                              // bytes the entries hold
constexpr int PAINT_KEY_WORDS = 14;
struct KeptMask {
  int32_t key[PAINT_KEY_WORDS];  // painter, width, height, flags, mask size, arguments
  uint8_t *bytes;                // the graphic's pixels as painted, then the mask
  int64_t room;                  // bytes allocated
  bool filled;
};
KeptMask *kept;
int32_t kept_room;  // entries allocated, only grown

// The painter's inputs for shape s (corners in p already moved).
void paint_key(const Shape &s, int32_t *key) {
  int32_t kind = s.angle != 0 ? 2 : s.size != 100 ? 1 : 0;
  int32_t head[6] = {kind, s.w, s.h, s.flags, (int32_t)buffer_an, (int32_t)buffer_al};
  memcpy(key, head, sizeof head);
  int32_t *args = key + 6;
  memset(args, 0, 8 * sizeof(int32_t));
  if (kind == 2) {
    memcpy(args, p, 8 * sizeof(int32_t));
  } else if (kind == 1) {
    int32_t a[5] = {(int32_t)(s.x - caller.x0), (int32_t)(s.y - caller.y0), s.cx, s.cy, s.size};
    memcpy(args, a, sizeof a);
  }
}

// The entry for the caller's block, or null when it keeps none.
KeptMask *kept_entry(const Shape &s) {
  int64_t off = (int64_t)id - id_start, pixels = (int64_t)s.w * s.h;
  if (off < 0 || id > id_end || off % iloc_len != 0 || pixels < 0) return nullptr;
  if (((s.flags & 4) && s.angle == 0) || pixels + buffer_an * buffer_al > KEPT_BYTES) return nullptr;
  int64_t slot = off / iloc_len;
  if (slot >= kept_room) {
    int64_t room = std::max<int64_t>({slot + 1, 2 * (int64_t)kept_room, 256});
    KeptMask *k = (KeptMask *)realloc(kept, sizeof(KeptMask) * (size_t)room);
    if (!k) return nullptr;
    memset(k + kept_room, 0, sizeof(KeptMask) * (size_t)(room - kept_room));
    kept = k;
    kept_room = (int32_t)room;
  }
  return &kept[slot];
}

// Room for n bytes in entry k; false when memory is short or the entries
// hold KEPT_ALL_BYTES.
bool kept_room_for(KeptMask *k, int64_t n) {
  if (n <= k->room) return true;
  if (kept_all + n - k->room > KEPT_ALL_BYTES) return false;
  uint8_t *b = (uint8_t *)realloc(k->bytes, (size_t)n);
  if (!b) return false;
  kept_all += n - k->room;
  k->bytes = b;
  k->room = n;
  return true;
}

// Sets `mask` to the caller's mask, shape s: the graphic's own pixels when
// it is drawn as it is (the painter would copy them), the one kept when the
// painter would be given the same again, else painted (and kept when it
// can be).
void caller_mask(const Shape &s) {
  if (s.angle == 0 && s.size == 100 && (s.flags & 7) == 0) {
    mask = s.pixels;
    return;
  }
  if (s.angle != 0) shift_corners();
  KeptMask *k = kept_entry(s);
  int32_t key[PAINT_KEY_WORDS];
  int64_t pixels = (int64_t)s.w * s.h;
  if (k) {
    paint_key(s, key);
    if (k->filled && memcmp(k->key, key, sizeof key) == 0 && memcmp(k->bytes, s.pixels, (size_t)pixels) == 0) {
      mask = k->bytes + pixels;
      return;
    }
    k->filled = false;
    if (!kept_room_for(k, pixels + buffer_an * buffer_al)) k = nullptr;
  }
  uint8_t *into = k ? k->bytes + pixels : shared_mask;
  put_collision(s, into);
  mask = into;
  if (k) {
    memcpy(k->key, key, sizeof key);
    memcpy(k->bytes, s.pixels, (size_t)pixels);
    k->filled = true;
  }
}

// True when some of n bytes is solid both in row a (read backward from a
// when `reverse`) and in mask row m; without a branch per byte.
template <bool Reverse>
inline bool row_meets(const uint8_t *a, const uint8_t *m, int64_t n) {
  uint8_t both = 0;
  for (int64_t i = 0; i < n; i++) both |= (uint8_t)(-((Reverse ? a[-i] : a[i]) != 0) & m[i]);
  return both != 0;
}

// True when some byte of the rectangle (mask coordinates, inclusive) is
// solid both in the scratch area and in the mask.
bool scratch_meets_mask(const Box &r) {
  for (int64_t j = r.y0; j <= r.y1; j++)
    if (row_meets<false>(scratch + j * buffer_an + r.x0, mask + j * buffer_an + r.x0, r.x1 - r.x0 + 1)) return true;
  return false;
}

// The walk of an unscaled candidate whose top-left pixel is at (left, top)
// of the mask, over the rectangle r where it meets the mask.
bool unscaled_hits(const Shape &s, int64_t left, int64_t top, const Box &r) {
  bool mx = s.flags & 1, my = s.flags & 2;
  int64_t n = r.x1 - r.x0 + 1, col = r.x0 - left;
  for (int64_t j = r.y0; j <= r.y1; j++) {
    int64_t row = j - top;
    const uint8_t *src = s.pixels + (my ? s.h - 1 - row : row) * s.w;
    const uint8_t *m = mask + j * buffer_an + r.x0;
    if (mx ? row_meets<true>(src + s.w - 1 - col, m, n) : row_meets<false>(src + col, m, n)) return true;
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
// its farthest corner's distance at its size (each corner is placed at its
// own distance from the centre, turned), with room for the rounding of the
// corners: the whole pixels of that square, a box that holds its sp_size
// box.
Box rotated_reach(const Shape &s) {
  double rx = std::max(std::abs((double)s.cx), std::abs((double)s.w - 1 - s.cx));
  double ry = std::max(std::abs((double)s.cy), std::abs((double)s.h - 1 - s.cy));
  double d = std::sqrt(rx * rx + ry * ry) * std::abs((double)s.size) / 100 * 1.001 + 2;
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
// For each block slot the memo keeps the drawing words it last saw there
// and what they give, a screen box that holds everything the block could
// touch, or "never a hit". A block whose words and graphic are unchanged
// and whose box misses the caller's is passed over without looking its
// graphic up; every other block takes the full path, so a result, its
// order and every word written are those of the full scan.
// Blocks in scroll coordinates (their window moves with the caller's and
// the windows' records) and blocks with a direction table (its entries
// live in memory, and choosing one writes the flags) always take the full
// path.

// A box in 32 bits, each side clamped: a clamped box misses the clamped
// caller's box only when the boxes themselves miss.
struct Box32 {
  int32_t x0, y0, x1, y1;
};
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
uint32_t memo_wipes;     // times the memo was emptied
bool grid_stale = true;  // the grid (below) no longer places the blocks as the memo says

// Empties `seen` and every memo entry, which name its slots and generations.
void reset_seen() {
  memset(seen, 0, sizeof seen);
  used_count = 0;
  graphic_gen = 0;
  if (memo) memset(memo, 0, sizeof(Memo) * (size_t)memo_room);
  memo_wipes++;
  grid_stale = true;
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

constexpr int FRESH_LIMIT = 16;  // reading more graphics per epoch would cost more than it spares

// Reads the graphics of `seen` again at the start of an epoch, when there
// are few.
void refresh_graphics() {
  graphics_fresh = used_count <= FRESH_LIMIT;
  if (!graphics_fresh) return;
  for (int32_t k = 0; k < used_count; k++) {
    SeenGraphic &s = seen[used_slots[k]];
    if (s.epoch != graphics_epoch) read_graphic(s, s.file, s.code);
  }
}

// True when the graphic the entry was made with still gives what it gave:
// its slot was not renewed since the stamp.
inline bool memo_graphic_current(Memo &m) {
  if (m.stamp == 0 || (graphics_fresh && m.stamp == graphic_gen)) return true;
  SeenGraphic &s = seen[m.seen];
  if (s.epoch != graphics_epoch) read_graphic(s, s.file, s.code);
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

// ---------------------------------------------------------------------------
// The grid.
//
// Between two calls the only blocks that can have changed are those whose
// pages were marked (vm/mem.h), unless mem_all_changed says anything may
// have: a call brings the memo up to date for the marked blocks alone, or
// for every block once after mem_all_changed. The memo boxes sit in a
// uniform grid, each in the cell of its top-left corner, cells being as
// large as nearly every box; a call visits the blocks of the cells its own
// box can reach whose boxes meet it, and the blocks the memo leaves to the
// full path or whose boxes are larger than a cell, all in block order. The
// grid covers the corners the boxes had when it was built; a corner that
// moves out of it is kept in the nearest cell of the border, and the cells
// a call reaches are cut to the grid the same way. A
// block it does not visit is one the full scan would pass over without a
// word written, so results, their order and the search words are the full
// scan's.

// A cell holds up to CELL_ENTRIES boxes in place, side by side so that
// they are tested at once, and lists any more through `places`; a cell is
// one cache line.
constexpr int CELL_ENTRIES = 3;
struct Cell {
  int32_t x0[CELL_ENTRIES], y0[CELL_ENTRIES], x1[CELL_ENTRIES], y1[CELL_ENTRIES];
  int32_t slot[CELL_ENTRIES];  // -1: a free entry (never a slot a call visits)
  int32_t more;                // the first of its other slots, -1 when none
  void set(int k, const Box32 &b) { x0[k] = b.x0, y0[k] = b.y0, x1[k] = b.x1, y1[k] = b.y1; }
};
static_assert(sizeof(Cell) == 64);
// Four lanes of cell c from byte `offset` on: its entries' words of one
// kind and the word after them.
typedef int32_t Lanes __attribute__((vector_size(16)));
inline Lanes lanes(const Cell &c, size_t offset) {
  Lanes v;
  memcpy(&v, reinterpret_cast<const char *>(&c) + offset, sizeof v);
  return v;
}
enum Where : uint8_t { IN_NONE, IN_ENTRY, IN_MORE, IN_ALWAYS, IN_BIG };  // IN_BIG: in the always list
struct Place {
  Box32 box;           // IN_MORE: the memo's box
  int32_t next, prev;  // IN_MORE: neighbours in its cell's list, -1 at the ends
  int32_t cell;        // IN_ENTRY, IN_MORE: its cell
  uint8_t where;       // a Where
  uint8_t entry;       // IN_ENTRY: its entry in the cell
};
static_assert(sizeof(Place) == 32);
Place *places;           // by block slot
Cell *cells;             // row after row
int64_t cells_room;      // cells allocated
int64_t grid_x0, grid_y0;  // the first cell's position, in cells
int32_t grid_w, grid_h;    // cells across and down
int32_t *always;         // slots visited on every call, ascending
int32_t always_count;
int32_t big_count;       // boxes in the always list for being larger than a cell
int32_t *hits, *picked;  // a call's cell hits (one more entry), then every slot it visits
int32_t grid_room;       // slots of places, always, hits and picked
int cell_shift;          // cells of 2^cell_shift pixels a side
// The layout the grid was built for: any change rebuilds it.
const int32_t *grid_mem;
int32_t grid_start, grid_len, grid_slots;

template <typename T>
bool grow(T **a, int64_t n) {
  T *m = (T *)realloc(*a, sizeof(T) * (size_t)n);
  if (!m) return false;
  *a = m;
  return true;
}

// Room for `slots` blocks; false when memory is short.
bool grid_reserve(int32_t slots) {
  if (slots > grid_room) {
    int64_t room = std::max<int64_t>({slots, 2 * (int64_t)grid_room, 256});
    if (!grow(&places, room) || !grow(&always, room) || !grow(&hits, room + 1) || !grow(&picked, room)) return false;
    grid_room = (int32_t)room;
  }
  return true;
}

// Column or row k (in cells) of the grid, cut to its n cells.
inline int64_t cut(int64_t k, int64_t n) { return k < 0 ? 0 : k >= n ? n - 1 : k; }

// Whether a box lies in one cell's reach: no wider or taller than a cell.
inline bool fits_cell(const Box32 &b) {
  int64_t cell = (int64_t)1 << cell_shift;
  return (int64_t)b.x1 - b.x0 < cell && (int64_t)b.y1 - b.y0 < cell;
}

// The cell of a box that fits one: the cell of its top-left corner, cut
// to the grid.
inline int32_t cell_of(const Box32 &b) {
  return (int32_t)(cut((b.y0 >> cell_shift) - grid_y0, grid_h) * grid_w + cut((b.x0 >> cell_shift) - grid_x0, grid_w));
}

// Puts slot s where its memo entry says it is visited.
void place(int32_t s) {
  const Memo &m = memo[s];
  Place &pl = places[s];
  if (m.kind == MEMO_BOX && fits_cell(m.box)) {
    pl.cell = cell_of(m.box);
    Cell &c = cells[pl.cell];
    int k = 0;
    while (k < CELL_ENTRIES && c.slot[k] >= 0) k++;
    if (k < CELL_ENTRIES) {
      c.set(k, m.box);
      c.slot[k] = s;
      pl.entry = (uint8_t)k;
      pl.where = IN_ENTRY;
      return;
    }
    pl.box = m.box;
    pl.prev = -1;
    pl.next = c.more;
    if (pl.next >= 0) places[pl.next].prev = s;
    c.more = s;
    pl.where = IN_MORE;
  } else if (m.kind != MEMO_NEVER) {
    int32_t *at = std::lower_bound(always, always + always_count, s);
    memmove(at + 1, at, sizeof(int32_t) * (size_t)(always + always_count - at));
    *at = s;
    always_count++;
    big_count += m.kind == MEMO_BOX;
    pl.where = m.kind == MEMO_BOX ? IN_BIG : IN_ALWAYS;
  } else {
    pl.where = IN_NONE;
  }
}

// Takes slot s out of a cell's list.
void unlink_more(int32_t s) {
  Place &pl = places[s];
  if (pl.prev >= 0)
    places[pl.prev].next = pl.next;
  else
    cells[pl.cell].more = pl.next;
  if (pl.next >= 0) places[pl.next].prev = pl.prev;
}

// Takes slot s out of its cell or the always list; an entry it frees takes
// the first of the cell's list.
void unplace(int32_t s) {
  Place &pl = places[s];
  if (pl.where == IN_ENTRY) {
    Cell &c = cells[pl.cell];
    int32_t t = c.more;
    c.slot[pl.entry] = t;
    if (t >= 0) {
      unlink_more(t);
      c.set(pl.entry, places[t].box);
      places[t].entry = pl.entry;
      places[t].where = IN_ENTRY;
    }
  } else if (pl.where == IN_MORE) {
    unlink_more(s);
  } else if (pl.where != IN_NONE) {
    int32_t *at = std::lower_bound(always, always + always_count, s);
    memmove(at, at + 1, sizeof(int32_t) * (size_t)(always + always_count - at - 1));
    always_count--;
    big_count -= pl.where == IN_BIG;
  }
  pl.where = IN_NONE;
}

// Whether entry m no longer tells what block q gives.
inline bool memo_outdated(Memo &m, const int32_t *q) {
  return m.kind == MEMO_EMPTY || !same_key(q, m.key) || !memo_graphic_current(m);
}

// Whether block q differs from entry m in its position alone, m holding
// the box of an unturned shape placed without a resolution, no side of it
// cut to 32 bits, its graphic current: such a box moves as the position does.
inline bool moved_only(Memo &m, const int32_t *q) {
  const Box32 &b = m.box;
  if (m.kind != MEMO_BOX || m.key[6] != 0 || m.key[9] > 0) return false;
  if (b.x0 == INT32_MIN || b.y0 == INT32_MIN || b.x1 == INT32_MAX || b.y1 == INT32_MAX) return false;
  int32_t key[KEY_WORDS];
  memcpy(key, m.key, sizeof key);
  key[1] = q[P_X];
  key[2] = q[P_Y];
  return same_key(q, key) && memo_graphic_current(m);
}

// Moves entry m's box to block q's position (moved_only).
void move_box(Memo &m, const int32_t *q) {
  int64_t dx = (int64_t)q[P_X] - m.key[1], dy = (int64_t)q[P_Y] - m.key[2];
  Box32 &b = m.box;
  b = {clamp32(b.x0 + dx), clamp32(b.y0 + dy), clamp32(b.x1 + dx), clamp32(b.y1 + dy)};
  m.key[1] = q[P_X];
  m.key[2] = q[P_Y];
}

// Fills the memo entry of slot s from block q and moves it in the grid.
void refill(int32_t s, int32_t *q) {
  if (moved_only(memo[s], q))
    move_box(memo[s], q);
  else
    memo_fill(memo[s], q);
  if (grid_stale) return;
  const Memo &m = memo[s];
  Place &pl = places[s];
  if (pl.where == IN_ENTRY && m.kind == MEMO_BOX && fits_cell(m.box) && cell_of(m.box) == pl.cell) {
    cells[pl.cell].set(pl.entry, m.box);  // moved within its cell
    return;
  }
  unplace(s);
  place(s);
}

inline int32_t *block_of_slot(int32_t s) { return mem + grid_start + (int64_t)s * grid_len; }

// Brings slot s up to date with its block.
void refresh_slot(int32_t s) {
  int32_t *q = block_of_slot(s);
  if (memo_outdated(memo[s], q)) refill(s, q);
}

// The cell size: the smallest (at least 8 pixels) that holds all boxes but
// one in 64, which are then visited on every call.
int choose_cell_shift() {
  int32_t count[34] = {};
  for (int32_t s = 0; s < grid_slots; s++) {
    const Memo &m = memo[s];
    if (m.kind != MEMO_BOX) continue;
    int64_t extent = std::max<int64_t>({(int64_t)m.box.x1 - m.box.x0, (int64_t)m.box.y1 - m.box.y0, 0});
    count[std::bit_width((uint64_t)extent)]++;  // fits cells of 2^k pixels for k >= bit_width
  }
  int32_t allowed = grid_slots / 64, larger = 0;
  for (int k = 33; k >= 0; k--) count[k] = larger += count[k];  // count[k]: boxes needing 2^k or more
  int k = 3;
  while (k < 30 && count[k + 1] > allowed) k++;
  return k;
}

// The grid over the corners of the boxes that fit a cell, with cells made
// larger while it would have more than 2 per block; false when memory is
// short.
bool size_grid() {
  for (;; cell_shift++) {
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (int32_t s = 0; s < grid_slots; s++) {
      const Memo &m = memo[s];
      if (m.kind != MEMO_BOX || !fits_cell(m.box)) continue;
      x0 = std::min<int64_t>(x0, m.box.x0 >> cell_shift), x1 = std::max<int64_t>(x1, m.box.x0 >> cell_shift);
      y0 = std::min<int64_t>(y0, m.box.y0 >> cell_shift), y1 = std::max<int64_t>(y1, m.box.y0 >> cell_shift);
    }
    if (x0 > x1) x0 = x1 = y0 = y1 = 0;
    int64_t count = (x1 - x0 + 1) * (y1 - y0 + 1);
    if (count <= 2 * (int64_t)grid_slots + 64 || cell_shift >= 31) {
      if (count > cells_room) {
        Cell *c = (Cell *)aligned_alloc(sizeof(Cell), sizeof(Cell) * (size_t)count);
        if (!c) return false;
        free(cells);
        cells = c;
        cells_room = count;
      }
      grid_x0 = x0, grid_y0 = y0;
      grid_w = (int32_t)(x1 - x0 + 1), grid_h = (int32_t)(y1 - y0 + 1);
      for (int64_t k = 0; k < count; k++) {
        for (int e = 0; e < CELL_ENTRIES; e++) cells[k].set(e, {0, 0, -1, -1}), cells[k].slot[e] = -1;
        cells[k].more = -1;
      }
      return true;
    }
  }
}

// Fills every entry, then places every slot.
void rebuild_grid() {
  grid_stale = true;  // nothing is placed while the entries are filled
  uint32_t wipes;
  do {
    wipes = memo_wipes;
    for (int32_t s = 0; s < grid_slots; s++) {
      int32_t *q = block_of_slot(s);
      if (memo_outdated(memo[s], q)) memo_fill(memo[s], q);
    }
  } while (wipes != memo_wipes);  // a lookup emptied the memo: fill it again
  grid_stale = false;
  cell_shift = choose_cell_shift();
  if (!size_grid()) {
    grid_stale = true;
    return;
  }
  always_count = big_count = 0;
  for (int32_t s = 0; s < grid_slots; s++) place(s);
}

// Brings memo and grid up to date with the blocks and takes the marks;
// false when the grid cannot be had (memory short), the memo then being
// left alone.
bool sync_grid() {
  int32_t slots = id_end >= id_start ? (id_end - id_start) / iloc_len + 1 : 0;
  if (!memo_reserve(slots) || !grid_reserve(slots)) {
    grid_stale = true;
    return false;
  }
  if (grid_mem != mem || grid_start != id_start || grid_len != iloc_len || grid_slots != slots) {
    grid_mem = mem;
    grid_start = id_start;
    grid_len = iloc_len;
    grid_slots = slots;
    grid_stale = true;
  }
  if (!grid_stale && mem_all_changed) {
    for (int32_t s = 0; s < grid_slots; s++) refresh_slot(s);
  } else if (!grid_stale) {
    int64_t end = (int64_t)grid_start + (int64_t)grid_slots * grid_len;  // past the last block
    for (int32_t i = 0; i < marked_count; i++) {
      int64_t lo = (int64_t)marked_pages[i] << MARK_PAGE_SHIFT, hi = lo + (1 << MARK_PAGE_SHIFT);
      if (hi <= grid_start || lo >= end) continue;
      int64_t first = std::max<int64_t>(lo - grid_start, 0) / grid_len;
      int64_t last = std::min<int64_t>((hi - 1 - grid_start) / grid_len, grid_slots - 1);
      for (int64_t s = first; s <= last; s++) refresh_slot((int32_t)s);
    }
  }
  // Again from the start when the memo was emptied, or when boxes grew out
  // of their cells in numbers.
  if (grid_stale || big_count > grid_slots / 32 + 16) rebuild_grid();
  mem_take_marks();
  return !grid_stale;
}

// The slots from `first` on, but the caller's own, that a call visits, in
// block order: the grid's boxes meeting the caller's and the always list.
// Their count, the slots left at *visit; -1 when the caller's box reaches
// more cells than a linear scan visits blocks.
int32_t pick(int32_t first, int32_t self, const int32_t **visit) {
  const Box32 &c = caller32;
  int64_t cell = (int64_t)1 << cell_shift;
  int64_t x0 = cut((((int64_t)c.x0 - cell + 1) >> cell_shift) - grid_x0, grid_w);
  int64_t x1 = cut(((int64_t)c.x1 >> cell_shift) - grid_x0, grid_w);
  int64_t y0 = cut((((int64_t)c.y0 - cell + 1) >> cell_shift) - grid_y0, grid_h);
  int64_t y1 = cut(((int64_t)c.y1 >> cell_shift) - grid_y0, grid_h);
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > (int64_t)grid_slots + 64) return -1;
  int32_t n = 0;
  auto test = [&](const Box32 &b, int32_t s) {  // s < 0 (a free entry) is below first
    hits[n] = s;
    n += (b.x0 <= c.x1) & (b.x1 >= c.x0) & (b.y0 <= c.y1) & (b.y1 >= c.y0) & (s >= first) & (s != self);
  };
  const Lanes lx0 = Lanes{} + c.x0, lx1 = Lanes{} + c.x1, ly0 = Lanes{} + c.y0, ly1 = Lanes{} + c.y1;
  const Lanes lfirst = Lanes{} + first, lself = Lanes{} + self;
  for (int64_t cy = y0; cy <= y1; cy++) {
    const Cell *row = cells + cy * grid_w;
    for (int64_t cx = x0; cx <= x1; cx++) {
      const Cell &cl = row[cx];
      // Lane k < CELL_ENTRIES: entry k; the last lane is not looked at.
      Lanes sl = lanes(cl, offsetof(Cell, slot));
      Lanes in = (lanes(cl, offsetof(Cell, x0)) <= lx1) & (lanes(cl, offsetof(Cell, x1)) >= lx0) & (lanes(cl, offsetof(Cell, y0)) <= ly1) &
                 (lanes(cl, offsetof(Cell, y1)) >= ly0) & (sl >= lfirst) & (sl != lself);
      for (int k = 0; k < CELL_ENTRIES; k++) {
        hits[n] = sl[k];
        n -= in[k];  // -1 where the entry is visited
      }
      for (int32_t s = cl.more; s >= 0; s = places[s].next) test(places[s].box, s);
    }
  }
  for (int32_t i = 1; i < n; i++)  // few: an insertion sort
    for (int32_t j = i; j > 0 && hits[j - 1] > hits[j]; j--) std::swap(hits[j - 1], hits[j]);
  *visit = hits;
  if (always_count == 0) return n;
  const int32_t *a = std::lower_bound(always, always + always_count, first), *a_end = always + always_count;
  int32_t count = 0, h = 0;
  while (h < n || a < a_end) picked[count++] = (a == a_end || (h < n && hits[h] < *a)) ? hits[h++] : *a++;
  *visit = picked;
  return count;
}

// True when memo entry s, for block q, says q cannot touch the caller: the
// full path would reject it with no word written.
[[gnu::always_inline]] inline bool memo_rejects(int32_t s, int32_t *q) {
  Memo &m = memo[s];
  if (memo_outdated(m, q)) refill(s, q);
  if (m.kind == MEMO_BOX) {
    const Box32 &b = m.box, &c = caller32;
    return (b.x0 > c.x1) | (b.x1 < c.x0) | (b.y0 > c.y1) | (b.y1 < c.y0);
  }
  return m.kind == MEMO_NEVER;
}

// The full scan's tests of block b (slot s when the memo is on): true when
// it touches the caller.
[[gnu::always_inline]] inline bool block_hits(int32_t b, int32_t s, bool memo_on, int32_t type, int32_t window) {
  int32_t *q = mem + b;
  if (b == id || q[P_PROC_TYPE] != type) return false;
  int32_t status = q[P_STATUS];
  if ((status != ST_ALIVE && status != ST_FROZEN) || q[P_COORD_TYPE] >= 2) return false;
  if (memo_on && memo_rejects(s, q)) return false;
  return candidate_hits(q, window);
}

// The candidate scan (comprobar_colisiones) from block `start`.
int32_t scan(int32_t start, int32_t type, int32_t window) {
  int32_t *me = mem + id;
  if (type == 0) {
    int64_t mx = mouse[0], my = mouse[1];
    if (mx < caller.x0 || mx > caller.x1 || my < caller.y0 || my > caller.y1) return 0;
    return mask[(my - caller.y0) * buffer_an + (mx - caller.x0)] ? id : 0;
  }
  int32_t b = start < id_start ? id_start : start, found = 0;
  int32_t end = b <= id_end ? b + ((id_end - b) / iloc_len + 1) * iloc_len : b;  // where the scan stops
  // A start between two blocks (written by the program) walks words that
  // are no block's: the memo, kept by block, is not used then.
  bool aligned = (b - id_start) % iloc_len == 0;
  bool memo_on = aligned && sync_grid();
  // The caller, when it is a block, is no candidate of its own.
  int64_t self = id >= id_start && (id - id_start) % iloc_len == 0 ? (id - id_start) / iloc_len : -1;
  const int32_t *visit = nullptr;
  int32_t n = memo_on ? pick((b - id_start) / iloc_len, (int32_t)std::min<int64_t>(self, INT32_MAX), &visit) : -1;
  if (n >= 0) {
    // The memo is up to date for every block and the grid has tested the
    // boxes: what is left are the full tests.
    for (int32_t i = 0; i < n && !found; i++) {
      int32_t s = visit[i], at = id_start + s * iloc_len;
      if (block_hits(at, s, false, type, window)) found = at;
    }
  } else {
    for (int32_t s = (b - id_start) / iloc_len; b <= id_end && !found; b += iloc_len, s++)
      if (block_hits(b, s, memo_on, type, window)) found = b;
  }
  me[P_GETID_NEXT] = found ? found + iloc_len : end;
  mem_mark(id + P_GETID_NEXT);
  return found;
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
    mem_mark(id + P_GETID_KEY);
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
  caller_mask(s);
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
  if (!graphics_fresh) refresh_graphics();
  return scan(start, type, window);
}

void collision() { ret(1, collide(arg(1, 0))); }

}  // namespace

void reset_collision() { reset_seen(); }

void register_collision_builtins() {
  static const BuiltinRow rows[] = {{bi_collision, collision}};
  register_builtins(own_render, rows);
}
