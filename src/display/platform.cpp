// The choice of platform and its start.
#include "display/platform.h"

#include "vm/scheduler.h"

const Platform *platform = &sdl_platform;

void platform_start() {
  platform->start();
  clock_ms = platform->ticks;
  clock_sleep = platform->delay;
}
