// Mode-7 windows: the sine tables, the floor rows, the processes standing
// on the floor, and start_mode7 / stop_mode7.
//
// Choices:
// - 32-bit sums and products of program words wrap around; a conversion
//   from floating point that does not fit in 32 bits saturates.
// - A window whose floor or outer graphic was unloaded (or replaced) stops
//   at its next painting, as stop_mode7 does, instead of reading freed
//   pixels.
// - Windows are cut to the screen when painted (a region defined for a
//   larger screen before a mode change).
// - The processes are placed once per painting and sorted (depth, then z,
//   both descending, then block order), which is the order of choosing the
//   farthest unpainted one again and again.
#include "render/mode7.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "display/video.h"
#include "files/graphics.h"
#include "render/frame.h"
#include "render/scroll.h"
#include "render/sprite.h"
#include "render/windows.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/mem.h"
#include "vm/process.h"

M7Window im7[MAX_M7];
int32_t seno[SIN_STEPS + 1];
int32_t coseno[SIN_STEPS + 1];

namespace {

constexpr int32_t FULL_TURN = 360000;
constexpr double DEGREES_PER_RADIAN_1000 = 57295.77951;  // thousandths of a degree per radian
constexpr int32_t FIXED_ONE = 16777216;                   // 1.0 in 8.24
constexpr int32_t MAX_OUTER_SIDE = 8192;
constexpr int32_t NEAREST_DEPTH = 31;                    // processes this close or behind are not painted
constexpr int64_t FARTHEST = 44800;                       // Manhattan limit, sixteenths of a pixel

// 32-bit wrap-around arithmetic.
int32_t add32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
int32_t sub32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
int32_t mul32(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
// Truncation toward zero, saturated to the 32-bit range.
int32_t trunc32(double v) {
  if (!(v > -2147483649.0)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483648.0) return INT32_MAX;
  return (int32_t)v;
}

int32_t *words(int32_t n) { return m7 + M7_WORDS * n; }

bool power_of_two(int32_t v) { return v >= 1 && v <= MAX_OUTER_SIDE && (v & (v - 1)) == 0; }

// A camera angle brought into 0..360000: above 360000 a turn is taken off
// until it is not, below 0 one is added until it is not.
int32_t normal_angle(int32_t a) {
  if (a > FULL_TURN) return (a - 1) % FULL_TURN + 1;
  if (a < 0) {
    a %= FULL_TURN;
    return a < 0 ? a + FULL_TURN : a;
  }
  return a;
}

// Stops window n when a graphic it shows is no longer loaded as it was;
// true when the window can go on.
bool graphics_still_loaded(int32_t n) {
  const M7Window &w = im7[n];
  auto same = [&](int32_t code, const uint8_t *record, int32_t an, int32_t al) {
    const uint8_t *gr = graphic_find(w.file, code);
    return gr == record && graphic_width(gr) == an && graphic_height(gr) == al;
  };
  if (same(w.map_code, w.map_record, w.map_an, w.map_al) &&
      (!w.outer || same(w.outer_code, w.outer_record, w.outer_an, w.outer_al)))
    return true;
  stop_mode7_window(n);
  return false;
}

// The colour of floor point (col, row).
inline uint8_t floor_colour(const M7Window &w, int32_t col, int32_t row, uint8_t color) {
  if ((uint32_t)col < (uint32_t)w.map_an && (uint32_t)row < (uint32_t)w.map_al)
    return w.map[(size_t)row * (size_t)w.map_an + (size_t)col];
  if (w.outer)
    return w.outer[(size_t)(row & (w.outer_al - 1)) * (size_t)w.outer_an + (size_t)(col & (w.outer_an - 1))];
  return color;
}

// Window columns [c0, c1) of one floor row into dst (column c0's pixel),
// sampling from (u, v) at column 0 by steps (du, dv) per column.
void floor_row(const M7Window &w, uint8_t *dst, int32_t c0, int32_t c1, uint32_t u, uint32_t v, uint32_t du,
               uint32_t dv, uint8_t color) {
  u += (uint32_t)c0 * du;
  v += (uint32_t)c0 * dv;
  for (int32_t c = c0; c < c1; c++) {
    *dst++ = floor_colour(w, (int32_t)u >> 16, (int32_t)v >> 16, color);
    u += du;
    v += dv;
  }
}

// The screen position of process p relative to the eye, into its m7_side
// and m7_depth words; false (depth 0) when it is not to be shown.
bool place_process(int32_t *p, int32_t px, int32_t py, float rad) {
  int32_t res = p[P_RESOLUTION];
  int32_t x16 = mul32(p[P_X], 16), y16 = mul32(p[P_Y], 16);
  if (res > 0) {
    x16 /= res;
    y16 /= res;
  }
  int32_t rx = sub32(x16, px), ry = sub32(py, y16);
  if ((rx == 0 && ry == 0) || std::llabs(rx) + std::llabs(ry) > FARTHEST) {
    p[P_M7_DEPTH] = 0;
    return false;
  }
  int32_t dist = (int32_t)std::sqrt((double)(rx * rx + ry * ry));
  double bearing = std::atan2((double)ry, (double)rx);
  float t = (float)((double)rad - bearing);
  float fdist = (float)dist;
  p[P_M7_SIDE] = trunc32(fdist * std::sin((double)t));
  p[P_M7_DEPTH] = trunc32(fdist * std::cos((double)t));
  return p[P_M7_DEPTH] != 0;
}

bool shown_in(const int32_t *p, int32_t n) {
  int32_t status = p[P_STATUS], mask = p[P_WINDOW_MASK];
  return (status == ST_ALIVE || status == ST_FROZEN) && p[P_COORD_TYPE] == 2 && (mask == 0 || (mask >> n & 1));
}

// Paints one placed process of depth D > 31.
void paint_placed(int32_t n, int32_t b, float rad, int32_t FF) {
  const M7Window &w = im7[n];
  const int32_t *mw = words(n);
  const int32_t *p = mem + b;
  int32_t D = p[P_M7_DEPTH], S = p[P_M7_SIDE];
  int32_t A = sub32(mw[MW_HEIGHT], p[P_HEIGHT]);
  int32_t A2 = add32(A, 1000);
  int32_t near = sub32(D, FF);
  int32_t q1 = sub32(A, mul32(A, near) / D) / 4;
  int32_t q2 = sub32(A2, mul32(A2, near) / D) / 4;
  int32_t sy = add32(add32(w.y, mw[MW_HORIZON]), q1);
  int32_t scale = mul32(sub32(q2, q1), p[P_SIZE]) / 1000;
  int32_t sx = add32(w.x + w.an / 2, mul32(S, FF) / (16 * D));
  float f = (float)(p[P_ANGLE] / DEGREES_PER_RADIAN_1000 - (double)rad);
  int32_t B = trunc32((double)f * 4096 / 6.2831853);
  int32_t dir = (int32_t)(((int64_t)B + 1024) % SIN_STEPS);
  if (dir < 0) dir += SIN_STEPS;
  pinta_sprite_m7(n, b, sx, sy, scale, dir);
}

// ---------------------------------------------------------------------------
// Built-ins

// start_mode7(n, file, graph, back_graph, region, horizon): 0.
void start_mode7() {
  int32_t n = arg(6, 0), file = arg(6, 1), graph = arg(6, 2), back = arg(6, 3), reg = arg(6, 4),
          horizon = arg(6, 5);
  ret(6, 0);
  if (n < 0 || n >= MAX_M7) return e(131);
  M7Window &w = im7[n];
  words(n)[MW_HORIZON] = horizon;
  w.map = w.outer = nullptr;
  w.outer_record = nullptr;
  if (w.on) {
    w.on = 0;
    kill_invisible();
  }
  if (!window_start_checks(reg, file, graph, back, &w.x, &w.y, &w.an, &w.al)) return;
  uint8_t *floor = graph ? g[file].grf[graph] : nullptr, *outer = back ? g[file].grf[back] : nullptr;
  if (!floor && !outer) return e(132);
  if (!floor) {
    floor = outer;
    graph = back;
    outer = nullptr;
  }
  w.file = file;
  w.map_record = floor;
  w.map_code = graph;
  w.map = graphic_pixels(floor);
  w.map_an = graphic_width(floor);
  w.map_al = graphic_height(floor);
  if (outer && power_of_two(graphic_width(outer)) && power_of_two(graphic_height(outer))) {
    w.outer_record = outer;
    w.outer_code = back;
    w.outer = graphic_pixels(outer);
    w.outer_an = graphic_width(outer);
    w.outer_al = graphic_height(outer);
  }
  w.on = 1;
}

// stop_mode7(n): n.
void stop_mode7() {
  int32_t n = arg(1, 0);
  ret(1, n);
  if (n < 0 || n >= MAX_M7) return e(131);
  stop_mode7_window(n);
}

void view_window(int n, WindowView *v) {
  const M7Window &w = im7[n];
  *v = {w.on, w.x, w.y, w.an, w.al, 0, 0};
}

// set_mode: every scroll and mode-7 window stops, window by window.
void stop_every_window() {
  for (int32_t n = 0; n < MAX_M7; n++) {
    if (iscroll[n].on) stop_scroll_window(n);
    if (im7[n].on) stop_mode7_window(n);
  }
}

}  // namespace

// ---------------------------------------------------------------------------

void init_sin_cos() {
  for (int i = 0; i < 1024; i++) {
    float a = (float)i * 1131.0f / 737280.0f;  // a quarter turn in 1024 steps, pi taken as 1131 / 360
    int32_t s = (int32_t)(std::sin((double)a) * 256 * 65536);
    seno[i] = seno[2048 - i] = s;
    seno[2048 + i] = seno[4096 - i] = -s;
    coseno[1024 - i] = coseno[3072 + i] = s;
    coseno[1024 + i] = coseno[3072 - i] = -s;
  }
  seno[0] = seno[2048] = seno[4096] = 0;
  seno[1024] = FIXED_ONE;
  seno[3072] = -FIXED_ONE;
  coseno[0] = coseno[4096] = FIXED_ONE;
  coseno[1024] = coseno[3072] = 0;
  coseno[2048] = -FIXED_ONE;
}

void pinta_m7(int32_t n) {
  const int32_t *mw = words(n);
  int32_t cam = mw[MW_CAMERA];
  if (!im7[n].on || cam == 0 || cam < id_start || cam > id_end || mem[cam + P_PROC_ID] != cam) return;
  if (!graphics_still_loaded(n)) return;
  int32_t *p = mem + cam;
  int32_t angle = p[P_ANGLE] = normal_angle(p[P_ANGLE]);
  int32_t ti = angle * SIN_STEPS / FULL_TURN;
  float rad = (float)(angle / DEGREES_PER_RADIAN_1000);
  float sin_a = (float)std::sin((double)rad), cos_a = (float)std::cos((double)rad);
  float d16 = (float)mul32(mw[MW_DISTANCE], 65536);
  int32_t behind_x = trunc32(cos_a * d16), behind_y = trunc32(sin_a * d16);
  int32_t res = p[P_RESOLUTION], eye_x, eye_y;
  if (res > 0) {
    eye_x = sub32(mul32(mul32(p[P_X], 256) / res, 256), behind_x);
    eye_y = sub32(sub32(0, mul32(mul32(p[P_Y], 256) / res, 256)), behind_y);
  } else {
    eye_x = sub32(mul32(p[P_X], 65536), behind_x);
    eye_y = sub32(mul32(sub32(0, p[P_Y]), 65536), behind_y);
  }
  pinta_modo7(n, eye_x, mul32(mw[MW_HEIGHT], 16384), eye_y, ti);
  if (post_process_m7) post_process_m7();
  pinta_sprites_m7(n, eye_x, sub32(0, eye_y), rad);
}

void pinta_modo7(int32_t n, int32_t eye_x, int32_t h14, int32_t eye_y, int32_t ti) {
  const M7Window &w = im7[n];
  const int32_t *mw = words(n);
  if (h14 == 0 || w.al < 1 || !copia) return;
  int32_t F = mul32(mw[MW_FOCUS], w.an) / 320, half = w.an / 2;
  int32_t horizon = mw[MW_HORIZON];
  uint8_t color = (uint8_t)mw[MW_COLOR];
  int64_t sine = seno[ti], cosine = coseno[ti];
  // The part of the window on the screen.
  int32_t c0 = std::max(0, -w.x), c1 = std::min(w.an, vga_an - w.x);
  int32_t r0 = std::max(0, -w.y), r1 = std::min(w.al, vga_al - w.y);
  for (int32_t r = r0; r < r1 && c0 < c1; r++) {
    int32_t k = sub32(sub32(horizon, r), 1);
    if (!((h14 > 0 && k < 0) || (h14 < 0 && k > 0))) continue;
    int32_t zd = sub32(0, h14) / k;
    int32_t sn = (int32_t)((sine * zd) >> 24), cs = (int32_t)((cosine * zd) >> 24);
    int32_t u = sub32(add32(eye_x, mul32(F, cs)), mul32(half, sn));
    int32_t v = sub32(sub32(sub32(0, eye_y), mul32(F, sn)), mul32(half, cs));
    uint8_t *dst = copia + (size_t)(w.y + r) * (size_t)vga_an + (size_t)(w.x + c0);
    floor_row(w, dst, c0, c1, (uint32_t)u, (uint32_t)v, (uint32_t)sn, (uint32_t)cs, color);
  }
}

void pinta_sprites_m7(int32_t n, int32_t eye_x, int32_t eye_y_neg, float rad) {
  const M7Window &w = im7[n];
  int32_t px = eye_x / 4096, py = eye_y_neg / 4096;
  int32_t FF = mul32(words(n)[MW_FOCUS], w.an) / 20;
  WindowSprite *list = window_sprite_room(id_end);
  int32_t count = 0;
  for (int32_t b = id_start; b <= id_end; b += iloc_len) {
    int32_t *p = mem + b;
    p[P_LAYER_DONE] = 0;
    if (!shown_in(p, n)) {
      p[P_M7_DEPTH] = 0;
      continue;
    }
    if (place_process(p, px, py, rad)) list[count++] = {p[P_M7_DEPTH], p[P_Z], b};
  }
  sort_window_sprites(list, count);
  for (int32_t i = 0; i < count; i++) {
    if (list[i].depth > NEAREST_DEPTH) paint_placed(n, list[i].block, rad, FF);
    mem[list[i].block + P_LAYER_DONE] = 1;
  }
}

void pinta_sprite_m7(int32_t n, int32_t block, int32_t sx, int32_t sy, int32_t scale, int32_t dir) {
  int32_t *p = mem + block;
  int32_t file = p[P_FILE];
  if (file < 0 || file >= MAX_FPG) return;
  int32_t table = p[P_GRAPH_TABLE];
  if (table >= 1) {
    int32_t h = direction_count(table);
    if (h == 0) return;
    pick_direction(p, table, h, dir, SIN_STEPS);
  }
  max_grf = file == 0 ? FILE0_CODES : FPG_CODES;
  int32_t graph = p[P_GRAPH];
  if (graph < 1 || graph >= max_grf || !g[file].grf) return;
  const M7Window &w = im7[n];
  const uint8_t *gr = g[file].grf[graph];
  if (!gr) return;
  int32_t width = graphic_width(gr), height = graphic_height(gr), cx = width / 2, cy = height - 1;
  if (graphic_num_points(gr) > 0) {
    int32_t px, py;
    graphic_point(gr, 0, &px, &py);
    if (px != 0xFFFF) cx = px, cy = py;
  }
  sp_escalado(window_target(w.x, w.y, w.an, w.al), graphic_pixels(gr), sx, sy, width, height, cx, cy, scale,
              p[P_FLAGS]);
}

void stop_mode7_window(int32_t n) {
  M7Window &w = im7[n];
  w.on = 0;
  w.map = w.outer = nullptr;
  kill_invisible();
}

void mode7_init() {
  for (M7Window &w : im7) w = M7Window{};
  init_sin_cos();
  m7_layer = {view_window, pinta_m7};
  mode_windows_hook = stop_every_window;
}

void register_mode7_builtins() {
  static const BuiltinRow rows[] = {
      {bi_start_mode7, start_mode7},
      {bi_stop_mode7, stop_mode7},
  };
  register_builtins(own_render, rows);
}
