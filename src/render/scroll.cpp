// Scroll windows: placing and moving planes, the per-frame update that
// follows a camera or takes the positions the program wrote, painting the
// planes and the window's processes, and the four built-ins.
//
// Choices:
// - A camera process's position is divided by its resolution only when the
//   resolution is above 0, as the painters do, so the window follows the
//   process where it is drawn (and -2147483648 / -1 cannot trap).
// - Placing a plane writes back only that plane's two words, so a large
//   move of plane 0 in a frame keeps a move of plane 1 the program wrote in
//   the same frame; refresh_scroll redraws without touching the words.
// - A removed camera whose block still lies within the process area keeps
//   being followed (its words still name it), and move_scroll on a window
//   with a speed-limited camera steps once more when the window is painted.
// - A plane graphic of zero width or height counts as missing; a window
//   whose graphic was unloaded (or replaced) stops at its next use, as
//   stop_scroll does, instead of reading freed pixels.
// - Windows are cut to the frame when painted (a region defined for a
//   larger screen before a mode change).
// - Positions are 32-bit and wrap around; the ratio's product is taken in
//   64 bits.
#include "render/scroll.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "display/video.h"
#include "files/graphics.h"
#include "render/frame.h"
#include "render/sprite.h"
#include "render/windows.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/process.h"

ScrollWindow iscroll[MAX_SCROLLS];

