// Path finding: the grid search, the route rebuilding and the three
// built-ins.
//
// The open list is ordered by key (the estimate in mode 0, the cost so far
// otherwise), and a cell queued with a key equal to that of cells already
// waiting goes before them: a stack per key, with the smallest key that has
// cells found through a bitmap, pops exactly that order in constant time.
//
// Costs are 16-bit and wrap on routes longer than 65535. Without a wrap
// every reached cell but the start has a reached neighbour of smaller cost
// (the one that queued it), so the descent of the route rebuilding goes
// strictly down to the start; a descent step from another cell that finds
// no smaller cost means the costs wrapped, and the rebuilding gives up (no
// route) there.
#include "services/path.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "files/graphics.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/malloc.h"
#include "vm/mem.h"

uint16_t *distancias;
uint16_t *distancias2;
int32_t find_status;

// The open list: one last-in-first-out stack of cells per key, linked
// through open_next, and a three-level bitmap of the keys whose stack is not
// empty. Popping takes the newest cell of the smallest key with three bit
// scans, whatever the keys (16-bit costs that wrapped around included).
constexpr int32_t OPEN_WORDS = 65536 / 64;
static uint16_t *open_head;  // per key: the newest cell queued with it
static uint16_t *open_next;  // per cell: the cell queued before it with the same key
static uint64_t *open_keys;  // OPEN_WORDS words: bit k set while key k has cells
static uint64_t open_summary[OPEN_WORDS / 64];  // bit w set while word w of open_keys is not 0
static uint32_t open_top;                       // bit s set while open_summary[s] is not 0
static int32_t open_low;  // the lowest word of open_keys that is not 0, or -1 to find it again

// What the search asks of a neighbour, one byte per cell in a padded layout
// (row length 256, a border cell around the map) filled at the start of each
// search: bit 0 blocks (an obstacle or the border), bit 1 reached. A cell is
// reached exactly when its cost is not 0 (costs are odd: the start holds 1
// and steps cost 10 and 14), so the byte answers "free and unreached"
// alone, without bounds checks.
constexpr int32_t SEEN_ROW = 256;  // 1 << 8
constexpr uint8_t SEEN_BLOCKED = 1, SEEN_REACHED = 2;
static uint8_t *seen;

void path_reset() {
  free(distancias);
  free(distancias2);
  free(open_head);
  free(open_next);
  free(open_keys);
  free(seen);
  distancias = distancias2 = nullptr;
  open_head = open_next = nullptr;
  open_keys = nullptr;
  seen = nullptr;
  find_status = 0;
}

static bool init_find() {
  if (find_status) return true;
  distancias = (uint16_t *)malloc(PATH_CELLS * sizeof(uint16_t));
  distancias2 = (uint16_t *)malloc(PATH_CELLS * sizeof(uint16_t));
  open_head = (uint16_t *)malloc(65536 * sizeof(uint16_t));
  open_next = (uint16_t *)malloc(PATH_CELLS * sizeof(uint16_t));
  open_keys = (uint64_t *)malloc(OPEN_WORDS * sizeof(uint64_t));
  seen = (uint8_t *)malloc(SEEN_ROW * SEEN_ROW);
  find_status = distancias && distancias2 && open_head && open_next && open_keys && seen;
  if (!find_status) path_reset();
  return find_status;
}

static void open_clear() {
  std::fill(open_keys, open_keys + OPEN_WORDS, 0);
  std::fill(std::begin(open_summary), std::end(open_summary), 0);
  open_top = 0;
  open_low = -1;
}

static void open_push(uint16_t key, int32_t cell) {
  uint64_t bit = 1ull << (key & 63);
  uint64_t &word = open_keys[key >> 6];
  open_next[cell] = (word & bit) ? open_head[key] : PATH_END;
  open_head[key] = (uint16_t)cell;
  word |= bit;
  open_summary[key >> 12] |= 1ull << ((key >> 6) & 63);
  open_top |= 1u << (key >> 12);
  if (key >> 6 < open_low) open_low = key >> 6;
}

