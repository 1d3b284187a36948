// The map and screen built-ins.
//
// Choices:
// - get_point and get_real_point write a coordinate only to an address
//   inside the program's memory; any other address is left alone.
// - screen_copy reads a pixel outside the frame (a region defined for a
//   larger screen than the present one) as colour 0.
// - out_region given a process id whose block does not lie inside memory
//   stops the program, like any other access outside memory. A direction
//   table stores the chosen graphic and flags into the process, as painting
//   does, but not the angle; a table outside memory counts as a table of a
//   wrong size (result 1).
#include "render/map_builtins.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/video.h"
#include "files/graphics.h"
#include "render/frame.h"
#include "render/scroll.h"
#include "render/sprite.h"
#include "vm/builtins.h"
#include "vm/bytes.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"

namespace {

void put_word(int32_t address, int32_t value) {
  if (mem_write_ok(address, 1)) mem[address] = value;
}

// Control point i as signed 16-bit values.
void signed_point(const uint8_t *gr, int32_t i, int32_t *x, int32_t *y) {
  // Each control point takes 4 bytes from GR_POINTS, x then y, 16 bits each; the index is not
  // checked here, so callers first test it against graphic_num_points.
  const uint8_t *p = gr + GR_POINTS + 4 * (size_t)i;
  *x = get_s16(p);
  *y = get_s16(p + 2);
}

// False whenever there is no background buffer, so put_pixel then does nothing and get_pixel
// returns 0.
bool screen_pixel(int32_t x, int32_t y) { return copia2 && x >= 0 && x < vga_an && y >= 0 && y < vga_al; }
bool graphic_pixel(const uint8_t *gr, int32_t x, int32_t y) {
  return x >= 0 && x < graphic_width(gr) && y >= 0 && y < graphic_height(gr);
}

// Paints into the background buffer copia2 at full screen size, so the graphic shows on every
// later frame that restores the background.
void put_on_background(int32_t file, int32_t graph, int32_t x, int32_t y, int32_t angle, int32_t size,
                       int32_t flags, int32_t region_number) {
  put_sprite(file, graph, x, y, angle, size, flags, region_number, copia2, vga_an, vga_al);
}

// The result, the file argument, is set before painting, so it stays the result whatever
// put_sprite does.
void _xput() {
  int32_t f = arg(8, 0), g = arg(8, 1), x = arg(8, 2), y = arg(8, 3);
  int32_t angle = arg(8, 4), size = arg(8, 5), flags = arg(8, 6), reg = arg(8, 7);
  ret(8, f);
  put_on_background(f, g, x, y, angle, size, flags, reg);
}

// put is xput with angle 0, size 100, no flags and region 0.
void _put() {
  int32_t f = arg(4, 0), g = arg(4, 1), x = arg(4, 2), y = arg(4, 3);
  ret(4, f);
  put_on_background(f, g, x, y, 0, 100, 0, 0);
}

// The background cleared to colour 0, then graphic (f, g) with its centre
// at (x, y).
static void whole_background(int32_t f, int32_t g, int32_t x, int32_t y) {
  memset(copia2, 0, (size_t)vga_an * (size_t)vga_al);
  put_on_background(f, g, x, y, 0, 100, 0, 0);
}

void _put_screen() {
  int32_t f = arg(2, 0), g = arg(2, 1);
  ret(2, f);
  uint8_t *gr = graphic_check(f, g);
  if (!gr || !copia2) return;
  int32_t cx, cy;
  graphic_center(gr, &cx, &cy);
  // The centre words are taken as signed 16-bit values, so the graphic's centre lands on the same
  // point of the cleared screen.
  whole_background(f, g, (int16_t)cx, (int16_t)cy);
}


// map_xput and map_put: graph painted into dest_graph of the same file.
void map_paint(int n, int32_t angle, int32_t size, int32_t flags) {
  // n is the argument count: 8 for map_xput, 5 for map_put. Region -1 and the destination's own
  // pixels and size make the destination graphic the target; a missing destination paints nothing.
  int32_t f = arg(n, 0), dest = arg(n, 1), g = arg(n, 2), x = arg(n, 3), y = arg(n, 4);
  ret(n, f);
  uint8_t *gr = graphic_check(f, dest);
  if (!gr) return;
  put_sprite(f, g, x, y, angle, size, flags, -1, graphic_pixels(gr), graphic_width(gr), graphic_height(gr));
}

// Arguments 5 to 7 are angle, size and flags.
void _map_xput() { map_paint(8, arg(8, 5), arg(8, 6), arg(8, 7)); }
void _map_put() { map_paint(5, 0, 100, 0); }

void _put_pixel() {
  int32_t x = arg(3, 0), y = arg(3, 1), c = arg(3, 2);
  ret(3, x);
  // Row-major index into the screen-sized buffer; the colour keeps only its low 8 bits (300 stores
  // 44).
  if (screen_pixel(x, y)) copia2[(size_t)y * vga_an + x] = (uint8_t)c;
}

void _get_pixel() {
  int32_t x = arg(2, 0), y = arg(2, 1);
  ret(2, screen_pixel(x, y) ? copia2[(size_t)y * vga_an + x] : 0);
}

void _map_put_pixel() {
  int32_t f = arg(5, 0), g = arg(5, 1), x = arg(5, 2), y = arg(5, 3), c = arg(5, 4);
  ret(5, f);
  uint8_t *gr = graphic_check(f, g);
  if (gr && graphic_pixel(gr, x, y)) graphic_pixels(gr)[(size_t)y * graphic_width(gr) + x] = (uint8_t)c;
}

void _map_get_pixel() {
  int32_t f = arg(4, 0), g = arg(4, 1), x = arg(4, 2), y = arg(4, 3);
  ret(4, f);
  uint8_t *gr = graphic_check(f, g);
  // When the graphic exists, this second ret replaces the result f just set with the pixel, or
  // with 0 outside the graphic.
  if (gr) ret(1, graphic_pixel(gr, x, y) ? graphic_pixels(gr)[(size_t)y * graphic_width(gr) + x] : 0);
}

void _clear_screen() {
  if (copia2) memset(copia2, 0, (size_t)vga_an * (size_t)vga_al);
  ret(0, 0);
}

void _get_point() {
  int32_t f = arg(5, 0), g = arg(5, 1), point = arg(5, 2), xa = arg(5, 3), ya = arg(5, 4);
  // The result is always 0; a point index outside 0..num_points-1 writes nothing and raises no
  // error.
  ret(5, 0);
  uint8_t *gr = graphic_check(f, g);
  if (!gr || point < 0 || point >= graphic_num_points(gr)) return;
  int32_t x, y;
  signed_point(gr, point, &x, &y);
  put_word(xa, x);
  put_word(ya, y);
}

void _graphic_info() {
  int32_t f = arg(3, 0), g = arg(3, 1), info = arg(3, 2);
  ret(3, 0);
  uint8_t *gr = graphic_check(f, g);
  if (!gr) return;
  int32_t cx, cy;
  graphic_center(gr, &cx, &cy);
  switch (info) {
    case 0: return ret(1, graphic_width(gr));
    case 1: return ret(1, graphic_height(gr));
    case 2: return ret(1, cx);
    case 3: return ret(1, cy);
    // Any info other than 0..3 raises error 138 with the result still 0.
    default: return e(138);
  }
}

void _define_region() {
  int32_t n = arg(5, 0);
  // 64-bit values keep x + w from overflowing. The box is cut to the screen before checking: x =
  // -10, w = 50 gives x = 0, w = 40. A box still negative after cutting is error 120, which is
  // checked before the region number (error 108).
  int64_t x = arg(5, 1), y = arg(5, 2), w = arg(5, 3), h = arg(5, 4);
  ret(5, n);
  if (x < 0) w += x, x = 0;
  if (y < 0) h += y, y = 0;
  if (x + w > vga_an) w = vga_an - x;
  if (y + h > vga_al) h = vga_al - y;
  if (w < 0 || h < 0) return e(120);
  if (n < 0 || n >= MAX_REGIONS) {
    ret(1, 0);
    return e(108);
  }
  // Regions hold x0, x1, y0, y1 with exclusive ends, as overlaps reads them.
  region[n][0] = (int32_t)x, region[n][1] = (int32_t)(x + w);
  region[n][2] = (int32_t)y, region[n][3] = (int32_t)(y + h);
  ret(1, 1);
}

// The point's offset (b, d) from the centre moved by the process's size,
// mirroring and angle onto (u, v).
void place_point(const int32_t *p, int32_t px, int32_t py, int32_t cx, int32_t cy, int64_t *u, int64_t *v) {
  int64_t b = px - cx, d = py - cy;
  int32_t angle = p[P_ANGLE], size = p[P_SIZE], flags = p[P_FLAGS];
  if (angle == 0) {
    // Unrotated, the offset is scaled with integer division toward zero (size 50, b = 7 gives 3),
    // and flags bits 0 and 1 mirror x and y.
    int64_t du = size == 100 ? b : size * b / 100, dv = size == 100 ? d : size * d / 100;
    *u += flags & 1 ? -du : du;
    *v += flags & 2 ? -dv : dv;
    return;
  }
  // The centre itself stays on the process's position whatever the angle.
  if (b == 0 && d == 0) return;
  // atan2 gets -d because screen y grows downward; b = 0 is set to ±pi/2 directly.
  float a0 = b == 0 ? (d <= 0 ? 1.5708f : -1.5708f) : (float)atan2((double)-d, (double)b);
  // The angle is in thousandths of a degree: dividing by 57295.77951 turns it into radians.
  float a = (float)(angle / 57295.77951 + a0);
  float r = (float)(sqrt((double)(b * b + d * d)) * size / 100);
  double du = cos((double)a) * r, dv = sin((double)a) * r;
  *u = (int64_t)(flags & 1 ? (double)*u - du : (double)*u + du);
  *v = (int64_t)(flags & 2 ? (double)*v + dv : (double)*v - dv);
}

// The result is the point argument. The process's position is divided by its resolution, the point
// is placed, then the position is multiplied back. With resolution 10, x = 1234 becomes 123, an
// offset of 5 gives 128, stored as 1280.
void _get_real_point() {
  int32_t point = arg(3, 0), xa = arg(3, 1), ya = arg(3, 2);
  ret(3, point);
  const int32_t *p = mem + ide;
  uint8_t *gr = graphic_check(p[P_FILE], p[P_GRAPH]);
  if (!gr) return;
  // A missing graphic returns quietly; a bad point index is error 133.
  if (point < 0 || point >= graphic_num_points(gr)) return e(133);
  int32_t px, py, cx, cy, res = p[P_RESOLUTION];
  signed_point(gr, point, &px, &py);
  graphic_center(gr, &cx, &cy);
  int64_t u = p[P_X], v = p[P_Y];
  if (res > 0) u /= res, v /= res;
  place_point(p, px, py, cx, cy, &u, &v);
  if (res >= 1) u *= res, v *= res;
  put_word(xa, (int32_t)u);
  put_word(ya, (int32_t)v);
}

// A box of pixels: left, top, width, height.
struct Box {
  // 64-bit fields keep x + w and scroll offsets from overflowing.
  int64_t x, y, w, h;
};

// True when the box overlaps region r (x0, x1, y0, y1).
bool overlaps(const Box &b, const int32_t *r) { return b.x < r[1] && b.y < r[3] && r[0] < b.x + b.w && r[2] < b.y + b.h; }

// The box graphic gr covers for process p at (t, v), angle and size.
Box process_box(const int32_t *p, const uint8_t *gr, int32_t t, int32_t v, int32_t angle) {
  int32_t w = graphic_width(gr), h = graphic_height(gr), cx, cy, size = p[P_SIZE], flags = p[P_FLAGS];
  graphic_center(gr, &cx, &cy);
  if (angle != 0) {
    int32_t x0 = t, y0 = v, x1 = w, y1 = h;
    // sp_size returns inclusive corners of the rotated bounds, hence the +1 in width and height.
    sp_size(&x0, &y0, &x1, &y1, cx, cy, angle, size, flags);
    return {x0, y0, (int64_t)x1 - x0 + 1, (int64_t)y1 - y0 + 1};
  }
  // ex and ey are the centre's distance from the left and top edges after mirroring: w = 32, cx =
  // 10, mirrored in x gives ex = 21.
  int64_t ex = flags & 1 ? (int64_t)w - 1 - cx : cx, ey = flags & 2 ? (int64_t)h - 1 - cy : cy;
  if (size == 100) return {t - ex, v - ey, w, h};
  int64_t sw = (int64_t)w * size / 100, sh = (int64_t)h * size / 100;
  // Scaled offsets truncate toward zero (size 50, ex 21 gives t - 10), and a scaled side is never
  // below 1 pixel.
  return {t + size * ex / -100, v + size * ey / -100, sw > 1 ? sw : 1, sh > 1 ? sh : 1};
}

// True when the box, given in scroll coordinates, shows inside region r
// through some active scroll window the mask admits (0: every window).
bool shows_in_scroll(const Box &b, int32_t mask, const int32_t *r) {
  for (int k = 0; k < MAX_SCROLLS; k++) {
    WindowView win = scroll_view(k);
    if (!win.on || (mask != 0 && !(mask >> k & 1))) continue;
    // The box moves from scroll coordinates to the screen (+win.x - win.x0) and is cut to the
    // window's rectangle before the region test.
    int64_t x0 = std::max<int64_t>(b.x + win.x - win.x0, win.x), y0 = std::max<int64_t>(b.y + win.y - win.y0, win.y);
    int64_t x1 = std::min<int64_t>(b.x + win.x - win.x0 + b.w, (int64_t)win.x + win.an);
    int64_t y1 = std::min<int64_t>(b.y + win.y - win.y0 + b.h, (int64_t)win.y + win.al);
    if (x0 < x1 && y0 < y1 && overlaps({x0, y0, x1 - x0, y1 - y0}, r)) return true;
  }
  return false;
}

// out_region: 0 when the process shows inside the region, else 1.
void _out_region() {
  int32_t id = arg(2, 0), n = arg(2, 1);
  // The result 1 is set first, so every early return (error, unusable table, missing graphic)
  // reports the process as outside.
  ret(2, 1);
  if (!mem_range_ok(id, P_FIRST_FREE_LOCAL)) vm_fault("Process block outside memory at address", id, ip - 1);
  int32_t *p = mem + id;
  if (p[P_COORD_TYPE] == 2) return e(137);
  if (n < 0 || n >= MAX_REGIONS) return e(108);
  if (p[P_FILE] < 0 || p[P_FILE] >= MAX_FPG) return e(109);
  int32_t angle = p[P_ANGLE], table = p[P_GRAPH_TABLE];
  // With a direction table, the angle only chooses the graphic and the box is computed unrotated.
  if (table >= 1) {
    int32_t count = direction_count(table);
    if (count == 0) return;
    int32_t turned = angle % 360000;
    pick_direction(p, table, count, turned < 0 ? turned + 360000 : turned, 360000);
    angle = 0;
  }
  uint8_t *gr = graphic_check(p[P_FILE], p[P_GRAPH]);
  if (!gr) return;
  int32_t t = p[P_X], v = p[P_Y], res = p[P_RESOLUTION];
  if (res > 0) t /= res, v /= res;
  Box b = process_box(p, gr, t, v, angle);
  // Coordinate types other than 0 and 1 count as outside.
  bool shows = p[P_COORD_TYPE] == 0   ? overlaps(b, region[n])
               : p[P_COORD_TYPE] == 1 ? shows_in_scroll(b, p[P_WINDOW_MASK], region[n])
                                      : false;
  if (shows) ret(1, 0);
}

void _map_block_copy() {
  int32_t a[9];
  for (int i = 0; i < 9; i++) a[i] = arg(9, i);
  // Arguments are passed on in order; the result is the first one.
  ret(9, a[0]);
  map_block_copy(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
}

void _screen_copy() {
  int32_t a[7];
  for (int i = 0; i < 7; i++) a[i] = arg(7, i);
  ret(7, a[0]);
  screen_copy(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
}

}  // namespace

void put_loaded_screen(int32_t code) {
  // Skipped when there is no background buffer or the screen has no size; otherwise graphic `code`
  // of file 0 fills the cleared background.
  if (!copia2 || vga_an <= 0 || vga_al <= 0) return;
  int32_t cx, cy;
  graphic_center(g[0].grf[code], &cx, &cy);
  whole_background(0, code, cx, cy);
}

void map_block_copy(int32_t file, int32_t dest_graph, int32_t dest_x, int32_t dest_y, int32_t src_graph,
                    int32_t x, int32_t y, int32_t width, int32_t height) {
  // The first fault in the order 109, 110, 111, 121 over both graphics.
  int32_t fd = graphic_fault(file, dest_graph), fs = graphic_fault(file, src_graph);
  // The smaller fault when both graphics fail, otherwise the one nonzero code (fd = 0, fs = 121
  // gives 121; fd = 110, fs = 109 gives 109).
  int32_t fault = fd && fs ? std::min(fd, fs) : fd | fs;
  if (fault) return e(fault);
  uint8_t *dest = graphic_find(file, dest_graph), *src = graphic_find(file, src_graph);
  int32_t dw = graphic_width(dest), dh = graphic_height(dest);
  // The destination rectangle cut to the destination graphic; an empty cut copies nothing.
  int64_t x0 = std::max<int64_t>(0, dest_x), y0 = std::max<int64_t>(0, dest_y);
  int64_t x1 = std::min<int64_t>(dw, (int64_t)dest_x + width), y1 = std::min<int64_t>(dh, (int64_t)dest_y + height);
  if (x0 >= x1 || y0 >= y1) return;
  Target t = buffer_target(graphic_pixels(dest), dw, dh);
  t.clip = {(int32_t)x0, (int32_t)y0, (int32_t)x1, (int32_t)y1};
  // Where the source graphic's top-left lands so that its pixel (x, y) falls on (dest_x, dest_y):
  // dest_x = 10, x = 4 gives left = 6.
  int64_t left = (int64_t)dest_x - x, top = (int64_t)dest_y - y;
  int32_t sw = graphic_width(src), sh = graphic_height(src);
  if (left >= x1 || top >= y1 || left + sw <= x0 || top + sh <= y0) return;
  const uint8_t *pixels = graphic_pixels(src);
  // The unclipped painter only when the whole source lies inside the clip; otherwise the clipping
  // painter cuts it to t.clip.
  if (left >= x0 && top >= y0 && left + sw <= x1 && top + sh <= y1)
    sp_normal(t, pixels, (int32_t)left, (int32_t)top, sw, sh, 0);
  else
    sp_cortado(t, pixels, (int32_t)left, (int32_t)top, sw, sh, 0);
}

void screen_copy(int32_t n, int32_t file, int32_t graph, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (n < 0 || n >= MAX_REGIONS) return e(108);
  uint8_t *gr = graphic_check(file, graph);
  if (!gr || !copia) return;
  int64_t gw = graphic_width(gr), gh = graphic_height(gr), w = width, h = height;
  // Negative x or y start the graphic rectangle at 0 without shortening width or height; the
  // rectangle is then cut to the graphic.
  int64_t gx = std::max(0, x), gy = std::max(0, y);
  if (gx + w > gw) w = gw - gx;
  if (w <= 0) return;
  if (gy + h > gh) h = gh - gy;
  if (h <= 0) return;
  const int32_t *r = region[n];
  int64_t rw = (int64_t)r[1] - r[0], rh = (int64_t)r[3] - r[2];
  if (rw < 1 || rh < 1) return;
  // Steps in 1/256 pixel from the graphic rectangle to the region: a 320-wide region into 160
  // pixels gives 512, so every second screen column is sampled.
  int64_t step_x = (int64_t)((float)(rw * 256) / (float)w), step_y = (int64_t)((float)(rh * 256) / (float)h);
  uint8_t *out = graphic_pixels(gr);
  for (int64_t j = 0; j < h; j++) {
    int64_t sy = r[2] + (j * step_y >> 8);
    uint8_t *row = out + (gy + j) * gw + gx;
    for (int64_t i = 0; i < w; i++) {
      int64_t sx = r[0] + (i * step_x >> 8);
      // Reads copia, the frame being composed, not the background buffer.
      row[i] = sx >= 0 && sx < vga_an && sy >= 0 && sy < vga_al ? copia[sy * vga_an + sx] : 0;
    }
  }
}

void register_map_builtins() {
  // Each row binds a built-in number to its handler; they are registered together under
  // own_render.
  static const BuiltinRow rows[] = {
      {bi_out_region, _out_region},
      {bi_graphic_info, _graphic_info},
      {bi_define_region, _define_region},
      {bi_xput, _xput},
      {bi_put, _put},
      {bi_put_screen, _put_screen},
      {bi_map_xput, _map_xput},
      {bi_map_put, _map_put},
      {bi_put_pixel, _put_pixel},
      {bi_get_pixel, _get_pixel},
      {bi_map_put_pixel, _map_put_pixel},
      {bi_map_get_pixel, _map_get_pixel},
      {bi_get_point, _get_point},
      {bi_clear_screen, _clear_screen},
      {bi_map_block_copy, _map_block_copy},
      {bi_get_real_point, _get_real_point},
      {bi_screen_copy, _screen_copy},
  };
  register_builtins(own_render, rows);
}
