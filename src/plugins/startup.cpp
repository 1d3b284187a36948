// The plug-in subsystem's start-up: the engine's own entries of the export
// pool, the start-up plug-ins, and the seams through which the interpreter,
// the first frame and the end of the run reach the plug-ins.
#include <cstdio>
#include <cstdlib>

#include "display/ghost.h"
#include "display/palette.h"
#include "display/text.h"
#include "display/video.h"
#include "input/input.h"
#include "plugins/plugins.h"
#include "render/frame.h"
#include "render/sprite.h"
#include "services/random.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/process.h"
#include "vm/scheduler.h"

// Functions go into the pool as untyped pointers, like data.
template <class F>
static void *untyped(F *f) {
  static_assert(sizeof f == sizeof(void *), "function pointers must be pointer-sized");
  return reinterpret_cast<void *>(f);
}

// The engine's entries, in the order plug-ins find them.
static void export_engine() {
  ZOX_export("zox_fopen", untyped(fopen));
  ZOX_export("zox_fclose", untyped(fclose));
  ZOX_export("zox_malloc", untyped(malloc));
  ZOX_export("zox_free", untyped(free));
  ZOX_export("zox_rand", untyped(_random));
  ZOX_export("zox_text_out", untyped(text_out));
  ZOX_export("stack", pila);
  ZOX_export("sp", &sp);
  ZOX_export("wide", &vga_an);
  ZOX_export("height", &vga_al);
  ZOX_export("buffer", &copia);
  ZOX_export("background", &copia2);
  ZOX_export("ss_time", &ss_time);
  ZOX_export("ss_status", &ss_status);
  ZOX_export("ss_exit", &ss_exit);
  ZOX_export("process_size", &iloc_len);
  ZOX_export("id_offset", &id);
  ZOX_export("id_init_offset", &id_init);
  ZOX_export("id_start_offset", &id_start);
  ZOX_export("id_end_offset", &id_end);
  ZOX_export("set_palette", &activar_paleta);
  ZOX_export("ghost", &ghost);
  ZOX_export("region", region);
  ZOX_export("mem", mem);
  ZOX_export("palette", paleta);
  ZOX_export("active_palette", dac);
  ZOX_export("key", kbdFLAGS);
}

void plugins_init() {
  plugins_reset();
  export_engine();
  COM_export = CNT_export;
  if (plugins_enabled()) LookForAutoLoadDlls();
  COM_export = CMP_export;
  load_plugin_hook = load_plugin;
  unload_plugins_hook = unload_plugins;
  resolve_hooks = resolve_plugin_hooks;
}
