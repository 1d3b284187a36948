/* Example plug-in: functions for programs, in the slots it is given in order.
 *   isqrt(n)        the integer square root of |n|, as the sqrt built-in
 *   strhash(s)      the 32-bit FNV-1a hash of a string's bytes
 *   digits(a, b, c) a * 100 + b * 10 + c: shows the order of the arguments
 *   pick()          no arguments: pushes 7 */
#include <math.h>

#include "zoxplay_plugin.h"

static int32_t *stack, *sp, *mem;

void zoxmain(zox_import_fn import_fn, zox_export_fn export_fn) {
  (void)export_fn;
  stack = (int32_t *)import_fn("stack");
  sp = (int32_t *)import_fn("sp");
  mem = (int32_t *)import_fn("mem");
}

static void isqrt(void) {
  int64_t v = zox_arg(stack, sp, 1, 0);
  zox_return(stack, sp, 1, (int32_t)sqrt((double)(v < 0 ? -v : v)));
}

static void strhash(void) {
  char one[2];
  const unsigned char *s = (const unsigned char *)zox_string(mem, zox_arg(stack, sp, 1, 0), one);
  uint32_t h = 2166136261u;
  for (; *s; s++) h = (h ^ *s) * 16777619u;
  zox_return(stack, sp, 1, (int32_t)h);
}

static void digits(void) {
  int32_t r = zox_arg(stack, sp, 3, 0) * 100 + zox_arg(stack, sp, 3, 1) * 10 + zox_arg(stack, sp, 3, 2);
  zox_return(stack, sp, 3, r);
}

static void pick(void) { zox_return(stack, sp, 0, 7); }

void zoxlibrary(zox_register_fn register_fn) {
  register_fn("isqrt", isqrt, 1);
  register_fn("strhash", strhash, 1);
  register_fn("digits", digits, 3);
  register_fn("pick", pick, 0);
}
