// Texts and fonts: the font table (font 0 is the built-in 6 x 8 system
// font, 1..31 are FNT files), the 255 on-screen text entries redrawn every
// frame at the depth of the text layer, the glyph drawing shared by the
// text layer, write_in_map and text_out, and the lazy remapping of a font's
// pixels to the current palette.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "display/target.h"

constexpr int MAX_FONTS = 32;   // font numbers 0..31
constexpr int MAX_TEXTS = 256;  // text entries 1..255 (entry 0 is never used)
constexpr int FONT_NAME_BYTES = 80;
constexpr int SYSTEM_FONT_BYTES = 17740;  // image of font 0: header, table, 256 glyphs of 6 x 8

// What the engine keeps about each font number.
struct FontInfo {
  int32_t char_width;    // mean width of the present characters
  int32_t space_width;   // char_width / 2: the advance of absent characters
  int32_t spacing;       // always 0
  int32_t char_height;   // greatest height + y_offset: the height of a text line
  uint32_t file_crc;     // fold of the font file's palette
  uint32_t adapted_crc;  // fold of the palette the glyph pixels are drawn for now
  int32_t file_length;   // bytes of the font file
  char file_name[FONT_NAME_BYTES];  // the name it was loaded by; empty when 80 characters or longer
};

// One text entry.
struct Text {
  int32_t kind;     // 0 a string, 1 an integer variable
  uint8_t *font;    // the font image; null = free entry
  int32_t x, y;     // position in screen pixels
  int32_t content;  // word offset of the string (kind 0) or of the variable (kind 1)
  int32_t align;    // alignment code 0..8
  int32_t drawn_x, drawn_y, drawn_width, drawn_height;  // box of the last drawing; width 0 = not drawn
  uint32_t font_serial;  // which loading of that image (an image freed and reused is another font)
};

extern uint8_t *fonts[MAX_FONTS];    // font images by number; null = free number
extern FontInfo f_i[MAX_FONTS];      // their information
extern uint32_t font_serial[MAX_FONTS];  // a number given to every loading, never reused
extern Text texto[MAX_TEXTS];        // the program's texts, entries 1..255
extern const std::array<uint8_t, 1536> _06x08;  // the system font's bit map: 256 x 8 rows of 6 bits, MSB first

// Plug-in hook: called with the font image after its magic was recognised,
// and again after checkpal_font read the file back.
extern void (*process_fnt)(char *buffer, int length);

// Alignment: the box left and top of a w x h text whose point (x, y) has
// alignment code `align` (0..8), halves by arithmetic shift.
void align_box(int64_t x, int64_t y, int32_t align, int64_t w, int64_t h, int64_t *left, int64_t *top);

// The frame buffer copia, clipped to the screen (nothing while there is
// no frame).
Target screen_target();

// Draws one glyph of w x h pixels with its top left corner at (x, y),
// skipping colour 0, clipped to the target's clip cut to the target.
void texc(const Target &t, const uint8_t *glyph, int64_t x, int64_t y, int32_t w, int32_t h);
// Sum of the advances of s[0..len) with font n (width, or space_width for
// absent characters).
int64_t text_width(int n, const uint8_t *s, size_t len);
// Draws s[0..len) with font n from pen x at line top `top`. Returns the
// index of the character at which drawing stopped: the first whose pen x is
// at or beyond the target's width (len when every character was reached).
size_t draw_text(const Target &t, int n, const uint8_t *s, size_t len, int64_t x, int64_t top);

// Start-up: builds the system font (fatal error 1 without memory) and
// empties the text table. Also frees every loaded font (tests).
void text_init();
void system_font();
// Frees every loaded font and builds the system font.
void fonts_init();
// Brings font n's (1..31) pixels up to the current palette.
void checkpal_font(int n);
// Draws the text entries first..255 into copia.
void pinta_textos(int first);
// The text layer as frame composition sees it: whether some entry is in
// use, and the boxes of the texts drawn, registered for the next restore.
bool texts_in_use();
void record_text_boxes();
// Draws a string with the system font at (x, y) into copia; returns the
// character at which it stopped (0 when it reached the end). Offered to
// plug-ins as "zox_text_out".
int text_out(const char *text, int x, int y);

// FNT bytes already in memory: as load_fnt after reading the file (the name
// is kept for reading the file back). The font number, or 0 after an error.
int32_t load_fnt_bytes(const uint8_t *data, size_t len, const char *name);

// load_fnt and unload_fnt; write, write_int, delete_text, move_text, write_in_map.
void register_font_builtins();
void register_text_builtins();
