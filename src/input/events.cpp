// The event queue and the input start-up.
#include "input/input_parts.h"
#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/mem.h"
#include "vm/scheduler.h"

void handle_input_event(const InputEvent &ev) {
  switch (ev.type) {
    case InputEvent::QUIT: alt_x = 1; break;
    case InputEvent::KEY_DOWN:
    case InputEvent::KEY_UP: key_event(ev); break;
    case InputEvent::MOUSE_MOTION:
    case InputEvent::MOUSE_DOWN:
    case InputEvent::MOUSE_UP: mouse_event(ev); break;
    case InputEvent::OTHER: break;
  }
  if ((mem[W_SHIFT_STATE] & SHIFT_ALT) && mem[W_KEY_CODE] == SC_X) alt_x = 1;
}

bool quit_event_pending() {
  return quit_requested() || platform->quit_pending(kbdFLAGS[SC_ALT], kbdFLAGS[SC_CONTROL]);
}

void tecla() {
  InputEvent ev;
  while (platform->poll_event(&ev)) handle_input_event(ev);
}

// While the start-up picture is up the frame loop only polls events; a
// short sleep there keeps it from spinning a core for five seconds.
static void poll_events() {
  tecla();
  if (splashtime > 0) clock_sleep(5);
}

void input_init() {
  kbdInit();
  joystick_init();
  poll_events_hook = poll_events;
  read_mouse_hook = readmouse;
  read_joystick_hook = read_joy;
  key_activity_hook = key_activity;
  quit_requested_hook = quit_requested;
  display_keys_hook = display_keys;
}

void register_input_builtins() {
  static const BuiltinRow rows[] = {
      {bi_key, key_builtin},
      {bi_get_joy_button, get_joy_button},
      {bi_get_joy_position, get_joy_position},
  };
  register_builtins(own_input, rows);
}
