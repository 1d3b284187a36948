// Regions, the clip rectangle, the painted box and put_sprite, which checks
// a graphic, points the target at the caller's buffer and picks a painter.
#include "render/sprite.h"

#include "display/video.h"
#include "files/graphics.h"
#include "vm/errors.h"

int32_t region[MAX_REGIONS][4];
int32_t clipx0, clipy0, clipx1, clipy1;
int32_t x0s, y0s, x1s = -1, y1s;

void reset_regions() {
  for (auto &r : region) {
    r[0] = 0;
    r[1] = vga_an;
    r[2] = 0;
    r[3] = vga_al;
  }
}

void set_clip_region(int32_t r) {
  if (r >= 0 && r < MAX_REGIONS) {
    clipx0 = region[r][0];
    clipx1 = region[r][1];
    clipy0 = region[r][2];
    clipy1 = region[r][3];
  } else {
    clipx0 = 0;
    clipy0 = 0;
    clipx1 = vga_an;
    clipy1 = vga_al;
  }
}

namespace sprite_detail {

ClipBox writable_clip() {
  if (!copia) return {0, 0, 0, 0};
  return {clipx0 > 0 ? clipx0 : 0, clipy0 > 0 ? clipy0 : 0, clipx1 < vga_an ? clipx1 : vga_an,
          clipy1 < vga_al ? clipy1 : vga_al};
}

}  // namespace sprite_detail

void put_sprite(int32_t file, int32_t graph, int32_t x, int32_t y, int32_t angle, int32_t size,
                int32_t flags, int32_t region_number, uint8_t *buffer, int32_t buffer_width,
                int32_t buffer_height) {
  if (file < 0 || file >= MAX_FPG) return e(109);
  max_grf = file == 0 ? FILE0_CODES : FPG_CODES;
  if (graph < 1 || graph >= max_grf) return e(110);
  if (!g[file].grf) return e(111);

  if (region_number >= 0 && region_number < MAX_REGIONS) {
    clipx0 = region[region_number][0];
    clipx1 = region[region_number][1];
    clipy0 = region[region_number][2];
    clipy1 = region[region_number][3];
    if (clipx0 < 0) clipx0 = 0;
    if (clipx1 > buffer_width) clipx1 = buffer_width;
    if (buffer_width <= clipx0 || clipx1 <= 0) return;
    if (clipy0 < 0) clipy0 = 0;
    if (clipy1 > buffer_height) clipy1 = buffer_height;
    if (buffer_height <= clipy0 || clipy1 <= 0) return;
  } else {
    clipx0 = 0;
    clipy0 = 0;
    clipx1 = buffer_width;
    clipy1 = buffer_height;
  }

  const uint8_t *gr = g[file].grf[graph];
  if (!gr) return e(121);

  uint8_t *saved_copia = copia;
  int32_t saved_an = vga_an, saved_al = vga_al;
  copia = buffer;
  vga_an = buffer_width;
  vga_al = buffer_height;

  int32_t w = graphic_width(gr), h = graphic_height(gr), cx, cy;
  const uint8_t *pixels = graphic_pixels(gr);
  graphic_center(gr, &cx, &cy);
  if (angle != 0)
    sp_rotado(pixels, x, y, w, h, cx, cy, angle, size, flags);
  else if (size != 100)
    sp_escalado(pixels, x, y, w, h, cx, cy, size, flags);
  else
    sp_unscaled(pixels, x, y, w, h, cx, cy, flags);

  copia = saved_copia;
  vga_an = saved_an;
  vga_al = saved_al;
}
