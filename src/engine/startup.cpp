// The engine's start, its frame loop and its shut-down sequence.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/platform.h"
#include "engine/engine.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/exit.h"
#include "vm/interp.h"
#include "vm/malloc.h"
#include "vm/mem.h"
#include "vm/process.h"
#include "vm/scheduler.h"

void zox_main(int argc, char **argv) {
  fast_mode = getenv("ZOXPLAY_FAST") && strcmp(getenv("ZOXPLAY_FAST"), "0") != 0;
  platform_start();
  remove("DEBUGSRC.TXT");
  if (!getcwd(zoxpath, sizeof zoxpath)) zoxpath[0] = 0;
  load_program(argc, argv);
  interprete();
}

// Fills the built-in table from every subsystem.
static void register_all_builtins() {
  register_vm_builtins();
  register_malloc_builtins();
}

void inicializacion() {
  mem_point_system_block();
  iloc = mem[HDR_ILOC];
  iloc_pub_len = inicio_privadas = mem[HDR_ILOC_PUB_LEN];
  iloc_len = mem[HDR_PRIV_LEN] + mem[HDR_ILOC_PUB_LEN];
  iloc_len += iloc_len & 1;
  imem = mem[HDR_IMEM] | 1;
  clear_zoxmalloc();
  init_process_area();
  mouse[2] = -512;
  mouse[6] = 100;
  mouse[13] = 2;
  for (int i = 0; i < 10; i++) {
    int32_t *s = scroll + 10 * i;
    s[0] = 512;
    s[2] = 200;
    s[4] = s[5] = -1;
    int32_t *m = m7 + 7 * i;
    m[0] = 256;
    m[2] = 32;
    m[3] = 64;
    m[5] = 256;
    m8[4 * i] = 256;
  }
  memset(dirinfo, 0, 1026 * 4);
  memset(video_modes, 0, 96 * 4);
  reset_clock();
  nomitidos = 0;
  ss_time = 3000;
  ss_time_counter = 0;
  ss_status = 1;
  register_all_builtins();
}

void finalizacion() {
  if (unload_plugins_hook) unload_plugins_hook();
  run_shutdown_steps();
}

void interprete() {
  inicializacion();
  run_frames();
  finalizacion();
  zox_exit(EXIT_STATUS_ENGINE);
}
