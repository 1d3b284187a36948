// The engine's start, its frame loop and its shut-down sequence.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "display/palette.h"
#include "display/platform.h"
#include "display/text.h"
#include "display/video.h"
#include "engine/engine.h"
#include "files/lookup.h"
#include "input/input.h"
#include "plugins/plugins.h"
#include "render/collision.h"
#include "render/draw.h"
#include "render/frame.h"
#include "render/mode7.h"
#include "render/map_builtins.h"
#include "render/scroll.h"
#include "services/geometry.h"
#include "services/path.h"
#include "services/random.h"
#include "sound/sound.h"
#include "sound/stubs.h"
#include "vm/builtins.h"
#include "vm/calc.h"
#include "vm/exit.h"
#include "vm/scheduler.h"
#include "vm/strings.h"

void zox_main(int argc, char **argv) {
  fast_mode = getenv("ZOXPLAY_FAST") && strcmp(getenv("ZOXPLAY_FAST"), "0") != 0;
  platform_start();
  remove("DEBUGSRC.TXT");
  if (!getcwd(zoxpath, sizeof zoxpath)) zoxpath[0] = 0;
  load_program(argc, argv);
  input_init();  // keyboard, joystick 0, joy_present
  stop_init();   // signals and window quit requests end even a run that never yields
  interprete();
}

// Fills the built-in table from every subsystem.
static void register_all_builtins() {
  register_stub_builtins();
  register_sound_builtins();
  register_song_builtins();
  register_files_builtins();
  register_palette_builtins();
  register_font_builtins();
  register_text_builtins();
  register_video_builtins();
  register_input_builtins();
  register_geometry_builtins();
  register_path_builtins();
  register_random_builtins();
  register_string_builtins();
  register_calc_builtins();
  register_scroll_builtins();
  register_mode7_builtins();
  register_draw_builtins();
  register_map_builtins();
  register_collision_builtins();
  check_builtins_registered();
}

void inicializacion() {
  vm_init();  // memory pointers, process area, system-block defaults, clock
  alloc_frame_buffers();  // copia, copia2
  init_rnd((int32_t)time(nullptr));  // the random generator, seeded with the time
  text_init();     // system font (before the palette recolours it), empty text table
  files_init();    // graphic table, packfile search
  video_init();    // mode list, the screen and the start-up picture
  render_init();   // frame composition as the frame end; regions = the whole screen
  scroll_init();   // ten inactive scroll windows
  mode7_init();    // ten inactive mode-7 windows, the sine tables; set_mode stops the windows
  draw_init();     // no drawings; the drawing layer
  palette_init();  // default palette, fade-in from black (after the screen and system font)
  mouse_init();    // pointer in the middle of the screen
  path_reset();    // path work arrays allocated again by the first search
  plugins_init();  // the export pool, the start-up plug-ins
  sound_reset();   // no sounds, no songs
  InitSound();     // the mixer, once
  register_all_builtins();
}

void finalizacion() {
  if (unload_plugins_hook) unload_plugins_hook();
  palette_fade_out(4);
  run_shutdown_steps();
}

void end_run() {
  finalizacion();
  zox_exit(EXIT_STATUS_ENGINE);
}

void interprete() {
  inicializacion();
  run_frames();
  end_run();
}
