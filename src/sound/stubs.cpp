// Animation and CD built-ins that do nothing but answer.
#include "sound/stubs.h"

#include "vm/builtins.h"

static void start_fli() { ret(3, 0); }  // no animation opened
static void push_zero() { ret(0, 0); }  // frame_fli, end_fli, reset_fli, stop_cd, is_playing_cd
static void play_cd() { ret(2, arg(2, 0)); }  // the track, unchanged

void register_stub_builtins() {
  static const BuiltinRow rows[] = {
      {bi_start_fli, start_fli},
      {bi_frame_fli, push_zero},
      {bi_end_fli, push_zero},
      {bi_reset_fli, push_zero},
      {bi_play_cd, play_cd},
      {bi_stop_cd, push_zero},
      {bi_is_playing_cd, push_zero},
  };
  register_builtins(own_sound, rows);
}
