// Animation and CD built-ins that do nothing but answer.
#include "sound/stubs.h"

#include "vm/builtins.h"

static void start_fli() { ret(3, 0); }  // no animation opened
static void push_zero() { ret(0, 0); }  // frame_fli, end_fli, reset_fli, stop_cd, is_playing_cd
static void play_cd() { ret(2, arg(2, 0)); }  // the track, unchanged

void register_stub_builtins() {
  register_builtin(43, start_fli);
  register_builtin(44, push_zero);
  register_builtin(45, push_zero);
  register_builtin(46, push_zero);
  register_builtin(51, play_cd);
  register_builtin(52, push_zero);
  register_builtin(53, push_zero);
}
