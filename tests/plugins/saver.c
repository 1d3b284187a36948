/* Example plug-in: a screen saver. It asks for the saver at once (a
 * negative idle time), paints three frames of colour 9 over the screen,
 * then ends the saver itself and moves the idle time far away. Its exit
 * entry prints what it saw: "saver: init I frames F end E". */
#include "zoxplay_plugin.h"

static int32_t *ss_time, *ss_exit, *wide, *height;
static uint8_t **buffer;
static int inits, frames, ends;

static void ss_init(void) { inits++; }

static void ss_frame(void) {
  for (int32_t i = 0; i < *wide * *height; i++) (*buffer)[i] = 9;
  if (++frames == 3) {
    *ss_exit = 1;
    *ss_time = 1000000;
  }
}

static void ss_end(void) { ends++; }

void zoxmain(zox_import_fn import_fn, zox_export_fn export_fn) {
  ss_time = (int32_t *)import_fn("ss_time");
  ss_exit = (int32_t *)import_fn("ss_exit");
  wide = (int32_t *)import_fn("wide");
  height = (int32_t *)import_fn("height");
  buffer = (uint8_t **)import_fn("buffer");
  *ss_time = -1000;
  export_fn("ss_init", (void *)ss_init);
  export_fn("ss_frame", (void *)ss_frame);
  export_fn("ss_end", (void *)ss_end);
}

void zoxlibrary(zox_register_fn register_fn) { (void)register_fn; }

void zoxend(zox_import_fn import_fn, zox_remove_fn remove_fn) {
  (void)import_fn;
  (void)remove_fn;
  printf("saver: init %d frames %d end %d\n", inits, frames, ends);
}
