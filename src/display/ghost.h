// The translucency table: for every pair of colours, the palette colour
// nearest to their 50 % mix. Sprites drawn translucent write
// ghost[source * 256 + background]; row 0 is the identity, so a transparent
// source pixel leaves the background as it is.
#pragma once
#include <cstdint>

extern uint8_t *ghost;  // 65536 bytes, 512 bytes into its storage; exported as "ghost"

// Rebuilds the colour-cube partition of paleta (8 x 8 x 8 cubes of 8
// levels per component) and, for every cube, the colours a search from a
// target inside it examines, in order.
void init_ghost();
// Fills ghost from the partition: each unordered pair of different colours
// is searched in its mix's cube, then the face neighbours when that cube
// holds fewer than two colours, then three edge neighbours when fewer than
// three were seen, then the even colours when none was; the first colour at
// the smallest distance wins. The diagonal and row 0 are the identity.
void crear_ghost();
// Both, as every palette change does.
void rebuild_ghost();
