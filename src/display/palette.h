// The program's palette, the faded palette shown, and fades.
#pragma once
#include <cstdint>

extern uint8_t paleta[768];  // the program's palette: 256 x (r, g, b), 6-bit components
extern uint8_t dac[768];     // the palette shown, after fading
