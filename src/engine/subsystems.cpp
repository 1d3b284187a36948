#include "engine/subsystems.h"

#include <cstring>
#include <ctime>

#include "display/palette.h"
#include "display/text.h"
#include "display/video.h"
#include "files/lookup.h"
#include "files/packfile.h"
#include "input/input.h"
#include "plugins/plugins.h"
#include "render/collision.h"
#include "render/draw.h"
#include "render/frame.h"
#include "render/map_builtins.h"
#include "render/mode7.h"
#include "render/scroll.h"
#include "services/geometry.h"
#include "services/path.h"
#include "services/random.h"
#include "sound/sound.h"
#include "sound/stubs.h"
#include "vm/builtins.h"
#include "vm/calc.h"
#include "vm/exit.h"
#include "vm/malloc.h"
#include "vm/strings.h"

// Subsystems with more than one registration array.
static void register_vm_rows() {
  register_vm_builtins();
  register_malloc_builtins();
}
static void register_render_rows() {
  register_map_builtins();
  register_collision_builtins();
}
static void register_text_rows() {
  register_font_builtins();
  register_text_builtins();
}
static void register_sound_rows() {
  register_stub_builtins();
  register_sound_builtins();
  register_song_builtins();
}

static void seed_random_with_time() { init_rnd((int32_t)time(nullptr)); }

const Subsystem subsystems[] = {
    // keyboard, joystick 0 and the frame loop's input hooks
    {"input", input_init, nullptr, register_input_builtins, kbdReset},
    // memory pointers, process area, system-block defaults, clock
    {"vm", vm_init, nullptr, register_vm_rows, nullptr},
    {"geometry", nullptr, nullptr, register_geometry_builtins, nullptr},
    {"strings", nullptr, nullptr, register_string_builtins, nullptr},
    {"calc", nullptr, nullptr, register_calc_builtins, nullptr},
    // copia, copia2
    {"frame buffers", nullptr, alloc_frame_buffers, nullptr, nullptr},
    {"random", seed_random_with_time, nullptr, register_random_builtins, nullptr},
    // system font (before the palette recolours it), empty text table
    {"texts", nullptr, text_init, register_text_rows, nullptr},
    // graphic table and open files; the packfile searched at start
    {"files", busca_packfile, files_reset, register_files_builtins, nullptr},
    // mode list, the screen and the start-up picture; full screen left at the end
    {"video", video_init, nullptr, register_video_builtins, rvmode},
    // frame composition as the frame end; regions = the whole screen
    {"render", nullptr, render_init, register_render_rows, nullptr},
    {"scroll", nullptr, scroll_init, register_scroll_builtins, nullptr},
    // the sine tables; set_mode stops the windows
    {"mode7", nullptr, mode7_init, register_mode7_builtins, nullptr},
    {"draw", nullptr, draw_init, register_draw_builtins, nullptr},
    // default palette, fade-in from black (after the screen and system font)
    {"palette", nullptr, palette_init, register_palette_builtins, nullptr},
    // pointer in the middle of the screen
    {"mouse", mouse_init, nullptr, nullptr, nullptr},
    // work arrays allocated again by the first search
    {"path", nullptr, path_reset, register_path_builtins, nullptr},
    // the export pool, the start-up plug-ins
    {"plugins", plugins_init, nullptr, nullptr, nullptr},
    // no sounds, no songs; the mixer opened once
    {"sound", InitSound, sound_reset, register_sound_rows, nullptr},
};
const int num_subsystems = sizeof subsystems / sizeof subsystems[0];

static void reset_row(const Subsystem &s) {
  if (s.reset) s.reset();
  if (s.register_builtins) s.register_builtins();
}

void subsystems_start() {
  for (const Subsystem &s : subsystems) {
    if (s.reset) s.reset();
    if (s.init) s.init();
    if (s.register_builtins) s.register_builtins();
    if (s.shutdown) register_shutdown_step(s.shutdown);
  }
  check_builtins_registered();
}

bool reset_subsystem(const char *name) {
  for (const Subsystem &s : subsystems)
    if (strcmp(s.name, name) == 0) {
      reset_row(s);
      return true;
    }
  return false;
}

void reset_all_subsystems() {
  for (const Subsystem &s : subsystems) reset_row(s);
}
