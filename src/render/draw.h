// Primitive drawings: up to 256 lines, rectangles and ellipses, outlined or
// filled, in one colour and one of 16 opacities, kept in `drawing` and
// repainted every frame as one layer (depth draw_z), each clipped to its
// region. The built-ins draw (148), delete_draw (149) and move_draw (150).
#pragma once
#include <cstdint>

#include "render/sprite.h"

constexpr int MAX_DRAWINGS = 256;
// Fields of one drawing entry.
enum DrawingField : int32_t { DR_TYPE, DR_COLOR, DR_OPACITY, DR_REGION, DR_X0, DR_Y0, DR_X1, DR_Y1 };
// Types: 0 free, 1 line, 2 rectangle, 3 filled rectangle, 4 ellipse, 5 filled ellipse.
enum DrawingType : int32_t { DT_FREE, DT_LINE, DT_RECT, DT_BOX, DT_ELLIPSE, DT_DISC };

extern int32_t drawing[MAX_DRAWINGS][8];  // the table; entry i is named 2i + 1
extern int32_t color;                      // colour of the drawing being painted
extern int32_t line_fx;                    // its opacity 0..15 (15 solid)

// The colour a pixel h takes under colour c at opacity level k (0..15),
// built from lookups in the translucency table `ghost`.
uint8_t line_mix(uint8_t h, uint8_t c, int32_t k);

// The primitives, into a target and cut to its clip rectangle, in colour
// `color` at opacity `line_fx`. line runs from the first point to the
// second; every pixel outside the clip rectangle is skipped, so a line of
// any length costs only the pixels it may show.
void line(const Target &t, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Rectangle or ellipse of the given type in the box (corners in any order).
void draw_shape(const Target &t, int32_t type, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Paints every drawing in use, in table order, into the frame.
void pinta_drawings();
// Frees every entry and installs the drawing layer into frame composition.
void draw_init();
void register_draw_builtins();