namespace {

int32_t *words(int32_t n) { return scroll + SCROLL_WORDS * n; }

bool wraps_x(const ScrollWindow &w, int32_t k) { return w.flags & (k ? WRAP_X1 : WRAP_X0); }
bool wraps_y(const ScrollWindow &w, int32_t k) { return w.flags & (k ? WRAP_Y1 : WRAP_Y0); }

// A position a plane that does not wrap can take: 0 .. graphic size - window size.
int32_t clamp_axis(bool wraps, int32_t v, int32_t map_size, int32_t window_size) {
  if (wraps) return v;
  return v < 0 ? 0 : std::min(v, map_size - window_size);
}

void store_words(int32_t n, int32_t k) {
  const ScrollPlane &p = iscroll[n].plane[k];
  words(n)[SW_X0 + 2 * k] = p.x;
  words(n)[SW_X0 + 2 * k + 1] = p.y;
}

// 32-bit wrap-around sum.
int32_t wrap_add(int32_t a, int64_t b) { return (int32_t)(a + b); }

// Moves plane k to (nx, ny): clamped, then incrementally or redrawn.
void move_to(int32_t n, int32_t k, int32_t nx, int32_t ny) {
  ScrollWindow &w = iscroll[n];
  ScrollPlane &p = w.plane[k];
  nx = clamp_axis(wraps_x(w, k), nx, p.map_an, w.an);
  ny = clamp_axis(wraps_y(w, k), ny, p.map_al, w.al);
  int64_t dx = (int64_t)nx - p.x, dy = (int64_t)ny - p.y;
  if (std::llabs(dx) > w.an / 2 || std::llabs(dy) > w.al / 2) {
    set_scroll(n, k, nx, ny);
    return;
  }
  int32_t x = p.x, y = p.y;
  p.x = nx;
  p.y = ny;
  for (; x < nx; x++) scroll_right(n, k, x, y);
  for (; x > nx; x--) scroll_left(n, k, x, y);
  for (; y < ny; y++) scroll_down(n, k, x, y);
  for (; y > ny; y--) scroll_up(n, k, x, y);
  store_words(n, k);
}

bool valid_plane(int32_t n, int32_t k) { return n >= 0 && n < MAX_SCROLLS && k >= 0 && k < iscroll[n].on; }

// The move that brings screen coordinate u inside [lo, hi) (0 inside).
int32_t edge_move(int32_t u, int32_t lo, int32_t hi) {
  if (u < lo) return wrap_add(u, -(int64_t)lo);
  if (u >= hi) return wrap_add(u, 1 - (int64_t)hi);
  return 0;
}

bool is_region(int32_t r) { return r >= 0 && r < MAX_REGIONS; }

// Camera mode of mover_scroll: the camera block is valid.
void follow_camera(int32_t n, bool two_planes, const int32_t *cam) {
  ScrollWindow &w = iscroll[n];
  const int32_t *sw = words(n);
  int32_t f = cam[P_X], h = cam[P_Y];
  if (cam[P_RESOLUTION] > 0) {
    f /= cam[P_RESOLUTION];
    h /= cam[P_RESOLUTION];
  }
  int32_t x0 = w.plane[0].x, y0 = w.plane[0].y;
  int32_t u = wrap_add(f, (int64_t)w.x - x0), v = wrap_add(h, (int64_t)w.y - y0);
  int32_t mx, my;
  int32_t r1 = sw[SW_REGION1], r2 = sw[SW_REGION2];
  if (is_region(r1)) {
    mx = edge_move(u, region[r1][0], region[r1][1]);
    my = edge_move(v, region[r1][2], region[r1][3]);
  } else {
    mx = wrap_add(f, -(int64_t)(w.an / 2) - x0);
    my = wrap_add(h, -(int64_t)(w.al / 2) - y0);
  }
  if (is_region(r2)) {
    int32_t speed = sw[SW_SPEED];
    auto catch_up = [speed](int32_t u, int32_t lo, int32_t hi, int32_t m) {
      if (u < lo || u >= hi) return edge_move(u, lo, hi);
      return speed > 0 ? std::clamp(m, -speed, speed) : m;
    };
    mx = catch_up(u, region[r2][0], region[r2][1], mx);
    my = catch_up(v, region[r2][2], region[r2][3], my);
  }
  move_scroll(n, 0, mx, my);
  int32_t ratio = sw[SW_RATIO];
  if (two_planes && ratio != 0) {
    int64_t dx = (int64_t)w.plane[0].x - x0, dy = (int64_t)w.plane[0].y - y0;
    move_scroll(n, 1, (int32_t)(dx * 100 / ratio), (int32_t)(dy * 100 / ratio));
  }
}

// Stops window n when a plane graphic it shows is no longer loaded as it
// was; true when the window can go on.
bool graphics_still_loaded(int32_t n) {
  ScrollWindow &w = iscroll[n];
  for (int32_t k = 0; k < w.on; k++) {
    const ScrollPlane &p = w.plane[k];
    const uint8_t *gr = graphic_find(w.file, p.code);
    if (gr != p.record || graphic_width(gr) != p.map_an || graphic_height(gr) != p.map_al) {
      stop_scroll_window(n);
      return false;
    }
  }
  return w.on != 0;
}

// ---------------------------------------------------------------------------
// Painting

// The part of window w on the frame: window columns [c0, c1), rows [r0, r1).
struct Visible {
  int32_t c0, c1, r0, r1;
};
Visible visible_part(const ScrollWindow &w) {
  Visible v{std::max(0, -w.x), std::min(w.an, vga_an - w.x), std::max(0, -w.y), std::min(w.al, vga_al - w.y)};
  if (!copia) v.c1 = v.c0;
  return v;
}
uint8_t *frame_at(const ScrollWindow &w, int32_t c, int32_t r) {
  return copia + (size_t)(w.y + r) * (size_t)vga_an + (size_t)(w.x + c);
}

void paint_one_plane(const ScrollWindow &w) {
  Visible v = visible_part(w);
  if (v.c0 >= v.c1) return;
  for (int32_t r = v.r0; r < v.r1; r++)
    memcpy(frame_at(w, v.c0, r), scroll_row(w, w.plane[0], r) + v.c0, (size_t)(v.c1 - v.c0));
}

// One row of a two-plane window: runs as block copies, alternately from
// the background (see-through runs) and the foreground (solid runs).
void compose_runs(uint8_t *dst, const uint8_t *fore, const uint8_t *back, const ScrollRuns &e, int32_t c0,
                  int32_t c1) {
  int32_t at = 0;
  for (int32_t j = 0; j <= e.count && at < c1; j++) {
    int32_t lo = std::max(at, c0), hi = std::min(at + e.run[j], c1);
    if (lo < hi) memcpy(dst + lo, ((j & 1) ? fore : back) + lo, (size_t)(hi - lo));
    at += e.run[j];
  }
}
// A row with too many runs, pixel by pixel.
void compose_pixels(uint8_t *dst, const uint8_t *fore, const uint8_t *back, int32_t c0, int32_t c1) {
  for (int32_t c = c0; c < c1; c++) dst[c] = fore[c] ? fore[c] : back[c];
}

void paint_two_planes(const ScrollWindow &w) {
  Visible v = visible_part(w);
  if (v.c0 >= v.c1) return;
  for (int32_t r = v.r0; r < v.r1; r++) {
    uint8_t *dst = frame_at(w, 0, r);
    const uint8_t *fore = scroll_row(w, w.plane[0], r), *back = scroll_row(w, w.plane[1], r);
    const ScrollRuns &e = scroll_runs(w, r);
    if (e.count < MAX_RUNS)
      compose_runs(dst, fore, back, e, v.c0, v.c1);
    else
      compose_pixels(dst, fore, back, v.c0, v.c1);
  }
}

// ---------------------------------------------------------------------------
// Built-ins

// Takes graphic `gr` (code `code`) as plane k: its pixels, size, wrap bits
// where it is smaller than the window, and its point 0 as the position.
void take_plane(ScrollWindow &w, int32_t k, uint8_t *gr, int32_t code, int32_t *x, int32_t *y) {
  ScrollPlane &p = w.plane[k];
  p.record = gr;
  p.code = code;
  p.map = graphic_pixels(gr);
  p.map_an = graphic_width(gr);
  p.map_al = graphic_height(gr);
  if (p.map_an < w.an) w.flags |= k ? WRAP_X1 : WRAP_X0;
  if (p.map_al < w.al) w.flags |= k ? WRAP_Y1 : WRAP_Y0;
  *x = *y = 0;
  if (graphic_num_points(gr) > 0) graphic_point(gr, 0, x, y);
}

// The graphic of code `code` in file `file` when it can be a plane.
uint8_t *plane_graphic(int32_t file, int32_t code) {
  if (code == 0) return nullptr;
  uint8_t *gr = g[file].grf[code];
  return gr && graphic_width(gr) > 0 && graphic_height(gr) > 0 ? gr : nullptr;
}

uint8_t *alloc_plane_buffer(const ScrollWindow &w) {
  return (uint8_t *)malloc(((size_t)w.al + 1) * (size_t)w.an);
}

void release_buffers(ScrollWindow &w) {
  free(w.plane[0].buffer);
  free(w.plane[1].buffer);
  free(w.runs);
  w.plane[0].buffer = w.plane[1].buffer = nullptr;
  w.runs = nullptr;
}

// start_scroll(n, file, graph, back_graph, region, flags): 0.
void start_scroll() {
  int32_t n = arg(6, 0), file = arg(6, 1), graph = arg(6, 2), back = arg(6, 3), reg = arg(6, 4),
          flags = arg(6, 5);
  ret(6, 0);
  snum = n;
  if (n < 0 || n >= MAX_SCROLLS) return e(107);
  ScrollWindow &w = iscroll[n];
  w.flags = flags;
  if (w.on) stop_scroll_window(n);
  if (!window_start_checks(reg, file, graph, back, &w.x, &w.y, &w.an, &w.al)) return;
  uint8_t *fore = plane_graphic(file, graph), *behind = plane_graphic(file, back);
  if (!fore && !behind) return e(112);
  int32_t planes = fore && behind ? 2 : 1;
  if (!fore) {
    fore = behind;
    graph = back;
  }
  w.file = file;
  int32_t x, y;
  take_plane(w, 0, fore, graph, &x, &y);
  w.plane[0].buffer = alloc_plane_buffer(w);
  w.runs = (ScrollRuns *)malloc((size_t)w.al * sizeof *w.runs);
  if (!w.plane[0].buffer || !w.runs) {
    release_buffers(w);
    return e(100);
  }
  w.on = planes;
  set_scroll(n, 0, x, y);
  w.on = 0;
  if (planes == 2) {
    take_plane(w, 1, behind, back, &x, &y);
    w.plane[1].buffer = alloc_plane_buffer(w);
    if (!w.plane[1].buffer) {
      release_buffers(w);
      return e(100);
    }
    w.on = 2;
    set_scroll(n, 1, x, y);
  }
  w.on = planes;
  for (int32_t k = 0; k < 2; k++) store_words(n, k);
}

// stop_scroll(n): n.
void stop_scroll() {
  int32_t n = arg(1, 0);
  ret(1, n);
  snum = n;
  if (n < 0 || n >= MAX_SCROLLS) return e(107);
  stop_scroll_window(n);
}

// refresh_scroll(n): n. Redraws both planes from their graphics.
void refresh_scroll() {
  int32_t n = arg(1, 0);
  ret(1, n);
  snum = n;
  if (n < 0 || n >= MAX_SCROLLS || !iscroll[n].on || !graphics_still_loaded(n)) return;
  for (int32_t k = 0; k < iscroll[n].on; k++) fill_plane(n, k);
}

// move_scroll(n): n. The per-frame update at once.
void move_scroll_builtin() {
  int32_t n = arg(1, 0);
  ret(1, n);
  snum = n;
  if (n < 0 || n >= MAX_SCROLLS) return e(107);
  if (iscroll[n].on && graphics_still_loaded(n)) mover_scroll(n, iscroll[n].on == 2);
}

// What frame composition needs of window n.
void view_window(int n, WindowView *v) {
  const ScrollWindow &w = iscroll[n];
  *v = {w.on, w.x, w.y, w.an, w.al, w.plane[0].x, w.plane[0].y};
}

void paint_window(int n) {
  if (!graphics_still_loaded(n)) return;
  if (iscroll[n].on == 2)
    scroll_parallax(n);
  else
    scroll_simple(n);
}

}  // namespace