// The keys of successive pops lie close together (in the cost ordering
// they grow by at most 14 at a time), so the lowest word is kept and the
// upper levels are scanned only when it empties.
static inline int32_t open_pop() {
  if (open_low < 0) {
    if (!open_top) return PATH_END;
    int32_t s = __builtin_ctz(open_top);
    open_low = s * 64 + __builtin_ctzll(open_summary[s]);
  }
  int32_t w = open_low, key = w * 64 + __builtin_ctzll(open_keys[w]);
  int32_t cell = open_head[key];
  uint16_t older = open_next[cell];
  if (older != PATH_END) {
    open_head[key] = older;
  } else if (!(open_keys[w] &= ~(1ull << (key & 63)))) {
    open_low = -1;
    if (!(open_summary[w >> 6] &= ~(1ull << (w & 63)))) open_top &= ~(1u << (w >> 6));
  }
  return cell;
}

static inline uint8_t cell_byte(const PathMap &m, int32_t x, int32_t y) { return m.cells[x + y * m.an]; }

static inline uint8_t pixel_byte(const PathMap &m, int32_t x, int32_t y) {
  return cell_byte(m, x / m.tile, y / m.tile);
}

// A point in pixels with the cell it lies in.
struct Spot {
  int32_t x, y, cx, cy;
};

static inline Spot pixel_spot(const PathMap &m, int32_t x, int32_t y) { return {x, y, x / m.tile, y / m.tile}; }

// The centre of cell c of the work arrays.
static inline Spot centre_spot(const PathMap &m, int32_t c) {
  int32_t cx = c % PATH_ROW, cy = c / PATH_ROW;
  return {cx * m.tile + m.tile / 2, cy * m.tile + m.tile / 2, cx, cy};
}

// Walks the points a line-of-sight test reads, from s to e over a grid of
// cells with row length `row`: every point but the start, from the lower
// major end. stop(p) gets the byte of each point's cell, in order, and ends
// the walk by returning true; the result is whether it did. The walk
// follows the point's offset inside its cell, so it never divides; a minor
// axis running toward smaller coordinates is walked with the offset counted
// from the cell's other side and a negative stride.
template <class Stop>
static inline bool walk_line(const uint8_t *cells, int32_t row, int32_t t, Spot s, Spot e, Stop stop) {
  if (s.x == e.x && s.y == e.y) return false;
  bool x_major = std::abs(e.x - s.x) >= std::abs(e.y - s.y);
  // Toward smaller major coordinates the line is walked from its end and
  // stops one short of the start: the same points as from the start.
  bool reversed = x_major ? e.x < s.x : e.y < s.y;
  if (reversed) std::swap(s, e);
  int32_t major = x_major ? e.x - s.x : e.y - s.y, minor = x_major ? e.y - s.y : e.x - s.x;
  int32_t major_in = x_major ? s.x - s.cx * t : s.y - s.cy * t, major_stride = x_major ? 1 : row;
  int32_t minor_in = x_major ? s.y - s.cy * t : s.x - s.cx * t, minor_stride = x_major ? row : 1;
  if (minor < 0) {
    minor = -minor;
    minor_in = t - 1 - minor_in;
    minor_stride = -minor_stride;
  }
  const uint8_t *p = &cells[s.cx + s.cy * row];
  if (reversed && stop(p)) return true;
  int32_t err = 2 * minor - major, up = 2 * (minor - major), flat = 2 * minor;
  if (t == 1) {
    // One pixel per cell: every step moves to the next cell's byte, chosen
    // without a branch.
    for (int32_t i = reversed; i < major; i++) {
      bool turn = err > 0;
      p += turn ? major_stride + minor_stride : major_stride;
      err += turn ? up : flat;
      if (stop(p)) return true;
    }
    return false;
  }
  for (int32_t i = reversed; i < major; i++) {
    if (err > 0) {
      if (++minor_in == t) minor_in = 0, p += minor_stride;
      err += up;
    } else {
      err += flat;
    }
    if (++major_in == t) major_in = 0, p += major_stride;
    if (stop(p)) return true;
  }
  return false;
}

// The line of sight between two located points: the first obstacle decides,
// the rest of the walk cannot clear it.
static bool sight(const PathMap &m, Spot s, Spot e) {
  return !walk_line(m.cells, m.an, m.tile, s, e, [](const uint8_t *p) { return *p != 0; });
}

bool puede_ir(const PathMap &m, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return sight(m, pixel_spot(m, x0, y0), pixel_spot(m, x1, y1));
}

// The search state of one call.
struct Search {
  int32_t bx, by;
  bool fin;
};

