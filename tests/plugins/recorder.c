/* Test plug-in: records every hook call as one letter and prints the record
 * when it is unloaded, with its own file name, then "unloaded NAME":
 *   v set_video_mode   c process_palette   a process_active_palette
 *   F process_fpg      M process_map       T process_fnt
 *   B background_to_buffer   R pre_process_buffer   s post_process_scroll
 *   7 post_process_m7        S put_sprite           P post_process_buffer
 *   V buffer_to_video        p post_process
 * The instead-of hooks (set_video_mode, background_to_buffer, put_sprite,
 * buffer_to_video) only record. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

#include "zoxplay_plugin.h"

static char record[4096];
static size_t used;

static void note(char c) {
  if (used + 1 < sizeof record) record[used++] = c;
}

static void set_video_mode(void) { note('v'); }
static void process_palette(void) { note('c'); }
static void process_active_palette(void) { note('a'); }
static void process_fpg(char *b, int n) { (void)b, (void)n, note('F'); }
static void process_map(char *b, int n) { (void)b, (void)n, note('M'); }
static void process_fnt(char *b, int n) { (void)b, (void)n, note('T'); }
static void background_to_buffer(void) { note('B'); }
static void pre_process_buffer(void) { note('R'); }
static void post_process_scroll(void) { note('s'); }
static void post_process_m7(void) { note('7'); }
static void put_sprite(uint8_t *p, int32_t x, int32_t y, int32_t w, int32_t h, int32_t cx, int32_t cy,
                       int32_t angle, int32_t size, int32_t flags) {
  (void)p, (void)x, (void)y, (void)w, (void)h, (void)cx, (void)cy, (void)angle, (void)size, (void)flags;
  note('S');
}
static void post_process_buffer(void) { note('P'); }
static void buffer_to_video(void) { note('V'); }
static void post_process(void) { note('p'); }

void zoxmain(zox_import_fn import_fn, zox_export_fn export_fn) {
  (void)import_fn;
  export_fn("set_video_mode", (void *)set_video_mode);
  export_fn("process_palette", (void *)process_palette);
  export_fn("process_active_palette", (void *)process_active_palette);
  export_fn("process_fpg", (void *)process_fpg);
  export_fn("process_map", (void *)process_map);
  export_fn("process_fnt", (void *)process_fnt);
  export_fn("background_to_buffer", (void *)background_to_buffer);
  export_fn("pre_process_buffer", (void *)pre_process_buffer);
  export_fn("post_process_scroll", (void *)post_process_scroll);
  export_fn("post_process_m7", (void *)post_process_m7);
  export_fn("put_sprite", (void *)put_sprite);
  export_fn("post_process_buffer", (void *)post_process_buffer);
  export_fn("buffer_to_video", (void *)buffer_to_video);
  export_fn("post_process", (void *)post_process);
}

void zoxlibrary(zox_register_fn register_fn) { (void)register_fn; }

void zoxend(zox_import_fn import_fn, zox_remove_fn remove_fn) {
  (void)import_fn, (void)remove_fn;
  Dl_info info;
  const char *name = "?";
  if (dladdr((void *)note, &info) && info.dli_fname) {
    const char *slash = strrchr(info.dli_fname, '/');
    name = slash ? slash + 1 : info.dli_fname;
  }
  record[used] = 0;
  printf("hooks %s: %s\nunloaded %s\n", name, record, name);
}
