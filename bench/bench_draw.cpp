// Drawing speed on 640 x 480 8-bit targets against SDL and SDL_gfx doing
// the same work in the same run: filled rectangles against SDL_FillRect,
// lines and outlined and filled ellipses against SDL_gfx's lineColor,
// ellipseColor and filledEllipseColor on an 8-bit surface, map_block_copy
// against memmove of the same rows, put_screen against SDL_BlitSurface of
// a whole 640 x 480 picture. Translucent drawings are measured against
// the opaque ones. Prints the ratios of the median CPU times at the end.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/ghost.h"
#include "display/video.h"
#include "files/graphics.h"
#include "render/draw.h"
#include "render/map_builtins.h"
#include "render/sprite.h"
#include "vm/builtins.h"
#include "vm/mem.h"
#include "vm/interp.h"
#include "support/times.h"

#ifdef ZOX_HAVE_SDL_GFX
#include <SDL_gfxPrimitives.h>
#endif

namespace {

// Each benchmark iteration draws all kShapes shapes. kW and kH size every target: the engine
// buffer, both SDL surfaces and the two loose graphics.
constexpr int kW = 640, kH = 480, kShapes = 64;

// Two corners in no set order: x1 may be less than x0, and either corner may lie outside the
// target.
struct Shape {
  int32_t x0, y0, x1, y1;
};
std::vector<Shape> shapes;
std::vector<uint8_t> frame((size_t)kW * kH, 17), table(65536);
SDL_Surface *surface, *picture;
int32_t big_graphic, block_graphic;

void setup_draw_bench() {
  std::mt19937 rng(7);
  for (int i = 0; i < kShapes; i++) {
    int32_t x = (int32_t)(rng() % kW), y = (int32_t)(rng() % kH);
    // The second corner lies within -100..99 pixels in x and -80..79 in y of the first, so a first
    // corner at x = 630 can give x1 up to 729, past the right edge.
    shapes.push_back({x, y, x + (int32_t)(rng() % 200) - 100, y + (int32_t)(rng() % 160) - 80});
  }
  // Row 0 passes b through unchanged, and every other row averages by integer division, e.g. a =
  // 10, b = 21 gives 15.
  for (int a = 0; a < 256; a++)
    for (int b = 0; b < 256; b++) table[a * 256 + b] = (uint8_t)(a == 0 ? b : (a + b) / 2);
  // ghost points into the vector's storage, so table must not be resized while any translucent run
  // uses it.
  ghost = table.data();
  // SDL_Init(0) starts no subsystem, and only software surfaces are made.
  SDL_Init(0);
  // surface is the 8-bit target of every SDL and SDL_gfx benchmark; picture is only ever a blit
  // source.
  surface = SDL_CreateRGBSurface(SDL_SWSURFACE, kW, kH, 8, 0, 0, 0, 0);
  picture = SDL_CreateRGBSurface(SDL_SWSURFACE, kW, kH, 8, 0, 0, 0, 0);
  mem_reserve(65536);
  mem_layout_runtime_area();
  mem_point_system_block();
  graphics_init();
  // The screen size is set before the frame buffers are allocated and the regions are reset.
  vga_an = kW, vga_al = kH;
  alloc_frame_buffers();
  reset_regions();  // put_screen paints through region 0: the whole screen
  // Two whole-screen graphics: big_graphic, filled with 5, is the source of both the block copy
  // and put_screen; block_graphic, filled with 6, is the copy's destination.
  uint8_t *gr = alloc_loose_graphic(kW, kH, 0);
  memset(graphic_pixels(gr), 5, (size_t)kW * kH);
  big_graphic = register_loose_graphic(gr);
  gr = alloc_loose_graphic(kW, kH, 0);
  memset(graphic_pixels(gr), 6, (size_t)kW * kH);
  block_graphic = register_loose_graphic(gr);
  register_map_builtins();
}

void zox_shapes(benchmark::State &state, int type, int opacity) {
  Target t = buffer_target(frame.data(), kW, kH);
  // color is 200, the same number given to SDL_FillRect. line_fx carries the opacity: main passes
  // 15 for the opaque runs and 6 for the translucent ones.
  color = 200, line_fx = opacity;
  for (auto _ : state)
    for (const Shape &s : shapes) draw_shape(t, type, s.x0, s.y0, s.x1, s.y1);
  benchmark::DoNotOptimize(frame.data());
}

#ifdef ZOX_HAVE_SDL_GFX
void gfx_shapes(benchmark::State &state, int type) {
  for (auto _ : state)
    for (const Shape &s : shapes) {
      // Corners become a centre and radii, e.g. (10, 20) and (50, 0) give centre (30, 10) and
      // radii 20 and 10; each shape runs only the primitive matching type.
      int16_t cx = (int16_t)((s.x0 + s.x1) / 2), cy = (int16_t)((s.y0 + s.y1) / 2);
      int16_t rx = (int16_t)(abs(s.x1 - s.x0) / 2), ry = (int16_t)(abs(s.y1 - s.y0) / 2);
      if (type == DT_LINE) lineColor(surface, (int16_t)s.x0, (int16_t)s.y0, (int16_t)s.x1, (int16_t)s.y1, 0xC8C8C8FF);
      if (type == DT_ELLIPSE) ellipseColor(surface, cx, cy, rx, ry, 0xC8C8C8FF);
      if (type == DT_DISC) filledEllipseColor(surface, cx, cy, rx, ry, 0xC8C8C8FF);
    }
}
#endif

void sdl_fill(benchmark::State &state) {
  for (auto _ : state)
    for (const Shape &s : shapes) {
      // The rectangle starts at the smaller coordinates and includes both corners, e.g. (10, 20)
      // and (5, 30) give x 5, y 20, width 6, height 11.
      SDL_Rect r = {(int16_t)std::min(s.x0, s.x1), (int16_t)std::min(s.y0, s.y1),
                    (uint16_t)(abs(s.x1 - s.x0) + 1), (uint16_t)(abs(s.y1 - s.y0) + 1)};
      SDL_FillRect(surface, &r, 200);
    }
}

// Pushes args onto pila from index 1, so sp ends at their count. It runs the builtin straight from
// builtin_table and returns whatever is left on top.
int32_t call(Builtin code, std::initializer_list<int32_t> args) {
  sp = 0;
  for (int32_t a : args) pila[++sp] = a;
  builtin_table[code]();
  return pila[sp];
}

void zox_block_copy(benchmark::State &state) {
  for (auto _ : state) map_block_copy(0, block_graphic, 0, 0, big_graphic, 0, 0, kW, kH);
}
void c_memmove(benchmark::State &state) {
  // Both graphics are looked up in file 0, the file map_block_copy is given, so the memmove copies
  // the same pixels one row at a time.
  uint8_t *dst = graphic_pixels(graphic_find(0, block_graphic));
  const uint8_t *src = graphic_pixels(graphic_find(0, big_graphic));
  for (auto _ : state) {
    for (int y = 0; y < kH; y++) memmove(dst + y * kW, src + y * kW, kW);
    benchmark::DoNotOptimize(dst);
  }
}
void zox_put_screen(benchmark::State &state) {
  // The arguments are file 0 and big_graphic.
  for (auto _ : state) call(bi_put_screen, {0, big_graphic});
}
void sdl_blit(benchmark::State &state) {
  // Null rectangles blit the whole picture onto the whole surface.
  for (auto _ : state) SDL_BlitSurface(picture, nullptr, surface, nullptr);
}

}  // namespace

