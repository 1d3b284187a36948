// The program's palette, the faded palette shown, fades, palettes taken
// from files, nearest-colour search and remapping of graphics drawn for
// another palette.
#pragma once
#include <cstddef>
#include <cstdint>

extern uint8_t paleta[768];  // the program's palette: 256 x (r, g, b), 6-bit components
extern uint8_t dac[768];     // the palette shown, after fading
extern const uint8_t system_dac[768];  // the built-in default palette

extern int32_t dacout_r, dacout_g, dacout_b;              // fade targets (0 normal, 64 black, -64 white)
extern int32_t now_dacout_r, now_dacout_g, now_dacout_b;  // current offsets
extern int32_t dacout_speed;    // offset change per step (absolute value, cut to 16 bits)
extern uint32_t palcrc;         // fold of paleta
extern int32_t paleta_cargada;  // 1 once a palette was taken from a file
extern int32_t adaptar_paleta;  // 1 while the palette is forced: graphics are remapped to it
extern int32_t activar_paleta;  // pending palette refreshes, one per frame
extern uint8_t last_c1;         // the system font's ink colour; never a nearest-colour result
extern uint8_t find_col;        // result of the last find_color
extern int32_t hacer_fade;      // a fade-in is due at the end of nueva_paleta
extern int32_t dr, dg, db;      // fade targets saved when a file's palette was taken

// Glyph pixels of the system font (font 0, 12288 bytes), set by the font
// subsystem once it has built the font; recoloured white with a black
// shadow at every palette change. Null: nothing to recolour.
extern uint8_t *system_font_pixels;
constexpr int SYSTEM_FONT_PIXELS = 12288;

// Plug-in hooks: process_palette runs at the start of nueva_paleta and may
// change paleta; process_active_palette runs after every computation of dac.
extern void (*process_palette)();
extern void (*process_active_palette)();

// Fold of a 768-byte palette (its CRC-32): equal palettes fold alike, and
// palettes that differ anywhere fold apart (but for 1 in 2^32 by chance).
uint32_t palette_fold(const uint8_t *pal);
// Makes a new content of paleta effective: hook, fold, dac, translucency
// table, system font colours, one fade step, the fade-in when one is due.
void nueva_paleta();
// One fade step: moves the offsets towards the targets and recomputes dac.
void set_paleta();
// Nearest colour 1..255 (never last_c1) to (r, g, b); also left in find_col.
uint8_t find_color(int32_t r, int32_t g, int32_t b);
// The remapping table from a palette to paleta: 0 stays 0, every other
// colour goes to its nearest colour.
void build_adapt_table(const uint8_t *pal, uint8_t table[256]);
// Remaps pixels drawn for `pal` to paleta while the palette is forced;
// with a table given it is used as is.
void adaptar(uint8_t *pixels, size_t length, const uint8_t *pal, const uint8_t *table);
// Takes a palette brought by a file (the 6-bit palette of an FPG, MAP,
// PCX, PAL or FNT file): when it differs from paleta it replaces it, with
// a fade-out and fade-in around the change. Sets paleta_cargada.
void take_file_palette(const uint8_t *pal);

// fade(), fade_on() and fade_off() as the built-ins do them.
void start_fade(int32_t r, int32_t g, int32_t b, int32_t speed);
void fade_on();
void fade_off();

// Start-up: black dac uploaded, targets 0 with current offsets 64 (a fade-in
// from black), then the default palette installed. Also sets the palette
// steps of a screen mode change (mode_fade_out_hook, mode_fade_stop_hook,
// mode_fade_in_hook).
void palette_init();
// The palette step of every frame's end: one fade step and upload while a
// fade is under way, else one pending refresh; keeps the fading word.
void palette_frame_step();
// A synchronous fade to black: steps and uploads until the offsets reach
// 64 (speed 4 at shut-down, 8 when the screen mode changes).
void palette_fade_out(int32_t speed);
// Fade speed 0 and the palette sent again (after a screen mode change).
void palette_fade_stop();

void register_palette_builtins();
