/* The worked example of docs/plugins.md, as it stands there: clamp(value,
 * low, high) and a frame counter drawn with zox_text_out. */
#include "zoxplay_plugin.h"

static int32_t *stack, *sp;
static zox_text_out_fn text_out;
static int frames;

/* clamp(value, low, high) */
static void clamp(void) {
  int32_t v = zox_arg(stack, sp, 3, 0), lo = zox_arg(stack, sp, 3, 1), hi = zox_arg(stack, sp, 3, 2);
  zox_return(stack, sp, 3, v < lo ? lo : v > hi ? hi : v);
}

/* After everything is painted: the frame number in the top-left corner. */
static void counter(void) {
  char text[16];
  snprintf(text, sizeof text, "%d", ++frames);
  text_out(text, 2, 2);
}

void zoxmain(zox_import_fn import_fn, zox_export_fn export_fn) {
  stack = (int32_t *)import_fn("stack");
  sp = (int32_t *)import_fn("sp");
  text_out = (zox_text_out_fn)import_fn("zox_text_out");
  export_fn("post_process_buffer", (void *)counter);
}

void zoxlibrary(zox_register_fn register_fn) { register_fn("clamp", clamp, 3); }
