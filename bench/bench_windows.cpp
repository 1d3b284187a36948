// Scroll and mode-7 windows on a 640 x 480 8-bit frame, against SDL doing
// comparable work in the same run:
// - a full-screen two-plane scroll window whose planes move diagonally by
//   3 pixels a frame (incremental copies, foreground run lists), against
//   SDL_BlitSurface of both planes into the frame, the foreground with
//   colour 0 as its key (plain, and with RLE acceleration);
// - a full-screen mode-7 floor turning by one degree every frame, against
//   SDL_gfx's rotozoomSurface (no smoothing) of a 640 x 480 8-bit picture
//   turning the same way, blitted into the frame.
// Prints the median CPU time per frame of five repetitions and the ratios.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/video.h"
#include "files/graphics.h"
#include "render/frame.h"
#include "render/mode7.h"
#include "render/scroll.h"
#include "render/sprite.h"
#include "vm/builtins.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/process.h"
#include "support/times.h"

#ifdef ZOX_HAVE_SDL_GFX
#include <SDL_rotozoom.h>
#endif

namespace {

constexpr int kW = 640, kH = 480;
constexpr int kForeW = 2048, kForeH = 1536, kBackW = 1024, kBackH = 1024, kStep = 3;
constexpr int32_t kCamera = 3041;

// Foreground: platforms and pillars with sky (colour 0) around them, a few
// runs per row as in a platform game. Background: a textured picture.
uint8_t fore_pixel(int x, int y) {
  bool platform = (y / 48) % 3 == 2 && (x / 96 + y / 144) % 3 != 0;
  bool pillar = (x % 320) < 40 && (y / 240) % 2 == 0;
  return platform || pillar ? (uint8_t)(16 + (x * 7 + y * 3) % 200) : 0;
}
uint8_t back_pixel(int x, int y) { return (uint8_t)(1 + ((x >> 3) ^ (y >> 3)) % 250); }
uint8_t floor_pixel(int x, int y) { return (uint8_t)(((x >> 5) + (y >> 5)) & 1 ? 40 + (x & 31) : 90 + (y & 31)); }

int32_t add_graphic(int w, int h, uint8_t (*rule)(int, int), std::vector<uint8_t> *copy) {
  uint8_t *gr = alloc_loose_graphic(w, h, 0);
  uint8_t *px = graphic_pixels(gr);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[(size_t)y * w + x] = rule(x, y);
  copy->assign(px, px + (size_t)w * h);
  return register_loose_graphic(gr);
}

SDL_Surface *surface_of(const std::vector<uint8_t> &px, int w, int h, SDL_Color *colours) {
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 8, 0, 0, 0, 0);
  SDL_SetColors(s, colours, 0, 256);
  for (int y = 0; y < h; y++) memcpy((uint8_t *)s->pixels + y * s->pitch, &px[(size_t)y * w], (size_t)w);
  return s;
}

void call_builtin(int code, std::initializer_list<int32_t> args) {
  sp = 0;
  for (int32_t a : args) pila[++sp] = a;
  builtin_table[code]();
}

struct Setup {
  std::vector<uint8_t> fore, back, floor;
  SDL_Surface *screen, *sdl_fore, *sdl_fore_rle, *sdl_back, *sdl_floor;
  Setup() {
    mem_reserve(65536);
    mem_layout_runtime_area();
    mem_point_system_block();
    iloc_len = 40;
    id_init = kCamera - 40;
    id_start = id_end = kCamera;
    mem[kCamera + P_PROC_ID] = kCamera;
    mem[kCamera + P_STATUS] = ST_ALIVE;
    vga_an = kW;
    vga_al = kH;
    alloc_frame_buffers();
    graphics_init();
    render_init();
    scroll_init();
    mode7_init();
    register_scroll_builtins();
    register_mode7_builtins();
    int32_t f = add_graphic(kForeW, kForeH, fore_pixel, &fore);
    int32_t b = add_graphic(kBackW, kBackH, back_pixel, &back);
    int32_t m = add_graphic(1024, 1024, floor_pixel, &floor);
    call_builtin(4, {0, 0, f, b, 0, 4 | 8});  // start_scroll: the background wraps
    call_builtin(54, {0, 0, m, 0, 0, 0});     // start_mode7, horizon 0: every row is floor
    m7[MW_CAMERA] = kCamera;
    m7[MW_HEIGHT] = 32;
    m7[MW_DISTANCE] = 64;
    m7[MW_FOCUS] = 256;
    mem[kCamera + P_X] = 512;
    mem[kCamera + P_Y] = 512;
    if (iscroll[0].on != 2 || !im7[0].on) {
      fprintf(stderr, "bench_windows: the windows did not start\n");
      exit(1);
    }

    SDL_Color colours[256];
    for (int i = 0; i < 256; i++) colours[i] = {(Uint8)i, (Uint8)(255 - i), (Uint8)(i * 7), 0};
    screen = SDL_CreateRGBSurface(SDL_SWSURFACE, kW, kH, 8, 0, 0, 0, 0);
    SDL_SetColors(screen, colours, 0, 256);
    sdl_fore = surface_of(fore, kForeW, kForeH, colours);
    SDL_SetColorKey(sdl_fore, SDL_SRCCOLORKEY, 0);
    sdl_fore_rle = surface_of(fore, kForeW, kForeH, colours);
    SDL_SetColorKey(sdl_fore_rle, SDL_SRCCOLORKEY | SDL_RLEACCEL, 0);
    sdl_back = surface_of(back, kBackW, kBackH, colours);
    std::vector<uint8_t> picture((size_t)kW * kH);
    for (int y = 0; y < kH; y++)
      for (int x = 0; x < kW; x++) picture[(size_t)y * kW + x] = floor_pixel(x, y);
    sdl_floor = surface_of(picture, kW, kH, colours);
  }
};

