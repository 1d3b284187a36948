// The plane buffers of scroll windows: filling a buffer from its graphic,
// the one-pixel moves that fetch only the column or row coming into view,
// and the run lists of the foreground rows that follow every move.
//
// Map addressing: window pixel (c, r) of a plane at (x, y) shows the
// graphic's pixel at column (x + c) mod width and row (y + r) mod height,
// with a modulo that is never negative, so a wrapping plane repeats
// endlessly; a plane that does not wrap is clamped so that it never needs
// the modulo.
#include <cstring>

#include "render/scroll.h"

namespace {

int32_t floor_mod(int64_t v, int32_t m) {
  int64_t r = v % m;
  return (int32_t)(r < 0 ? r + m : r);
}

// The graphic row shown at window row r.
const uint8_t *map_row(const ScrollPlane &p, int64_t row) {
  return p.map + (size_t)floor_mod(row, p.map_al) * (size_t)p.map_an;
}

// Copies n pixels of a graphic row, from column `col` on, wrapping at its end.
void fetch_span(uint8_t *dst, const uint8_t *row, int32_t map_an, int64_t col, int32_t n) {
  int32_t c = floor_mod(col, map_an);
  while (n > 0) {
    int32_t k = map_an - c < n ? map_an - c : n;
    memcpy(dst, row + c, (size_t)k);
    dst += k;
    n -= k;
    c = 0;
  }
}

bool solid(uint8_t pixel) { return pixel != 0; }

// Incremental run updates. Each keeps the entry exact for a row that grows
// by one pixel at one end (push) or loses one (pop); the caller rescans a
// row whose count could pass the stored runs.
constexpr int32_t INCREMENTAL_LIMIT = MAX_RUNS - 3;  // a push adds at most two runs

void push_back(ScrollRuns &e, bool s) {
  if ((e.count & 1) == (int32_t)s)
    e.run[e.count]++;
  else
    e.run[++e.count] = 1;
}
void pop_front(ScrollRuns &e) {
  if (e.run[0] > 0) {
    e.run[0]--;
    return;
  }
  if (--e.run[1] > 0) return;
  // The first solid run vanished: the see-through run after it becomes run 0.
  memmove(e.run, e.run + 2, (size_t)(e.count - 1) * sizeof e.run[0]);
  e.count -= 2;
}
void push_front(ScrollRuns &e, bool s) {
  if (!s) {
    e.run[0]++;
  } else if (e.run[0] == 0) {
    e.run[1]++;
  } else {
    memmove(e.run + 2, e.run, (size_t)(e.count + 1) * sizeof e.run[0]);
    e.run[0] = 0;
    e.run[1] = 1;
    e.count += 2;
  }
}
void pop_back(ScrollRuns &e) {
  if (--e.run[e.count] == 0) e.count--;
}

}  // namespace

uint8_t *scroll_row(const ScrollWindow &w, const ScrollPlane &p, int32_t r) {
  int64_t at = (int64_t)p.origin + (int64_t)r * w.an;
  if (r >= p.wrap) at -= (int64_t)w.al * w.an;
  return p.buffer + at;
}

ScrollRuns &scroll_runs(const ScrollWindow &w, int32_t r) {
  int32_t i = w.run_row + r;
  if (i >= w.al) i -= w.al;
  return w.runs[i];
}

// Builds the runs of one row of an pixels into e.
static void scan_runs(ScrollRuns &e, const uint8_t *row, int32_t an) {
  int32_t i = 0;
  bool kind = false;
  e.run[0] = 0;
  for (int32_t c = 0; c < an; c++) {
    bool s = solid(row[c]);
    if (s != kind) {
      i++;
      kind = s;
      if (i < MAX_RUNS) e.run[i] = 0;
    }
    if (i < MAX_RUNS) e.run[i]++;
  }
  e.count = i;
}

void process_scan(int32_t n, int32_t r) {
  const ScrollWindow &w = iscroll[n];
  scan_runs(scroll_runs(w, r), scroll_row(w, w.plane[0], r), w.an);
}

// True when plane k of window w keeps run lists (the foreground of a two-plane window).
static bool has_runs(const ScrollWindow &w, int32_t k) { return k == 0 && w.on == 2; }

// Fills the whole buffer of plane k from the graphic at the plane's
// position, origin at the buffer's start; builds the runs of plane 0 of a
// two-plane window.
void fill_plane(int32_t n, int32_t k) {
  ScrollWindow &w = iscroll[n];
  ScrollPlane &p = w.plane[k];
  p.origin = 0;
  p.wrap = w.al;
  for (int32_t r = 0; r < w.al; r++) {
    uint8_t *row = scroll_row(w, p, r);
    fetch_span(row, map_row(p, (int64_t)p.y + r), p.map_an, p.x, w.an);
    if (has_runs(w, k)) scan_runs(w.runs[r], row, w.an);
  }
  if (has_runs(w, k)) w.run_row = 0;
}

