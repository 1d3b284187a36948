/* Example start-up plug-in: exporting a non-null "Autoload" keeps it loaded
 * after start-up, and with it every plug-in loaded after it. Start-up
 * plug-ins cannot add functions: its registration below is ignored. */
#include "zoxplay_plugin.h"

static int stay = 1;

static void never_registered(void) {}

void zoxmain(zox_import_fn import_fn, zox_export_fn export_fn) {
  (void)import_fn;
  export_fn("Autoload", &stay);
}

void zoxlibrary(zox_register_fn register_fn) { register_fn("never_registered", never_registered, 0); }
