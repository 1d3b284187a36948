// The engine's start, its frame loop and its shut-down sequence.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/palette.h"
#include "display/platform.h"
#include "engine/engine.h"
#include "engine/subsystems.h"
#include "vm/exit.h"
#include "vm/scheduler.h"

void zox_main(int argc, char **argv) {
  fast_mode = getenv("ZOXPLAY_FAST") && strcmp(getenv("ZOXPLAY_FAST"), "0") != 0;
  platform_start();
  remove("DEBUGSRC.TXT");
  if (!getcwd(zoxpath, sizeof zoxpath)) zoxpath[0] = 0;
  load_program(argc, argv);
  stop_init();  // signals and window quit requests end even a run that never yields
  interprete();
}

void inicializacion() { subsystems_start(); }

void finalizacion() {
  if (unload_plugins_hook) unload_plugins_hook();
  palette_fade_out(4);
  run_shutdown_steps();
}

void end_run() {
  finalizacion();
  zox_exit(EXIT_STATUS_ENGINE);
}

void interprete() {
  inicializacion();
  run_frames();
  end_run();
}
