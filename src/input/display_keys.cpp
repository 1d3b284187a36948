// The keys the display answers before each dump: Control+Alt+0 and 9 start
// and stop recording frames (each dump then records its frame first),
// Control+Alt+P takes a screenshot, Alt+Enter switches full screen. The last two wait until their key is released, so
// one press acts once.
#include "input/input_parts.h"
#include "vm/mem.h"
#include "vm/scheduler.h"

// Drains input events until the key is released (or the run is asked to end).
static void wait_release(int code) {
  for (;;) {
    tecla();
    if (!kbdFLAGS[code] || alt_x) return;
    clock_sleep(5);
  }
}

static bool control_alt() {
  return (mem[W_SHIFT_STATE] & (SHIFT_CONTROL | SHIFT_ALT)) == (SHIFT_CONTROL | SHIFT_ALT);
}

void display_keys(const uint8_t *frame) {
  if (control_alt()) {
    if (kbdFLAGS[SC_0]) recording = 1;
    if (kbdFLAGS[SC_9]) recording = 0;
  }
  if (recording == 1) record_frame();
  if (control_alt() && kbdFLAGS[SC_P]) {
    screenshot(frame);
    wait_release(SC_P);
  }
  if ((mem[W_SHIFT_STATE] & SHIFT_ALT) && kbdFLAGS[SC_ENTER]) {
    toggle_fs();
    wait_release(SC_ENTER);
  }
}
