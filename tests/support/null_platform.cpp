/*
 * Swaps the null platform in around each test, saving the clock and sleep hooks so TearDown can
 * put them back with the SDL platform.
 */
#include "support/null_platform.h"

#include "input/input.h"
#include "vm/scheduler.h"

void NullPlatformTest::SetUp() {
  saved_clock = clock_ms;
  saved_sleep = clock_sleep;
  null_platform_reset();
  platform = &null_platform;
  // Cleared in both SetUp and TearDown, so a quit left set by one run cannot end the next.
  alt_x = 0;  // a scripted quit of an earlier run
}

void NullPlatformTest::TearDown() {
  null_platform_reset();
  platform = &sdl_platform;
  clock_ms = saved_clock;
  clock_sleep = saved_sleep;
  alt_x = 0;
}
