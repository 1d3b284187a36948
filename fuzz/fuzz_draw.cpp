// The drawing and map built-ins with arbitrary arguments (huge, negative,
// extreme) over a small screen and small graphics, then the drawing layer
// painted: under the sanitizers nothing may be written outside its target.
#include <cstdint>
#include <cstring>

#include "display/ghost.h"
#include "display/video.h"
#include "files/graphics.h"
#include "render/draw.h"
#include "render/map_builtins.h"
#include "render/sprite.h"
#include "support.h"
#include "vm/builtins.h"
#include "vm/bytes.h"

namespace {

struct Input {
  const uint8_t *p;
  size_t n;
  uint8_t byte() {
    if (n == 0) return 0;
    n--;
    return *p++;
  }
  // Mostly small values around the screen and graphic sizes, sometimes the
  // extremes or any 32-bit value.
  int32_t value() {
    uint8_t s = byte();
    if (s < 0xE0) return (int32_t)s - 64;
    if (s == 0xE0) return INT32_MIN;
    if (s == 0xE1) return INT32_MAX;
    if (s == 0xE2) return -1;
    int32_t v = 0;
    for (int i = 0; i < 4; i++) v = (int32_t)((uint32_t)v << 8 | byte());
    return v;
  }
};

// The drawing and map built-ins; each is called with its own argument count.
const Builtin ops[] = {bi_draw, bi_delete_draw, bi_move_draw, bi_graphic_info, bi_define_region, bi_xput, bi_put, bi_put_screen, bi_map_xput, bi_map_put, bi_put_pixel, bi_get_pixel, bi_map_put_pixel, bi_map_get_pixel, bi_get_point, bi_clear_screen, bi_map_block_copy, bi_get_real_point, bi_screen_copy, bi_out_region};

uint8_t table[65536];

void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  fuzz_setup_resources();
  register_draw_builtins();
  register_map_builtins();
  for (int a = 0; a < 256; a++)
    for (int b = 0; b < 256; b++) table[a * 256 + b] = (uint8_t)(a == 0 ? b : (a * 7 + b * 3) / 10);
}

int32_t small_graphic(int32_t w, int32_t h, int32_t points, uint8_t seed) {
  uint8_t *gr = alloc_loose_graphic(w, h, points);
  if (!gr) return 0;
  for (int32_t i = 0; i < points; i++) put_u32(gr + GR_POINTS + 4 * i, (uint32_t)(seed * 2654435761u * (i + 1)));
  uint8_t *px = graphic_pixels(gr);
  for (int32_t i = 0; i < w * h; i++) px[i] = (uint8_t)(i * seed);
  return register_loose_graphic(gr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  setup_once();
  uint8_t *saved_ghost = ghost;
  ghost = table;
  vga_an = 24, vga_al = 16;
  alloc_frame_buffers();
  reset_regions();
  graphics_init();
  draw_init();
  small_graphic(5, 3, 2, 3);
  small_graphic(1, 1, 0, 5);
  small_graphic(7, 9, 1, 11);
  small_graphic(70, 3, 0, 13);  // wider than a 64-pixel group
  Input in{data, size};
  try {
    while (in.n > 0) {
      Builtin code = ops[in.byte() % (sizeof ops / sizeof ops[0])];
      int args = builtin_info[code].args;
      int32_t a[9] = {};
      for (int i = 0; i < args; i++) a[i] = in.value();
      switch (args) {
        case 0: fuzz_call(code, {}); break;
        case 1: fuzz_call(code, {a[0]}); break;
        case 2: fuzz_call(code, {a[0], a[1]}); break;
        case 3: fuzz_call(code, {a[0], a[1], a[2]}); break;
        case 4: fuzz_call(code, {a[0], a[1], a[2], a[3]}); break;
        case 5: fuzz_call(code, {a[0], a[1], a[2], a[3], a[4]}); break;
        case 7: fuzz_call(code, {a[0], a[1], a[2], a[3], a[4], a[5], a[6]}); break;
        case 8: fuzz_call(code, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]}); break;
        default: fuzz_call(code, {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]}); break;
      }
    }
    pinta_drawings();
  } catch (FuzzStop &) {
  }
  draw_init();
  graphics_init();
  ghost = saved_ghost;
  return 0;
}
