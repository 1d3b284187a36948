// The screen: the frame buffer and background, the SDL surface they are
// shown on, the dirty-span list and the video modes.
#pragma once
#include <cstdint>

extern int32_t vga_an, vga_al;  // frame size in pixels (320 x 200 until a mode is set)
extern uint8_t *copia;          // the frame being composed, vga_an * vga_al bytes
extern uint8_t *copia2;         // the background, same size

// Uploads the shown palette `dac` (6-bit components, sent times 4).
void set_dac();
