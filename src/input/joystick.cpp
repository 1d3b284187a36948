// Joystick 0, read on demand by the two joystick built-ins.
#include <SDL.h>

#include "input/input_parts.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/mem.h"

static SDL_Joystick *zoxjoy;

// Opens joystick 0 when there is one. A joystick without hats is closed
// again, which leaves joy_present at 1 but the built-ins answering 0.
void joystick_init() {
  if (SDL_NumJoysticks() <= 0) {
    mem[W_JOY_PRESENT] = 0;
    return;
  }
  zoxjoy = SDL_JoystickOpen(0);
  mem[W_JOY_PRESENT] = 1;
  if (zoxjoy && SDL_JoystickNumHats(zoxjoy) == 0) {
    SDL_JoystickClose(zoxjoy);
    zoxjoy = nullptr;
  }
}

void read_joy() {}

void get_joy_button() {
  int32_t button = arg(1, 0);
  int32_t pressed = 0;
  if (zoxjoy && mem[W_JOY_PRESENT] && button >= 0 && button < SDL_JoystickNumButtons(zoxjoy)) {
    SDL_JoystickUpdate();
    pressed = SDL_JoystickGetButton(zoxjoy, button) ? 1 : 0;
  }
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
  if (zoxjoy && (int)axis < SDL_JoystickNumAxes(zoxjoy)) {
    SDL_JoystickUpdate();
    value = SDL_JoystickGetAxis(zoxjoy, (int)axis);
  }
  ret(1, value / 100);
}
