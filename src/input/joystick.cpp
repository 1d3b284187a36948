// Joystick 0, read on demand by the two joystick built-ins.
#include "input/input_parts.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/mem.h"

static bool joy_open;  // joystick 0 is open (it has a hat)

// Opens joystick 0 when there is one. A joystick without hats is closed
// again, which leaves joy_present at 1 but the built-ins answering 0.
void joystick_init() {
  joy_open = false;
  if (platform->joy_count() <= 0) {
    mem[W_JOY_PRESENT] = 0;
    return;
  }
  joy_open = platform->joy_open();
  mem[W_JOY_PRESENT] = 1;
}

void read_joy() {}

void get_joy_button() {
  int32_t button = arg(1, 0);
  int32_t pressed = 0;
  if (joy_open && mem[W_JOY_PRESENT] && button >= 0 && button < platform->joy_buttons())
    pressed = platform->joy_button(button) ? 1 : 0;
  ret(1, pressed);
}

void get_joy_position() {
  uint32_t axis = (uint32_t)arg(1, 0);
  if (axis > 3) {
    ret(1, 0);
    e(134);
    return;
  }
  int32_t value = 0;
  if (joy_open && (int)axis < platform->joy_axes()) value = platform->joy_axis((int)axis);
  ret(1, value / 100);
}
