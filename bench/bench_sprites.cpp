// Sprite painting speed on a 640 x 480 8-bit target, against SDL 1.2 doing
// the same work in the same run:
// - unscaled 32 x 32 sprites with colour 0 transparent, against a
//   colour-keyed SDL_BlitSurface of the same sprite onto an 8-bit 640 x 480
//   surface (plain colour key, and colour key with RLE acceleration);
// - rotated and scaled sprites, against SDL_gfx's rotozoomSurface of the
//   sprite followed by a colour-keyed blit of the result (and scaled ones
//   against zoomSurface plus a blit);
// - translucent sprites against the same sprites painted opaque.
// Every benchmark paints the same sequence of positions, angles and sizes.
// Prints sprites per second and, at the end, the ratios of the median CPU
// times of five repetitions.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "display/ghost.h"
#include "files/graphics.h"
#include "render/sprite.h"
#include "support/times.h"

#ifdef ZOX_HAVE_SDL_GFX
#include <SDL_rotozoom.h>
#endif

namespace {

constexpr int kW = 640, kH = 480, kSide = 32, kSteps = 1024;

struct Setup {
  std::vector<uint8_t> frame = std::vector<uint8_t>((size_t)kW * kH, 17);
  std::vector<uint8_t> sprite;  // 32 x 32, a disc with a ring of colour 0 around it
  int32_t code = 0;
  SDL_Surface *screen = nullptr, *sdl_sprite = nullptr, *sdl_sprite_rle = nullptr;
  struct Step {
    int32_t x, y, angle, size;
  };
  std::vector<Step> steps;

  Setup() {
    sprite.resize(kSide * kSide);
    std::mt19937 rng(1);
    for (int y = 0; y < kSide; y++)
      for (int x = 0; x < kSide; x++) {
        int dx = x - 16, dy = y - 16;
        bool inside = dx * dx + dy * dy < 15 * 15 && !(dx * dx + dy * dy < 4 * 4);
        sprite[y * kSide + x] = inside ? (uint8_t)(1 + rng() % 255) : 0;
      }
    graphics_init();
    uint8_t *gr = alloc_loose_graphic(kSide, kSide, 0);
    memcpy(graphic_pixels(gr), sprite.data(), sprite.size());
    code = register_loose_graphic(gr);
    for (int s = 0; s < 256; s++)
      for (int t = 0; t < 256; t++) ghost[s * 256 + t] = (uint8_t)((s + t) >> 1);
    for (int i = 0; i < kSteps; i++)
      steps.push_back({48 + (int32_t)(rng() % (kW - 96)), 48 + (int32_t)(rng() % (kH - 96)),
                       1 + (int32_t)(rng() % 359999), 50 + (int32_t)(rng() % 151)});

    SDL_Color colours[256];
    for (int i = 0; i < 256; i++) colours[i] = {(Uint8)i, (Uint8)(255 - i), (Uint8)(i * 7), 0};
    screen = SDL_CreateRGBSurface(SDL_SWSURFACE, kW, kH, 8, 0, 0, 0, 0);
    SDL_SetColors(screen, colours, 0, 256);
    SDL_FillRect(screen, nullptr, 17);
    sdl_sprite = make_sdl_sprite(colours, SDL_SRCCOLORKEY);
    sdl_sprite_rle = make_sdl_sprite(colours, SDL_SRCCOLORKEY | SDL_RLEACCEL);
  }
  SDL_Surface *make_sdl_sprite(SDL_Color *colours, Uint32 key_flags) {
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, kSide, kSide, 8, 0, 0, 0, 0);
    SDL_SetColors(s, colours, 0, 256);
    for (int y = 0; y < kSide; y++) memcpy((uint8_t *)s->pixels + y * s->pitch, &sprite[y * kSide], kSide);
    SDL_SetColorKey(s, key_flags, 0);
    return s;
  }
};

Setup &setup() {
  static Setup s;
  return s;
}

