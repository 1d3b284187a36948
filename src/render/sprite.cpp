// Regions, targets, the painter choice and put_sprite, which checks a
// graphic and paints it into a buffer.
#include "render/sprite.h"

#include <algorithm>

#include "display/video.h"
#include "files/graphics.h"
#include "vm/errors.h"

// Keeps the clipping-region table and the box of the last painted graphic, builds targets for the
// frame and for graphic records, and sends a graphic to the rotated, scaled or unscaled painter.
// put_sprite checks the graphic, cuts its region to the buffer, paints through paint_graphic and
// leaves the painter's unclipped box in x0s..y1s.
int32_t region[MAX_REGIONS][4];
int32_t x0s, y0s, x1s = -1, y1s;

void reset_regions() {
  for (auto &r : region) {
    r[0] = 0;
    r[1] = vga_an;
    r[2] = 0;
    r[3] = vga_al;
  }
}

ClipRect cut_clip(ClipRect r, int32_t width, int32_t height) {
  return {std::max(r.x0, 0), std::max(r.y0, 0), std::min(r.x1, width), std::min(r.y1, height)};
}

ClipRect region_clip(int32_t r, int32_t width, int32_t height) {
  if (r < 0 || r >= MAX_REGIONS) return {0, 0, width, height};
  // The table holds x0, x1, y0, y1, while ClipRect takes x0, y0, x1, y1, hence the reordering.
  return cut_clip({region[r][0], region[r][2], region[r][1], region[r][3]}, width, height);
}

Target graphic_target(uint8_t *gr) {
  return buffer_target(graphic_pixels(gr), graphic_width(gr), graphic_height(gr));
}

Target screen_target(int32_t region_number) {
  return {copia, vga_an, vga_al, vga_an, region_clip(region_number, vga_an, vga_al)};
}

namespace sprite_detail {

ClipBox writable_clip(const Target &t) {
  if (!t.pixels) return {0, 0, 0, 0};
  return {std::max(t.clip.x0, 0), std::max(t.clip.y0, 0), std::min(t.clip.x1, t.width),
          std::min(t.clip.y1, t.height)};
}

bool source_in_target(const uint8_t *pixels, int32_t width, int32_t height, const Target &t) {
  int64_t source_len = (int64_t)width * height;
  // The span ends at the last row's last pixel, so padding after it is not counted: height 3,
  // pitch 320, width 100 gives 2 * 320 + 100 = 740 bytes. The return is a half-open interval
  // overlap test.
  int64_t target_len = t.height > 0 ? (int64_t)(t.height - 1) * t.pitch + t.width : 0;
  uintptr_t a = (uintptr_t)pixels, b = (uintptr_t)t.pixels;
  return a < b + (uintptr_t)target_len && b < a + (uintptr_t)source_len;
}

}  // namespace sprite_detail

PaintBox paint_graphic(const Target &t, const uint8_t *gr, int32_t x, int32_t y, int32_t angle, int32_t size,
                       int32_t flags) {
  int32_t w = graphic_width(gr), h = graphic_height(gr), cx, cy;
  const uint8_t *pixels = graphic_pixels(gr);
  graphic_center(gr, &cx, &cy);
  // Angle is checked before size, so a rotated graphic is also scaled by sp_rotado.
  if (angle != 0) return sp_rotado(t, pixels, x, y, w, h, cx, cy, angle, size, flags);
  if (size != 100) return sp_escalado(t, pixels, x, y, w, h, cx, cy, size, flags);
  return sp_unscaled(t, pixels, x, y, w, h, cx, cy, flags);
}

void put_sprite(int32_t file, int32_t graph, int32_t x, int32_t y, int32_t angle, int32_t size,
                int32_t flags, int32_t region_number, uint8_t *buffer, int32_t buffer_width,
                int32_t buffer_height) {
  // A missing graphic (121) is reported only once the region is known to
  // reach the buffer; the other faults come first.
  int32_t fault = graphic_fault(file, graph);
  if (fault != 0 && fault != 121) return e(fault);
  ClipRect clip = region_clip(region_number, buffer_width, buffer_height);
  // Only a region taken from the table can miss the buffer; a number outside 0..31 clips to the
  // whole buffer. Example: region x0 = 400 in a 320-wide buffer leaves clip.x0 at 400, so nothing
  // is painted and no error is raised.
  bool from_table = region_number >= 0 && region_number < MAX_REGIONS;
  if (from_table && (buffer_width <= clip.x0 || clip.x1 <= 0 || buffer_height <= clip.y0 || clip.y1 <= 0))
    return;  // the region misses the buffer
  if (fault) return e(fault);

  Target t = {buffer, buffer_width, buffer_height, buffer_width, clip};
  PaintBox box = paint_graphic(t, g[file].grf[graph], x, y, angle, size, flags);
  x0s = box.x0;
  y0s = box.y0;
  x1s = box.x1;
  y1s = box.y1;
}
