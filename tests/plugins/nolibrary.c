/* Test plug-in without a library entry point: its main entry runs and
 * exports a hook and a datum before the load fails. */
#include "zoxplay_plugin.h"

static int32_t datum = 5;
static void pre_process_buffer(void) {}

void zoxmain(zox_import_fn import_fn, zox_export_fn export_fn) {
  (void)import_fn;
  export_fn("pre_process_buffer", (void *)pre_process_buffer);
  export_fn("nolibrary_datum", &datum);
}
