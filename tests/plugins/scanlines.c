/* Example plug-in with two drawing hooks:
 *   put_sprite           paints each process's graphic as a flat silhouette
 *                        in colour 255, never rotated or scaled, clipped to
 *                        the screen (instead of the engine's painters);
 *   post_process_buffer  a scan-line filter: every odd row of the finished
 *                        frame becomes colour 0.
 * and one function, sprite_arg(i), that gives argument i (0..9) of the last
 * put_sprite call (argument 0: the graphic's first pixel). */
#include "zoxplay_plugin.h"

static int32_t *stack, *sp, *wide, *height;
static uint8_t **buffer;
static int32_t last[10];

static void silhouette(uint8_t *pixels, int32_t x, int32_t y, int32_t width, int32_t height_,
                       int32_t cx, int32_t cy, int32_t angle, int32_t size, int32_t flags) {
  int32_t args[10] = {pixels[0], x, y, width, height_, cx, cy, angle, size, flags};
  for (int i = 0; i < 10; i++) last[i] = args[i];
  for (int32_t row = 0; row < height_; row++)
    for (int32_t col = 0; col < width; col++) {
      int32_t sx = x - cx + col, sy = y - cy + row;
      if (pixels[row * width + col] && sx >= 0 && sy >= 0 && sx < *wide && sy < *height)
        (*buffer)[sy * *wide + sx] = 255;
    }
}

static void scan_lines(void) {
  for (int32_t row = 1; row < *height; row += 2)
    for (int32_t col = 0; col < *wide; col++) (*buffer)[row * *wide + col] = 0;
}

static void sprite_arg(void) {
  int32_t i = zox_arg(stack, sp, 1, 0);
  zox_return(stack, sp, 1, i >= 0 && i < 10 ? last[i] : -1);
}

void zoxmain(zox_import_fn import_fn, zox_export_fn export_fn) {
  stack = (int32_t *)import_fn("stack");
  sp = (int32_t *)import_fn("sp");
  wide = (int32_t *)import_fn("wide");
  height = (int32_t *)import_fn("height");
  buffer = (uint8_t **)import_fn("buffer");
  export_fn("put_sprite", (void *)silhouette);
  export_fn("post_process_buffer", (void *)scan_lines);
}

void zoxlibrary(zox_register_fn register_fn) { register_fn("sprite_arg", sprite_arg, 1); }
