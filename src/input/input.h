// Keyboard, mouse and joystick: SDL events turned into the key state array,
// the per-frame key words, the modifier bits, the mouse block and the quit
// request; joystick buttons and axes read on demand.
#pragma once
#include <cstdint>

#include "display/platform.h"
#include "display/video.h"

// Key state by PC scan code (set-1 numbering): 1 while the key is held.
// Unmapped keys land on entry 0, which the key built-in never reports.
// Published to plug-ins under the name "key".
extern uint8_t kbdFLAGS[128];
// SDL 1.2 key symbol -> scan code (0 = not mapped); constant once filled.
extern uint8_t sdl2key[2048];
// The pointer position as the input layer last wrote it into the mouse block.
extern int32_t _mouse_x, _mouse_y;

// Scan codes used by the engine itself.
enum ScanCode : uint8_t {
  SC_ESCAPE = 1,
  SC_9 = 10,
  SC_0 = 11,
  SC_P = 25,
  SC_ENTER = 28,
  SC_CONTROL = 29,
  SC_X = 45,
  SC_ALT = 56,
};

// Bits of the shift_state word (the PC BIOS keyboard flag byte).
enum ShiftBit : int32_t {
  SHIFT_RIGHT = 0x01,
  SHIFT_LEFT = 0x02,
  SHIFT_CONTROL = 0x04,
  SHIFT_ALT = 0x08,
  SHIFT_NUM_LOCK = 0x20,
  SHIFT_CAPS_LOCK = 0x40,
  SHIFT_INSERT = 0x80,
};

// Start-up (after SDL is initialised and the program is in mem): key table,
// Unicode translation, key repeat, joystick 0 and joy_present, and the frame
// loop hooks (event polling, mouse, joystick, key activity, quit test).
// Registers the keyboard reset as a shut-down step.
void input_init();
void kbdInit();
void sdlkeyinit();
void kbdReset();
void joystick_init();
// Mouse defaults of start-up: _mouse_x/_mouse_y from the block as the
// image left it, then the pointer in the middle of the screen.
void mouse_init();

// Drains the platform's event queue into the input state.
void tecla();
// Applies one event (tecla calls it for every pending event).
void handle_input_event(const InputEvent &ev);
// tecla, then keeps the mouse block inside the screen.
void readmouse();
// The program moved the pointer itself; the system pointer stays where it is.
void set_mouse(int32_t x, int32_t y);
// Joystick words: nothing is read into them (the program owns the block).
void read_joy();
// Number of keys held (for the screen saver's idle test).
int32_t key_activity();
// Escape with Control held, or the quit request.
bool quit_requested();

// key (1), get_joy_button (70), get_joy_position (71).
void register_input_builtins();

// Whether the window has been asked to close, or Alt+X or Control+Escape
// typed, among the events not yet read. Called while a process runs: the
// events stay queued for the next frame (mouse motions are merged into the
// latest one so that a long run cannot fill the queue with them).
bool quit_event_pending();
