/* Test plug-in whose entry points carry the second of their names:
 * _zoxmain, _zoxlibrary, _zoxend. Its one function, twice(n), gives 2n; its
 * exit entry removes the "underscore" entry it exported and prints
 * "underscore end". */
#include "zoxplay_plugin.h"

static int32_t *stack, *sp;
static int here;

static void twice(void) { zox_return(stack, sp, 1, 2 * zox_arg(stack, sp, 1, 0)); }

ZOX_PLUGIN_API void _zoxmain(zox_import_fn import_fn, zox_export_fn export_fn) {
  stack = (int32_t *)import_fn("stack");
  sp = (int32_t *)import_fn("sp");
  export_fn("underscore", &here);
}

ZOX_PLUGIN_API void _zoxlibrary(zox_register_fn register_fn) { register_fn("twice", twice, 1); }

ZOX_PLUGIN_API void _zoxend(zox_import_fn import_fn, zox_remove_fn remove_fn) {
  printf("underscore end %s\n", import_fn("underscore") == &here ? "found" : "lost");
  remove_fn("underscore");
}
