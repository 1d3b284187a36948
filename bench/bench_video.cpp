// Presenting a 640 x 480 frame: the engine's way (copy the frame buffer
// into the screen surface and show it) against a plain SDL_BlitSurface of
// the same 8-bit frame, held in an SDL surface, onto the screen surface
// followed by SDL_Flip. Prints the ratio of the two (goal: at most 1.2).
// Runs on the video driver the environment names (SDL's dummy driver when
// there is no display), so it measures the copy and the driver's update.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/palette.h"
#include "display/platform.h"
#include "display/video.h"
#include "vm/scheduler.h"
#include "support/times.h"

namespace {

SDL_Surface *frame_surface;  // the same pixels as copia, for SDL's blit

void open_screen() {
  if (!getenv("SDL_VIDEODRIVER") && !getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform_start();
  fast_mode = true;
  vga_an = 640;
  vga_al = 480;
  alloc_frame_buffers();
  svmode();
  for (int i = 0; i < 768; i++) dac[i] = (uint8_t)(i % 64);
  set_dac();
  for (int i = 0; i < 640 * 480; i++) copia[i] = (uint8_t)(i * 7 + i / 640);
  frame_surface = SDL_CreateRGBSurfaceFrom(copia, 640, 480, 8, 640, 0, 0, 0, 0);
  SDL_SetPalette(frame_surface, SDL_LOGPAL, SDL_GetVideoSurface()->format->palette->colors, 0, 256);
  char driver[64] = "?";
  SDL_VideoDriverName(driver, sizeof driver);
  printf("video driver: %s\n", driver);
}

void BM_PresentFrame(benchmark::State &state) {
  for (auto _ : state) volcadosdl(copia);
}
BENCHMARK(BM_PresentFrame)->MinTime(0.5);

void BM_SdlBlitAndFlip(benchmark::State &state) {
  SDL_Surface *screen = SDL_GetVideoSurface();
  for (auto _ : state) {
    SDL_BlitSurface(frame_surface, nullptr, screen, nullptr);
    SDL_Flip(screen);
  }
}
BENCHMARK(BM_SdlBlitAndFlip)->MinTime(0.5);

}  // namespace

int main(int argc, char **argv) {
  bench_init(argc, argv, false);
  open_screen();
  bench_run();
  double ours = bench_seconds("BM_PresentFrame"), blit = bench_seconds("BM_SdlBlitAndFlip");
  if (ours > 0 && blit > 0)
    printf("presenting a 640x480 frame: %.2fx the time of SDL_BlitSurface + SDL_Flip (goal <= 1.20x)\n",
           ours / blit);
  return 0;
}
