/* Test plug-in without a main entry point. */
#include "zoxplay_plugin.h"

void zoxlibrary(zox_register_fn register_fn) { (void)register_fn; }