// ---------------------------------------------------------------------------

void set_scroll(int32_t n, int32_t k, int32_t x, int32_t y) {
  if (!valid_plane(n, k)) return;
  ScrollWindow &w = iscroll[n];
  ScrollPlane &p = w.plane[k];
  p.x = clamp_axis(wraps_x(w, k), x, p.map_an, w.an);
  p.y = clamp_axis(wraps_y(w, k), y, p.map_al, w.al);
  fill_plane(n, k);
  store_words(n, k);
}

void move_scroll(int32_t n, int32_t k, int32_t mx, int32_t my) {
  if (!valid_plane(n, k)) return;
  const ScrollPlane &p = iscroll[n].plane[k];
  move_to(n, k, wrap_add(p.x, mx), wrap_add(p.y, my));
}

void mover_scroll(int32_t n, bool two_planes) {
  const int32_t *sw = words(n);
  int32_t cam = sw[SW_CAMERA];
  if (cam != 0) {
    if (cam >= id_start && cam <= id_end && mem[cam + P_PROC_ID] == cam) follow_camera(n, two_planes, mem + cam);
    return;
  }
  for (int32_t k = 0; k < (two_planes ? 2 : 1); k++) {
    const ScrollPlane &p = iscroll[n].plane[k];
    int32_t x = sw[SW_X0 + 2 * k], y = sw[SW_X0 + 2 * k + 1];
    if (valid_plane(n, k) && (x != p.x || y != p.y)) move_to(n, k, x, y);
  }
}

