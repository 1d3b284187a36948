// The dirty-span list: per screen row at most two spans that the next frame
// restores from the background. Frame composition registers the boxes it
// painted; the restore copies exactly those spans back.
#pragma once
#include <cstdint>

constexpr int SCAN_ROWS = 2048;  // rows the list can hold (screens are at most 999 rows high)

// Per row r: scan[4r], scan[4r+1] = span A (x, width); scan[4r+2],
// scan[4r+3] = span B. Width 0 = no span. A lies left of B.
extern int16_t scan[SCAN_ROWS * 4];

// Empties the list.
void init_volcado();
// Registers the rectangle (x, y, width, height), clipped to the screen, in
// the spans of every row it covers. Exactly the whole screen records nothing.
void volcado_parcial(int32_t x, int32_t y, int32_t an, int32_t al);
// Copies every span of `background` into `frame` (both vga_an x vga_al).
void restore(uint8_t *frame, const uint8_t *background);
