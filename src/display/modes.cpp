// The list of offered video modes and the set_mode built-in.
//
// Choice: set_mode accepts any code whose width (code / 1000) is 1..4096 and
// whose height (code % 1000) is at least 1; any other code (0, negative,
// wider than 4096 or with a height of 0) is run-time error 147 "Invalid
// argument." and leaves the screen as it was, with the result 0.
#include <cstdint>

#include "display/video.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/mem.h"

void (*set_video_mode)();
void (*mode_fade_out_hook)();
void (*mode_fade_stop_hook)();
void (*mode_windows_hook)();
void (*mode_region_hook)();
void (*mode_fade_in_hook)();

namespace {

struct Mode {
  int32_t width, height;
};
// Sorted by width * 10000 + height, as the program sees them.
constexpr Mode MODES[] = {{320, 200}, {320, 240}, {320, 400}, {360, 240}, {360, 360}, {376, 282}};
constexpr int NUM_MODES = sizeof MODES / sizeof MODES[0];
constexpr int MAX_LISTED_MODES = 32;  // room in video_modes: 96 words of 3

constexpr bool modes_sorted() {
  for (int i = 1; i < NUM_MODES; i++)
    if (MODES[i - 1].width * 10000 + MODES[i - 1].height >= MODES[i].width * 10000 + MODES[i].height)
      return false;
  return true;
}
static_assert(modes_sorted(), "the mode list is kept in ascending order");

void call(void (*hook)()) {
  if (hook) hook();
}

void set_mode() {
  int32_t code = arg(1, 0);
  ret(1, 0);
  int32_t w = code / 1000, h = code % 1000;
  int32_t listed = mem[W_NUM_VIDEO_MODES];
  if (listed > MAX_LISTED_MODES) listed = MAX_LISTED_MODES;
  for (int32_t i = 0; i < listed; i++) {
    if (video_modes[3 * i + 2] == code) {
      w = video_modes[3 * i];
      h = video_modes[3 * i + 1];
      break;
    }
  }
  if (code <= 0 || w < 1 || w > MAX_SCREEN_WIDTH || h < 1 || h > MAX_SCREEN_HEIGHT) {
    e(147);
    return;
  }
  vga_an = w;
  vga_al = h;
  call(mode_fade_out_hook);
  alloc_frame_buffers();
  if (set_video_mode)
    set_video_mode();
  else
    svmode();
  call(mode_fade_stop_hook);
  set_dac();
  call(mode_windows_hook);
  call(mode_region_hook);
  call(mode_fade_in_hook);
}

}  // namespace

void detectar_vesa() {
  for (int i = 0; i < NUM_MODES; i++) {
    video_modes[3 * i] = MODES[i].width;
    video_modes[3 * i + 1] = MODES[i].height;
    video_modes[3 * i + 2] = MODES[i].width * 1000 + MODES[i].height;
  }
  mem[W_NUM_VIDEO_MODES] = NUM_MODES;
}

void register_video_builtins() {
  static const BuiltinRow rows[] = {{bi_set_mode, set_mode}};
  register_builtins(own_display, rows);
}
