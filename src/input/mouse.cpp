// The mouse: position and buttons of the mouse block.
#include "display/video.h"
#include "input/input_parts.h"
#include "vm/mem.h"

int32_t _mouse_x, _mouse_y;
static int32_t requested_x, requested_y;  // where the program last put the pointer

// Words of the mouse block.
enum { MOUSE_X = 0, MOUSE_Y = 1, MOUSE_LEFT = 9, MOUSE_MIDDLE = 10, MOUSE_RIGHT = 11 };

void mouse_event(const InputEvent &ev) {
  if (ev.type == InputEvent::MOUSE_MOTION) {
    // The window may show the frame enlarged or stretched to 4:3; positions
    // are frame pixels: the frame row shown on the window row.
    mouse[MOUSE_X] = (uint16_t)ev.x / screen_scale;
    mouse[MOUSE_Y] = window_to_frame_row((uint16_t)ev.y);
    return;
  }
  if (ev.button < 1 || ev.button > 3) return;  // the wheel and extra buttons
  static const int word[] = {0, MOUSE_LEFT, MOUSE_MIDDLE, MOUSE_RIGHT};
  mouse[word[ev.button]] = ev.type == InputEvent::MOUSE_DOWN ? 1 : 0;
}

static int32_t clamp(int32_t v, int32_t hi) { return v < 0 ? 0 : v > hi ? hi : v; }

void readmouse() {
  tecla();
  _mouse_x = mouse[MOUSE_X] = clamp(mouse[MOUSE_X], vga_an - 1);
  _mouse_y = mouse[MOUSE_Y] = clamp(mouse[MOUSE_Y], vga_al - 1);
}

void set_mouse(int32_t x, int32_t y) {
  requested_x = x;
  requested_y = y;
}

void mouse_init() {
  _mouse_x = mouse[MOUSE_X];
  _mouse_y = mouse[MOUSE_Y];
  mouse[MOUSE_X] = vga_an / 2;
  mouse[MOUSE_Y] = vga_al / 2;
}