// Benchmarks are registered before bench_init, and the scene is built after it and before
// bench_run, so the setup runs once and is shared by every benchmark.
int main(int argc, char **argv) {
  benchmark::RegisterBenchmark("zox/filled_rect", zox_shapes, DT_BOX, 15);
  benchmark::RegisterBenchmark("sdl/FillRect", sdl_fill);
  benchmark::RegisterBenchmark("zox/line", zox_shapes, DT_LINE, 15);
  benchmark::RegisterBenchmark("zox/ellipse", zox_shapes, DT_ELLIPSE, 15);
  benchmark::RegisterBenchmark("zox/filled_ellipse", zox_shapes, DT_DISC, 15);
#ifdef ZOX_HAVE_SDL_GFX
  benchmark::RegisterBenchmark("gfx/lineColor", gfx_shapes, DT_LINE);
  benchmark::RegisterBenchmark("gfx/ellipseColor", gfx_shapes, DT_ELLIPSE);
  benchmark::RegisterBenchmark("gfx/filledEllipseColor", gfx_shapes, DT_DISC);
#endif
  benchmark::RegisterBenchmark("zox/filled_rect_translucent", zox_shapes, DT_BOX, 6);
  benchmark::RegisterBenchmark("zox/line_translucent", zox_shapes, DT_LINE, 6);
  benchmark::RegisterBenchmark("zox/filled_ellipse_translucent", zox_shapes, DT_DISC, 6);
  benchmark::RegisterBenchmark("zox/map_block_copy", zox_block_copy);
  benchmark::RegisterBenchmark("c/memmove", c_memmove);
  benchmark::RegisterBenchmark("zox/put_screen", zox_put_screen);
  benchmark::RegisterBenchmark("sdl/BlitSurface", sdl_blit);
  bench_init(argc, argv, true);
  setup_draw_bench();
  bench_run();
  printf("\nRatios of median CPU time (same run; > 1: ours is faster; goal >= 1 when opaque):\n");
  bench_print_speedup("filled rectangles vs SDL_FillRect", "zox/filled_rect", "sdl/FillRect");
  bench_print_speedup("lines vs lineColor", "zox/line", "gfx/lineColor");
  bench_print_speedup("ellipses vs ellipseColor", "zox/ellipse", "gfx/ellipseColor");
  bench_print_speedup("filled ellipses vs filledEllipseColor", "zox/filled_ellipse", "gfx/filledEllipseColor");
  bench_print_speedup("map_block_copy vs memmove", "zox/map_block_copy", "c/memmove");
  bench_print_speedup("put_screen vs SDL_BlitSurface", "zox/put_screen", "sdl/BlitSurface");
  bench_print_speedup("translucent vs opaque filled rectangles", "zox/filled_rect_translucent", "zox/filled_rect");
  bench_print_speedup("translucent vs opaque lines", "zox/line_translucent", "zox/line");
  bench_print_speedup("translucent vs opaque filled ellipses", "zox/filled_ellipse_translucent", "zox/filled_ellipse");
  return 0;
}
