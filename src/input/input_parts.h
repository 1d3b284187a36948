// What the input files share among themselves.
#pragma once
#include "input/input.h"

// Key-down and key-up events: key state, modifier bits, key words.
void key_event(const InputEvent &ev);
// Motion and button events: the mouse block.
void mouse_event(const InputEvent &ev);
// The display keys before each dump (display_keys_hook).
void display_keys(const uint8_t *frame);
// Built-in handlers.
void key_builtin();
void get_joy_button();
void get_joy_position();