// One sprite per iteration through put_sprite, as the engine paints them.
void zox_sprites(benchmark::State &state, bool turned, bool scaled, int32_t flags) {
  Setup &s = setup();
  size_t i = 0;
  for (auto _ : state) {
    const Setup::Step &st = s.steps[i++ & (kSteps - 1)];
    put_sprite(0, s.code, st.x, st.y, turned ? st.angle : 0, scaled ? st.size : 100, flags, -1,
               s.frame.data(), kW, kH);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void sdl_blits(benchmark::State &state, bool rle) {
  Setup &s = setup();
  SDL_Surface *sprite = rle ? s.sdl_sprite_rle : s.sdl_sprite;
  size_t i = 0;
  for (auto _ : state) {
    const Setup::Step &st = s.steps[i++ & (kSteps - 1)];
    SDL_Rect at = {(Sint16)(st.x - 16), (Sint16)(st.y - 16), 0, 0};
    SDL_BlitSurface(sprite, nullptr, s.screen, &at);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

#ifdef ZOX_HAVE_SDL_GFX
// The transformed copy is made for every sprite, as a game turning its
// sprites every frame would; it is then blitted with colour 0 as the key.
void sdl_gfx_sprites(benchmark::State &state, bool turned) {
  Setup &s = setup();
  size_t i = 0;
  for (auto _ : state) {
    const Setup::Step &st = s.steps[i++ & (kSteps - 1)];
    double zoom = st.size / 100.0;
    SDL_Surface *t = turned ? rotozoomSurface(s.sdl_sprite, st.angle / 1000.0, zoom, SMOOTHING_OFF)
                            : zoomSurface(s.sdl_sprite, zoom, zoom, SMOOTHING_OFF);
    SDL_SetColorKey(t, SDL_SRCCOLORKEY, 0);
    SDL_Rect at = {(Sint16)(st.x - t->w / 2), (Sint16)(st.y - t->h / 2), 0, 0};
    SDL_BlitSurface(t, nullptr, s.screen, &at);
    SDL_FreeSurface(t);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
#endif

}  // namespace

int main(int argc, char **argv) {
  benchmark::RegisterBenchmark("zox/unscaled", zox_sprites, false, false, 0);
  benchmark::RegisterBenchmark("sdl/colorkey_blit", sdl_blits, false);
  benchmark::RegisterBenchmark("sdl/colorkey_rle_blit", sdl_blits, true);
  benchmark::RegisterBenchmark("zox/translucent", zox_sprites, false, false, 4);
  benchmark::RegisterBenchmark("zox/rotated_scaled", zox_sprites, true, true, 0);
  benchmark::RegisterBenchmark("zox/scaled", zox_sprites, false, true, 0);
#ifdef ZOX_HAVE_SDL_GFX
  benchmark::RegisterBenchmark("sdl_gfx/rotozoom_blit", sdl_gfx_sprites, true);
  benchmark::RegisterBenchmark("sdl_gfx/zoom_blit", sdl_gfx_sprites, false);
#endif
  bench_init(argc, argv, true);
  setup();
  bench_run();

  printf("\nRatios of median CPU time per sprite (same run; > 1: ours is faster):\n");
  bench_print_speedup("unscaled 32x32 vs SDL colour-keyed blit", "zox/unscaled", "sdl/colorkey_blit",
              "(goal >= 4)");
  bench_print_speedup("unscaled 32x32 vs SDL colour-keyed RLE blit", "zox/unscaled", "sdl/colorkey_rle_blit", "");
  bench_print_speedup("rotated+scaled vs rotozoomSurface + blit", "zox/rotated_scaled", "sdl_gfx/rotozoom_blit",
              "(goal >= 3)");
  bench_print_speedup("scaled vs zoomSurface + blit", "zox/scaled", "sdl_gfx/zoom_blit", "");
  bench_print_speedup("translucent vs opaque (unscaled 32x32)", "zox/translucent", "zox/unscaled",
              "(< 1: translucent is slower)");
  return 0;
}
