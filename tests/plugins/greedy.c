/* Test plug-in that registers 1030 functions, f0 .. f1029, six more than
 * the engine has slots; each pushes 0 (even numbers) or 1 (odd ones). */
#include "zoxplay_plugin.h"

static int32_t *stack, *sp;

#define PUSHER(n) static void f##n(void) { zox_return(stack, sp, 0, n); }
PUSHER(0)
PUSHER(1)

void zoxmain(zox_import_fn import_fn, zox_export_fn export_fn) {
  (void)export_fn;
  stack = (int32_t *)import_fn("stack");
  sp = (int32_t *)import_fn("sp");
}

void zoxlibrary(zox_register_fn register_fn) {
  char name[16];
  for (int i = 0; i < 1030; i++) {
    snprintf(name, sizeof name, "f%d", i);
    register_fn(name, i % 2 ? f1 : f0, 0);
  }
}