// Fills seen from the map, eight cells at a time: each byte of a word
// becomes 1 when it is not 0.
static void fill_seen(const PathMap &m) {
  constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Full, ONES = 0x0101010101010101ull;
  std::fill(seen, seen + (m.al + 2) * SEEN_ROW, SEEN_BLOCKED);
  for (int32_t y = 0; y < m.al; y++) {
    const uint8_t *row = &m.cells[y * m.an];
    uint8_t *to = &seen[(y + 1) * SEEN_ROW + 1];
    int32_t x = 0;
    for (; x + 8 <= m.an; x += 8) {
      uint64_t v;
      memcpy(&v, row + x, 8);
      v = ((((v & LOW7) + LOW7) | v) >> 7) & ONES;
      memcpy(to + x, &v, 8);
    }
    for (; x < m.an; x++) to[x] = row[x] ? SEEN_BLOCKED : 0;
  }
}

// Queues neighbour (cx + dx, cy + dy) of cell (cx, cy) at cost `cost` when
// `allowed` and it is free and unreached (q: the cell's byte in seen).
template <bool BY_ESTIMATE>
static inline void add(Search &s, uint8_t *q, int32_t cx, int32_t cy, bool allowed, int32_t dx, int32_t dy,
                       int32_t cost) {
  if (!allowed || q[dx + dy * SEEN_ROW]) return;
  q[dx + dy * SEEN_ROW] = SEEN_REACHED;
  int32_t nx = cx + dx, ny = cy + dy, n = nx + ny * PATH_ROW;
  uint16_t key = distancias[n] = (uint16_t)(distancias[cx + cy * PATH_ROW] + cost);
  if (BY_ESTIMATE) {
    int32_t ex = std::abs(nx - s.bx), ey = std::abs(ny - s.by);
    key = distancias2[n] = (uint16_t)(std::max(ex, ey) + std::min(ex, ey) / 4);
  }
  open_push(key, n);
  if (nx == s.bx && ny == s.by) s.fin = true;
}

// Queues the neighbours of cell c in their order; a diagonal needs both
// cells beside it free.
template <bool BY_ESTIMATE>
static void expand(Search &s, int32_t c) {
  int32_t cx = c % PATH_ROW, cy = c / PATH_ROW;
  uint8_t *q = &seen[cx + 1 + (cy + 1) * SEEN_ROW];
  bool l = !(q[-1] & SEEN_BLOCKED), r = !(q[1] & SEEN_BLOCKED);
  bool u = !(q[-SEEN_ROW] & SEEN_BLOCKED), d = !(q[SEEN_ROW] & SEEN_BLOCKED);
  add<BY_ESTIMATE>(s, q, cx, cy, true, -1, 0, 10);
  add<BY_ESTIMATE>(s, q, cx, cy, true, 1, 0, 10);
  add<BY_ESTIMATE>(s, q, cx, cy, true, 0, -1, 10);
  add<BY_ESTIMATE>(s, q, cx, cy, true, 0, 1, 10);
  add<BY_ESTIMATE>(s, q, cx, cy, l && u, -1, -1, 14);
  add<BY_ESTIMATE>(s, q, cx, cy, l && d, -1, 1, 14);
  add<BY_ESTIMATE>(s, q, cx, cy, r && u, 1, -1, 14);
  add<BY_ESTIMATE>(s, q, cx, cy, r && d, 1, 1, 14);
}

// Fills distancias from the start cell until the target cell is reached;
// false when the open list runs out first. Mode 0 orders the open list by
// the estimate, other modes by the cost.
template <bool BY_ESTIMATE>
static bool search_from(Search &s, int32_t c) {
  for (;;) {
    expand<BY_ESTIMATE>(s, c);
    if (s.fin) return true;
    c = open_pop();
    if (c == PATH_END) return false;
  }
}

static bool search_cells(const PathMap &m, int32_t mode, Search &s, int32_t ax, int32_t ay) {
  std::fill(distancias, distancias + PATH_CELLS, 0);
  open_clear();
  fill_seen(m);
  int32_t c = ax + ay * PATH_ROW;
  distancias[c] = 1;
  seen[ax + 1 + (ay + 1) * SEEN_ROW] = SEEN_REACHED;
  s.fin = false;
  return mode == 0 ? search_from<true>(s, c) : search_from<false>(s, c);
}

