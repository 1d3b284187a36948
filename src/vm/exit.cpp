// The single exit path and the lists of steps run on the way out.
#include "vm/exit.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

char zoxpath[4097];
void (*zox_exit_hook)(int status) = nullptr;

static constexpr int MAX_STEPS = 16;
static void (*shutdown_steps[MAX_STEPS])();
static int num_shutdown_steps = 0;
static void (*exit_steps[MAX_STEPS])();
static int num_exit_steps = 0;

static void add_step(void (**list)(), int &count, void (*step)()) {
  for (int i = 0; i < count; i++)
    if (list[i] == step) return;
  if (count < MAX_STEPS) list[count++] = step;
}

void register_shutdown_step(void (*step)()) { add_step(shutdown_steps, num_shutdown_steps, step); }
void register_exit_step(void (*step)()) { add_step(exit_steps, num_exit_steps, step); }

void run_shutdown_steps() {
  for (int i = num_shutdown_steps - 1; i >= 0; i--) shutdown_steps[i]();
}

void zox_exit(int status) {
  for (int i = num_exit_steps - 1; i >= 0; i--) exit_steps[i]();
  fflush(stdout);
  if (zoxpath[0] && chdir(zoxpath) != 0) {
    // Nothing more can be done about it on the way out.
  }
  if (zox_exit_hook) zox_exit_hook(status);
  exit(status);
}
