// SDL start-up.
#include "display/platform.h"

#include <SDL.h>

#include <cstdlib>

#include "vm/scheduler.h"

static uint32_t sdl_ticks() { return SDL_GetTicks(); }
static void sdl_delay(uint32_t ms) { SDL_Delay(ms); }

void platform_start() {
  setenv("SDL_VIDEO_WINDOW_POS", "center", 1);
  atexit(SDL_Quit);
  SDL_Init(0xffff);
  clock_ms = sdl_ticks;
  clock_sleep = sdl_delay;
}