// The route rebuilding names a cell by its place in seen (row length 256,
// a border around the map), from which its place in the work arrays and its
// centre follow with shifts.
static inline int32_t seen_place(int32_t c) { return c % PATH_ROW + 1 + (c / PATH_ROW + 1) * SEEN_ROW; }
static inline int32_t seen_x(int32_t s) { return s & (SEEN_ROW - 1); }
static inline int32_t seen_y(int32_t s) { return s >> 8; }
static inline int32_t work_place(int32_t s) { return s - (SEEN_ROW - 1) - 2 * seen_y(s); }
static inline Spot seen_centre(const PathMap &m, int32_t s) {
  int32_t cx = seen_x(s) - 1, cy = seen_y(s) - 1;
  return {cx * m.tile + m.tile / 2, cy * m.tile + m.tile / 2, cx, cy};
}

// One step down the costs from cell s (a cell inside the map is reached
// exactly when its byte in seen says so): the reached neighbour with the
// smallest value, the later one in the neighbour order on a tie; s itself
// when none is reached.
static inline int32_t descend(int32_t s) {
  const uint8_t *q = &seen[s];
  const uint16_t *d = &distancias[work_place(s)];
  bool l = q[-1] == SEEN_REACHED, r = q[1] == SEEN_REACHED;
  bool u = q[-SEEN_ROW] == SEEN_REACHED, dn = q[SEEN_ROW] == SEEN_REACHED;
  int32_t best = s;
  uint32_t best_value = 0x10000;
  auto consider = [&](bool ok, int32_t dx, int32_t dy) {
    uint32_t v = ok ? d[dx + dy * PATH_ROW] : 0x10001;
    if (v <= best_value) best_value = v, best = s + dx + dy * SEEN_ROW;
  };
  consider(l, -1, 0);
  consider(r, 1, 0);
  consider(u, 0, -1);
  consider(dn, 0, 1);
  consider(l && u && q[-SEEN_ROW - 1] == SEEN_REACHED, -1, -1);
  consider(l && dn && q[SEEN_ROW - 1] == SEEN_REACHED, -1, 1);
  consider(r && u && q[-SEEN_ROW + 1] == SEEN_REACHED, 1, -1);
  consider(r && dn && q[SEEN_ROW + 1] == SEEN_REACHED, 1, 1);
  return best;
}

// The cells the route rebuilding walks down from the target: each descent
// step depends on the cell alone, so they form one sequence and the walk
// only moves forward along it, at most eight cells at a time. A ring holds
// the cells from the walk's position on (places in seen), each computed
// once.
struct DescentRing {
  int32_t start;
  int32_t cells[16];
  int64_t known;  // positions 0..known-1 of the sequence are computed
  bool wrapped;   // a step from a cell other than the start did not go down

  // Computes the sequence up to position i.
  void reach(int64_t i) {
    for (; known <= i; known++) {
      int32_t from = cells[(known - 1) & 15], to = descend(from);
      wrapped |= from != start && distancias[work_place(to)] >= distancias[work_place(from)];
      cells[known & 15] = to;
    }
  }
  // Position i, computed already.
  int32_t operator[](int64_t i) const { return cells[i & 15]; }
};

// Lines of sight between the centres of cells at most SHORT_REACH cells
// apart on each axis, which are most of the rebuilding's tests. Such a line
// crosses the same cells, relative to its start cell, wherever it lies, so
// those cells are listed once per tile size, as offsets in seen (whose row
// length is fixed), and a test reads the list. The two end cells are left
// out: both are cells of the route, which are free.
constexpr int32_t SHORT_REACH = 10;
constexpr int32_t SHORT_SIDE = 2 * SHORT_REACH + 1;
struct ShortLine {
  int16_t tile;                    // the tile size the list was made for, 0 before
  uint8_t count;                   // cells listed
  int16_t cells[2 * SHORT_REACH];  // a line crosses at most |dx| + |dy| + 1 cells
};
static ShortLine short_lines[SHORT_SIDE * SHORT_SIDE];

// The list of the line from the centre of a cell to the centre of the cell
// (dx, dy) away, made on first use for tile t. The walk that lists it runs
// over seen's layout from a cell in its middle, without reading it.
static const ShortLine &short_line(int32_t t, int32_t dx, int32_t dy) {
  ShortLine &line = short_lines[(dy + SHORT_REACH) * SHORT_SIDE + dx + SHORT_REACH];
  if (line.tile == t) return line;
  line.tile = (int16_t)t;
  line.count = 0;
  const uint8_t *origin = &seen[SEEN_ROW / 2 * (SEEN_ROW + 1)];
  int32_t h = t / 2, end = dx + dy * SEEN_ROW;
  walk_line(origin, SEEN_ROW, t, Spot{h, h, 0, 0}, Spot{dx * t + h, dy * t + h, dx, dy}, [&](const uint8_t *p) {
    int32_t offset = (int32_t)(p - origin);
    if (offset != 0 && offset != end && (line.count == 0 || line.cells[line.count - 1] != offset))
      line.cells[line.count++] = (int16_t)offset;
    return false;
  });
  return line;
}