Setup &windows_setup() {
  static Setup s;
  return s;
}

// Plane positions of frame i: diagonal, back and forth over the foreground.
int32_t diagonal(int64_t i, int32_t room) {
  int32_t t = (int32_t)((i * kStep) % (2 * room));
  return t < room ? t : 2 * room - t;
}

void zox_scroll(benchmark::State &state) {
  windows_setup();
  int64_t i = 0;
  for (auto _ : state) {
    scroll[SW_X0] = diagonal(i, kForeW - kW);
    scroll[SW_X0 + 1] = diagonal(i, kForeH - kH);
    scroll[SW_X0 + 2] = (int32_t)(i * kStep);
    scroll[SW_X0 + 3] = (int32_t)(i * kStep);
    i++;
    scroll_layer.paint(0);
    benchmark::ClobberMemory();
  }
}

void sdl_scroll(benchmark::State &state, bool rle) {
  Setup &s = windows_setup();
  int64_t i = 0;
  for (auto _ : state) {
    Sint16 fx = (Sint16)diagonal(i, kForeW - kW), fy = (Sint16)diagonal(i, kForeH - kH);
    Sint16 bx = (Sint16)((i * kStep) % (kBackW - kW)), by = (Sint16)((i * kStep) % (kBackH - kH));
    i++;
    SDL_Rect back_part = {bx, by, kW, kH}, fore_part = {fx, fy, kW, kH}, at = {0, 0, 0, 0};
    SDL_BlitSurface(s.sdl_back, &back_part, s.screen, &at);
    at = {0, 0, 0, 0};
    SDL_BlitSurface(rle ? s.sdl_fore_rle : s.sdl_fore, &fore_part, s.screen, &at);
    benchmark::ClobberMemory();
  }
}

void zox_mode7(benchmark::State &state) {
  windows_setup();
  int32_t angle = 0;
  for (auto _ : state) {
    angle = (angle + 1000) % 360000;
    mem[kCamera + P_ANGLE] = angle;
    m7_layer.paint(0);
    benchmark::ClobberMemory();
  }
}

#ifdef ZOX_HAVE_SDL_GFX
void sdl_gfx_rotozoom(benchmark::State &state) {
  Setup &s = windows_setup();
  int32_t angle = 0;
  for (auto _ : state) {
    angle = (angle + 1000) % 360000;
    SDL_Surface *t = rotozoomSurface(s.sdl_floor, angle / 1000.0, 1.0, SMOOTHING_OFF);
    SDL_Rect part = {(Sint16)((t->w - kW) / 2), (Sint16)((t->h - kH) / 2), kW, kH}, at = {0, 0, 0, 0};
    SDL_BlitSurface(t, &part, s.screen, &at);
    SDL_FreeSurface(t);
    benchmark::ClobberMemory();
  }
}
#endif

}  // namespace

int main(int argc, char **argv) {
  benchmark::RegisterBenchmark("zox/scroll_two_planes", zox_scroll);
  benchmark::RegisterBenchmark("sdl/blit_two_planes", sdl_scroll, false);
  benchmark::RegisterBenchmark("sdl/blit_two_planes_rle", sdl_scroll, true);
  benchmark::RegisterBenchmark("zox/mode7_floor", zox_mode7);
#ifdef ZOX_HAVE_SDL_GFX
  benchmark::RegisterBenchmark("sdl_gfx/rotozoom_blit", sdl_gfx_rotozoom);
#endif
  bench_init(argc, argv, true);
  windows_setup();
  bench_run();
  printf("\nRatios of median CPU time per 640 x 480 frame (same run; > 1: ours is faster):\n");
  bench_print_speedup("two-plane scroll, 3 px diagonal vs two SDL blits", "zox/scroll_two_planes", "sdl/blit_two_planes",
                      "(goal >= 1)");
  bench_print_speedup("two-plane scroll vs two SDL blits (foreground RLE)", "zox/scroll_two_planes",
                      "sdl/blit_two_planes_rle", "(goal >= 1)");
  bench_print_speedup("mode-7 floor turning vs rotozoomSurface + blit", "zox/mode7_floor", "sdl_gfx/rotozoom_blit",
                      "(goal >= 1)");
  return 0;
}
