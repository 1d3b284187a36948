// The SDL event queue and the input start-up.
#include <SDL.h>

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

static InputEvent translate(const SDL_Event &s) {
  InputEvent ev;
  switch (s.type) {
    case SDL_QUIT: ev.type = InputEvent::QUIT; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      ev.type = s.type == SDL_KEYDOWN ? InputEvent::KEY_DOWN : InputEvent::KEY_UP;
      ev.sym = s.key.keysym.sym;
      ev.scancode = s.key.keysym.scancode;
      ev.mod = s.key.keysym.mod;
      ev.unicode = s.key.keysym.unicode;
      break;
    case SDL_MOUSEMOTION:
      ev.type = InputEvent::MOUSE_MOTION;
      ev.x = s.motion.x;
      ev.y = s.motion.y;
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      ev.type = s.type == SDL_MOUSEBUTTONDOWN ? InputEvent::MOUSE_DOWN : InputEvent::MOUSE_UP;
      ev.button = s.button.button;
      break;
    default: break;
  }
  return ev;
}

bool quit_event_pending() {
  if (quit_requested()) return true;
  SDL_PumpEvents();
  SDL_Event queued[128];
  int n = SDL_PeepEvents(queued, 128, SDL_GETEVENT, SDL_MOUSEMOTIONMASK);
  if (n > 0) SDL_PushEvent(&queued[n - 1]);
  n = SDL_PeepEvents(queued, 128, SDL_PEEKEVENT, SDL_ALLEVENTS);
  for (int i = 0; i < n; i++) {
    const SDL_Event &s = queued[i];
    if (s.type == SDL_QUIT) return true;
    if (s.type != SDL_KEYDOWN) continue;
    bool alt = (s.key.keysym.mod & KMOD_ALT) || kbdFLAGS[SC_ALT];
    bool control = (s.key.keysym.mod & KMOD_CTRL) || kbdFLAGS[SC_CONTROL];
    if ((alt && s.key.keysym.sym == SDLK_x) || (control && s.key.keysym.sym == SDLK_ESCAPE)) return true;
  }
  return false;
}

void tecla() {
  SDL_Event s;
  while (SDL_PollEvent(&s)) handle_input_event(translate(s));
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
  register_shutdown_step(kbdReset);
  poll_events_hook = poll_events;
  read_mouse_hook = readmouse;
  read_joystick_hook = read_joy;
  key_activity_hook = key_activity;
  quit_requested_hook = quit_requested;
}

void register_input_builtins() {
  register_builtin(1, key_builtin);
  register_builtin(70, get_joy_button);
  register_builtin(71, get_joy_position);
}