// The last waypoint of the rebuilding: its point, its cell (a cell of the
// route) and whether the point is that cell's centre.
struct Waypoint {
  Spot at;
  int32_t cell;
  bool centre;
};

// The line of sight from the last waypoint to the centre of route cell s,
// through the lists when the waypoint is a centre too and near enough.
static inline bool sight_to(const PathMap &m, const Waypoint &from, int32_t s) {
  int32_t dx = seen_x(s) - seen_x(from.cell), dy = seen_y(s) - seen_y(from.cell);
  bool near = (uint32_t)(dx + SHORT_REACH) < SHORT_SIDE && (uint32_t)(dy + SHORT_REACH) < SHORT_SIDE;
  if (!from.centre || !near) return sight(m, from.at, seen_centre(m, s));
  const ShortLine &line = short_line(m.tile, dx, dy);
  const uint8_t *q = &seen[from.cell];
  for (const int16_t *c = line.cells, *end = c + line.count; c < end; c++)
    if (q[*c] & SEEN_BLOCKED) return false;
  return true;
}

// Writes the waypoints back from the target cell b to the start cell a into
// out (n points), then moves them to its front; their count, 0 without room.
static int32_t calcula_vertices(const PathMap &m, int32_t *out, int32_t n, int32_t a, int32_t b, int32_t x0,
                                int32_t y0, int32_t fx, int32_t fy) {
  if (n < 1) return 0;
  out[2 * n - 2] = fx;
  out[2 * n - 1] = fy;
  int32_t slots = n - 1;
  Spot target = centre_spot(m, b);
  Waypoint last{pixel_spot(m, fx, fy), seen_place(b), fx == target.x && fy == target.y};
  // Positions of the sequence whose centre the last waypoint was seen not
  // to see, by position & 15: the walk tests the same cell again from the
  // same waypoint, e.g. the second one ahead after a step of one.
  int64_t hidden[16];
  std::fill(std::begin(hidden), std::end(hidden), -1);
  auto write = [&](int32_t s) {
    if (slots == 0) return false;
    slots--;
    last = Waypoint{seen_centre(m, s), s, true};
    out[2 * slots] = last.at.x;
    out[2 * slots + 1] = last.at.y;
    std::fill(std::begin(hidden), std::end(hidden), -1);
    return true;
  };
  int32_t start = seen_place(a);
  DescentRing ring{start, {seen_place(b)}, 1, false};
  for (int64_t pos = 0; ring[pos] != start;) {
    // Eight, four, two steps are looked ahead while far from the start,
    // then one (kept whether clear or not).
    static const int32_t AHEAD[4] = {8, 4, 2, 1};
    int32_t i = distancias[work_place(ring[pos])] > 112 ? 0 : 3, ahead;
    ring.reach(pos + AHEAD[i]);
    if (ring.wrapped) return 0;
    bool clear;
    do {
      ahead = AHEAD[i];
      int64_t to = pos + ahead;
      clear = hidden[to & 15] != to && sight_to(m, last, ring[to]);
      if (!clear) hidden[to & 15] = to;
    } while (!clear && ++i < 4);
    if (!clear && !write(ring[pos])) return 0;
    pos += ahead;
  }
  Spot centre = centre_spot(m, a);
  if ((centre.x != x0 || centre.y != y0) && !sight(m, last.at, pixel_spot(m, x0, y0)) && !write(start)) return 0;
  int32_t count = n - slots;
  std::copy(out + 2 * slots, out + 2 * n, out);
  return count;
}