// The ring steps of a one-column move (+1: the view moves right, -1: left),
// keeping every window row contiguous through the spare row.
static void shift_origin_column(ScrollWindow &w, ScrollPlane &p, int32_t dir) {
  int32_t ring = w.al * w.an;
  uint8_t *spare = p.buffer + ring;
  if (dir > 0) {
    p.origin++;
    if (p.origin == ring) {
      memcpy(p.buffer, spare, (size_t)w.an);
      p.origin = 0;
      p.wrap = w.al;
    } else if (p.origin % w.an == 0) {
      memcpy(p.buffer, spare, (size_t)w.an);
      p.wrap--;
    }
  } else {
    if (p.origin == 0) {
      memcpy(spare, p.buffer, (size_t)w.an);
      p.origin = ring - 1;
      p.wrap = 1;
    } else {
      if (p.origin % w.an == 0) {
        memcpy(spare, p.buffer, (size_t)w.an);
        p.wrap++;
      }
      p.origin--;
    }
  }
}

// One-column move of plane k, which is at (x, y) before the move: the
// column coming into view is fetched at the right (dir +1) or left (dir
// -1) edge, and the foreground runs gain it and lose the column leaving.
static void scroll_column(int32_t n, int32_t k, int32_t dir, int32_t x, int32_t y) {
  ScrollWindow &w = iscroll[n];
  ScrollPlane &p = w.plane[k];
  shift_origin_column(w, p, dir);
  int32_t enter_col = floor_mod(dir > 0 ? (int64_t)x + w.an : (int64_t)x - 1, p.map_an);
  int32_t enter_at = dir > 0 ? w.an - 1 : 0;
  bool runs = has_runs(w, k);
  int32_t map_r = floor_mod(y, p.map_al);
  for (int32_t r = 0; r < w.al; r++) {
    const uint8_t *src = p.map + (size_t)map_r * (size_t)p.map_an;
    if (++map_r == p.map_al) map_r = 0;
    uint8_t *row = scroll_row(w, p, r);
    row[enter_at] = src[enter_col];
    if (!runs) continue;
    ScrollRuns &e = scroll_runs(w, r);
    if (e.count > INCREMENTAL_LIMIT) {
      scan_runs(e, row, w.an);
    } else if (dir > 0) {
      push_back(e, solid(row[enter_at]));
      pop_front(e);
    } else {
      push_front(e, solid(row[enter_at]));
      pop_back(e);
    }
  }
}

// One-row move of plane k at (x, y) before the move: down (dir +1) fetches
// graphic row y + al into the last window row, up (-1) row y - 1 into the
// first; the run table turns with the rows.
static void scroll_line(int32_t n, int32_t k, int32_t dir, int32_t x, int32_t y) {
  ScrollWindow &w = iscroll[n];
  ScrollPlane &p = w.plane[k];
  int32_t ring = w.al * w.an;
  int32_t r;
  if (dir > 0) {
    p.origin += w.an;
    if (p.origin >= ring) {
      p.origin -= ring;
      p.wrap = w.al;
    } else {
      p.wrap--;
    }
    r = w.al - 1;
  } else {
    p.origin -= w.an;
    if (p.origin < 0) {
      p.origin += ring;
      p.wrap = 1;
    } else {
      p.wrap++;
    }
    r = 0;
  }
  uint8_t *row = scroll_row(w, p, r);
  fetch_span(row, map_row(p, dir > 0 ? (int64_t)y + w.al : (int64_t)y - 1), p.map_an, x, w.an);
  if (!has_runs(w, k)) return;
  w.run_row = dir > 0 ? (w.run_row + 1 == w.al ? 0 : w.run_row + 1) : (w.run_row == 0 ? w.al - 1 : w.run_row - 1);
  scan_runs(scroll_runs(w, r), row, w.an);
}

void scroll_right(int32_t n, int32_t k, int32_t x, int32_t y) { scroll_column(n, k, 1, x, y); }
void scroll_left(int32_t n, int32_t k, int32_t x, int32_t y) { scroll_column(n, k, -1, x, y); }
void scroll_down(int32_t n, int32_t k, int32_t x, int32_t y) { scroll_line(n, k, 1, x, y); }
void scroll_up(int32_t n, int32_t k, int32_t x, int32_t y) { scroll_line(n, k, -1, x, y); }