void scroll_simple(int32_t n) {
  mover_scroll(n, false);
  paint_one_plane(iscroll[n]);
  pinta_sprites_scroll(n);
}

void scroll_parallax(int32_t n) {
  mover_scroll(n, true);
  paint_two_planes(iscroll[n]);
  pinta_sprites_scroll(n);
}

void pinta_sprites_scroll(int32_t n) {
  if (post_process_scroll) post_process_scroll();
  int32_t count = 0;
  WindowSprite *list = window_sprite_room(id_end);
  for (int32_t b = id_start; b <= id_end; b += iloc_len) {
    int32_t *p = mem + b;
    p[P_LAYER_DONE] = 0;
    int32_t status = p[P_STATUS], mask = p[P_WINDOW_MASK];
    if ((status == ST_ALIVE || status == ST_FROZEN) && p[P_COORD_TYPE] == 1 && (mask == 0 || (mask >> n & 1)))
      list[count++] = {p[P_Z], 0, b};
  }
  sort_window_sprites(list, count);
  int32_t saved = ide;
  snum = n;
  for (int32_t i = 0; i < count; i++) {
    ide = list[i].block;
    pinta_sprite();
    mem[ide + P_LAYER_DONE] = 1;
  }
  ide = saved;
}

void stop_scroll_window(int32_t n) {
  ScrollWindow &w = iscroll[n];
  if (w.on) release_buffers(w);
  w.on = 0;
  kill_invisible();
  for (int32_t i = SW_X0; i < SW_X0 + 4; i++) words(n)[i] = 0;
}

void scroll_init() {
  for (ScrollWindow &w : iscroll) {
    release_buffers(w);
    w = ScrollWindow{};
  }
  scroll_layer = {view_window, paint_window};
}

void register_scroll_builtins() {
  static const BuiltinRow rows[] = {
      {bi_start_scroll, start_scroll},
      {bi_stop_scroll, stop_scroll},
      {bi_refresh_scroll, refresh_scroll},
      {bi_move_scroll, move_scroll_builtin},
  };
  register_builtins(own_render, rows);
}