// Moves a target in an obstacle to a free neighbour, tried in an order that
// depends on where the start lies; false when all four are blocked.
static bool free_target(const PathMap &m, int32_t ax, int32_t ay, int32_t *bx, int32_t *by, int32_t *fx,
                        int32_t *fy) {
  enum { LEFT, RIGHT, UP, DOWN };
  static const int orders[4][4] = {
      {LEFT, UP, RIGHT, DOWN}, {LEFT, DOWN, UP, RIGHT}, {RIGHT, UP, DOWN, LEFT}, {RIGHT, DOWN, LEFT, UP}};
  const int *order = orders[(ax < *bx ? 0 : 2) + (ay < *by ? 0 : 1)];
  int32_t t = m.tile, h = t / 2, x = *bx, y = *by;
  for (int i = 0; i < 4; i++) {
    int32_t nx = x, ny = y, px, py;
    switch (order[i]) {
      case LEFT: nx = x - 1, px = x * t - 1, py = y * t + h; break;
      case RIGHT: nx = x + 1, px = (x + 1) * t, py = y * t + h; break;
      case UP: ny = y - 1, px = x * t + h, py = y * t - 1; break;
      default: ny = y + 1, px = x * t + h, py = (y + 1) * t; break;
    }
    if (nx < 0 || ny < 0 || nx >= m.an || ny >= m.al || cell_byte(m, nx, ny)) continue;
    *bx = nx, *by = ny, *fx = px, *fy = py;
    return true;
  }
  return false;
}

static bool inside(const PathMap &m, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && (int64_t)x < (int64_t)m.tile * m.an && (int64_t)y < (int64_t)m.tile * m.al;
}

int32_t path_search(const PathMap &m, int32_t mode, int32_t x0, int32_t y0, int32_t x, int32_t y,
                    int32_t *out, int32_t size) {
  if (!inside(m, x, y) || !inside(m, x0, y0)) return 0;
  int32_t ax = x0 / m.tile, ay = y0 / m.tile, bx = x / m.tile, by = y / m.tile, fx = x, fy = y;
  if (cell_byte(m, bx, by) && !free_target(m, ax, ay, &bx, &by, &fx, &fy)) return 0;
  if (ax == bx && ay == by) {
    if (size < 2) return 0;
    out[0] = fx;
    out[1] = fy;
    return 1;
  }
  if (!init_find()) return -1;
  uint8_t *start = &m.cells[ax + ay * m.an];
  uint8_t cas_inicial = *start;
  *start = 0;
  Search s{bx, by, false};
  int32_t a = ax + ay * PATH_ROW, b = bx + by * PATH_ROW;
  int32_t result = search_cells(m, mode, s, ax, ay) ? calcula_vertices(m, out, size / 2, a, b, x0, y0, fx, fy) : 0;
  *start = cas_inicial;
  return result;
}

// The common checks: the map of (file, graph) with tile, or null after the
// error.
static bool path_map(int32_t file, int32_t graph, int32_t tile, PathMap *m) {
  if (tile < 1 || tile > 256) return e(151), false;
  uint8_t *gr = graphic_check(file, graph);
  if (!gr) return false;
  int32_t w = graphic_width(gr), h = graphic_height(gr);
  if (w < 1 || w > 254 || h < 1 || h > 254) return e(152), false;
  *m = PathMap{graphic_pixels(gr), w, h, tile};
  return true;
}

static int32_t caller_word(int w) { return mem[id + w]; }

static void path_find() {
  int32_t array = arg(8, 6), size = arg(8, 7);
  int32_t result = 0;
  PathMap m;
  // The whole array must lie in one area (program or one block), not just
  // its two ends.
  if (size < 0 || !capar(array) || !capar_write(array, 4 * (int64_t)size)) {
    e(122);
  } else if (path_map(arg(8, 1), arg(8, 2), arg(8, 3), &m)) {
    result = path_search(m, arg(8, 0), caller_word(P_X), caller_word(P_Y), arg(8, 4), arg(8, 5), &mem[array], size);
    if (result < 0) e(100), result = 0;
  }
  ret(8, result);
}

static void path_line() {
  PathMap m;
  int32_t x = arg(5, 3), y = arg(5, 4), x0 = caller_word(P_X), y0 = caller_word(P_Y);
  int32_t result = 0;
  if (path_map(arg(5, 0), arg(5, 1), arg(5, 2), &m))
    result = inside(m, x, y) && inside(m, x0, y0) && puede_ir(m, x0, y0, x, y);
  ret(5, result);
}

static void path_free() {
  PathMap m;
  int32_t x = arg(5, 3), y = arg(5, 4);
  int32_t result = 0;
  if (path_map(arg(5, 0), arg(5, 1), arg(5, 2), &m))
    result = inside(m, x, y) && pixel_byte(m, x, y) == 0;
  ret(5, result);
}

void register_path_builtins() {
  static const BuiltinRow rows[] = {
      {bi_path_find, path_find},
      {bi_path_line, path_line},
      {bi_path_free, path_free},
  };
  register_builtins(own_services, rows);
}
