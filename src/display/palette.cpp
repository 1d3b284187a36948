// The palette: default palette, fades, palettes taken from files, colour
// search and remapping, and the palette built-ins.
#include "display/palette.h"

#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include "display/ghost.h"
#include "display/video.h"
#include "files/formats.h"
#include "files/graphics.h"
#include "files/lookup.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/malloc.h"
#include "vm/mem.h"

// The palette as set by programs and files, three bytes per colour; set_color and roll_palette
// change it in place, and nueva_paleta must run after a whole new palette so palcrc, ghost and the
// system font follow it.
uint8_t paleta[768];
// Filled by set_paleta: each byte of paleta lowered by the current offset of its component and
// clamped to 0..63.
uint8_t dac[768];

// Fade targets as offsets subtracted from every level: 0 shows paleta as is, 64 turns every level
// 0..63 into 0, and negative values brighten.
int32_t dacout_r, dacout_g, dacout_b;
// Offsets in force, moved toward the targets by one step on each set_paleta call.
int32_t now_dacout_r, now_dacout_g, now_dacout_b;
// The magnitude's low 16 bits are the step; 0 freezes the offsets.
int32_t dacout_speed;
// palette_fold of paleta at the last nueva_paleta; set_color and roll_palette do not update it.
uint32_t palcrc;
// Set once a palette has been taken; graphic_file_palette only takes a file's palette while it is
// 0.
int32_t paleta_cargada;
// Set by force_pal: while it is 1, pixels of loaded files are remapped to paleta and load_pal
// fails with 183.
int32_t adaptar_paleta;
// Frames left on which palette_frame_step reapplies paleta when no fade is running.
int32_t activar_paleta;
// Value of the system font's ink pixels: 1 as system_font writes them, then the white picked by
// each nueva_paleta; find_color never returns it.
uint8_t last_c1 = 1;
uint8_t find_col;
int32_t hacer_fade;
// Fade targets saved by take_file_palette when it switches palettes.
int32_t dr, dg, db;
// Null until system_font sets it; recolour_system_font does nothing while null.
uint8_t *system_font_pixels = nullptr;
// Runs before palcrc is computed, so any change it makes to paleta is folded in.
void (*process_palette)() = nullptr;
// Runs after dac is filled, on every set_paleta call.
void (*process_active_palette)() = nullptr;

// Sixteen ramps of sixteen colours.
const uint8_t system_dac[768] = {
    // colours 0..15
    0x00, 0x00, 0x00,  0x04, 0x04, 0x04,  0x08, 0x08, 0x08,  0x0C, 0x0C, 0x0C,
    0x10, 0x10, 0x10,  0x15, 0x15, 0x15,  0x19, 0x19, 0x19,  0x1D, 0x1D, 0x1D,
    0x21, 0x21, 0x21,  0x25, 0x25, 0x25,  0x2A, 0x2A, 0x2A,  0x2E, 0x2E, 0x2E,
    0x32, 0x32, 0x32,  0x36, 0x36, 0x36,  0x3A, 0x3A, 0x3A,  0x3F, 0x3F, 0x3F,
    // colours 16..31
    0x0A, 0x00, 0x00,  0x12, 0x00, 0x00,  0x1B, 0x00, 0x00,  0x24, 0x00, 0x00,
    0x2D, 0x00, 0x00,  0x36, 0x00, 0x00,  0x3F, 0x00, 0x00,  0x3F, 0x08, 0x00,
    0x3F, 0x10, 0x00,  0x3F, 0x18, 0x00,  0x3F, 0x20, 0x00,  0x3F, 0x28, 0x00,
    0x3F, 0x2D, 0x0E,  0x3F, 0x32, 0x1C,  0x3F, 0x37, 0x2A,  0x3F, 0x3C, 0x38,
    // colours 32..47
    0x00, 0x0A, 0x00,  0x00, 0x0F, 0x00,  0x00, 0x15, 0x00,  0x00, 0x1B, 0x00,
    0x00, 0x21, 0x00,  0x00, 0x27, 0x00,  0x00, 0x2D, 0x00,  0x00, 0x33, 0x00,
    0x00, 0x39, 0x00,  0x00, 0x3F, 0x00,  0x0C, 0x3F, 0x08,  0x18, 0x3F, 0x10,
    0x24, 0x3F, 0x18,  0x30, 0x3F, 0x21,  0x36, 0x3F, 0x2C,  0x3C, 0x3F, 0x37,
    // colours 48..63
    0x00, 0x00, 0x0A,  0x00, 0x00, 0x12,  0x00, 0x00, 0x1A,  0x00, 0x00, 0x23,
    0x00, 0x00, 0x2B,  0x00, 0x00, 0x34,  0x00, 0x00, 0x3F,  0x00, 0x0C, 0x3F,
    0x00, 0x19, 0x3F,  0x00, 0x25, 0x3F,  0x00, 0x32, 0x3F,  0x00, 0x3F, 0x3F,
    0x0E, 0x3F, 0x3F,  0x1C, 0x3F, 0x3F,  0x2A, 0x3F, 0x3F,  0x38, 0x3F, 0x3F,
    // colours 64..79
    0x07, 0x07, 0x00,  0x0D, 0x0D, 0x00,  0x13, 0x13, 0x00,  0x19, 0x19, 0x00,
    0x1F, 0x1F, 0x00,  0x26, 0x26, 0x00,  0x2C, 0x2C, 0x00,  0x32, 0x32, 0x00,
    0x38, 0x38, 0x00,  0x3F, 0x3F, 0x00,  0x3F, 0x3F, 0x09,  0x3F, 0x3F, 0x12,
    0x3F, 0x3F, 0x1B,  0x3F, 0x3F, 0x24,  0x3F, 0x3F, 0x2D,  0x3F, 0x3F, 0x37,
    // colours 80..95
    0x07, 0x00, 0x07,  0x0D, 0x00, 0x0D,  0x13, 0x00, 0x13,  0x19, 0x00, 0x19,
    0x1F, 0x00, 0x1F,  0x26, 0x00, 0x26,  0x2C, 0x00, 0x2C,  0x32, 0x00, 0x32,
    0x38, 0x00, 0x38,  0x3F, 0x00, 0x3F,  0x3F, 0x09, 0x3F,  0x3F, 0x12, 0x3F,
    0x3F, 0x1C, 0x3F,  0x3F, 0x25, 0x3F,  0x3F, 0x2E, 0x3F,  0x3F, 0x38, 0x3F,
    // colours 96..111
    0x00, 0x05, 0x05,  0x00, 0x0A, 0x0A,  0x00, 0x0F, 0x0F,  0x00, 0x14, 0x14,
    0x00, 0x1A, 0x19,  0x00, 0x1F, 0x1E,  0x00, 0x24, 0x24,  0x00, 0x29, 0x29,
    0x00, 0x2F, 0x2E,  0x00, 0x34, 0x33,  0x00, 0x39, 0x38,  0x00, 0x3F, 0x3E,
    0x0B, 0x3F, 0x3E,  0x17, 0x3F, 0x3E,  0x23, 0x3F, 0x3E,  0x2F, 0x3F, 0x3E,
    // colours 112..127
    0x06, 0x03, 0x00,  0x0B, 0x06, 0x00,  0x10, 0x09, 0x00,  0x15, 0x0C, 0x00,
    0x1B, 0x0F, 0x00,  0x20, 0x12, 0x00,  0x25, 0x15, 0x00,  0x2A, 0x18, 0x00,
    0x30, 0x1C, 0x00,  0x31, 0x20, 0x07,  0x33, 0x24, 0x0F,  0x35, 0x28, 0x17,
    0x36, 0x2D, 0x1E,  0x38, 0x31, 0x26,  0x3A, 0x35, 0x2E,  0x3C, 0x3A, 0x36,
    // colours 128..143
    0x06, 0x03, 0x03,  0x0A, 0x05, 0x05,  0x0F, 0x08, 0x08,  0x14, 0x0B, 0x0B,
    0x18, 0x0D, 0x0D,  0x1D, 0x10, 0x10,  0x22, 0x13, 0x13,  0x27, 0x16, 0x16,
    0x2C, 0x1A, 0x1A,  0x31, 0x1E, 0x1E,  0x36, 0x22, 0x22,  0x3C, 0x26, 0x26,
    0x3C, 0x2A, 0x2A,  0x3D, 0x2F, 0x2F,  0x3D, 0x33, 0x33,  0x3E, 0x38, 0x38,
    // colours 144..159
    0x06, 0x05, 0x03,  0x0B, 0x09, 0x06,  0x11, 0x0D, 0x09,  0x16, 0x12, 0x0C,
    0x1C, 0x16, 0x0F,  0x21, 0x1A, 0x12,  0x27, 0x1F, 0x16,  0x2B, 0x23, 0x19,
    0x2F, 0x27, 0x1C,  0x33, 0x2C, 0x1F,  0x37, 0x30, 0x22,  0x3C, 0x35, 0x26,
    0x3C, 0x36, 0x2A,  0x3D, 0x38, 0x2F,  0x3D, 0x3A, 0x33,  0x3E, 0x3C, 0x38,
    // colours 160..175
    0x08, 0x02, 0x00,  0x0F, 0x04, 0x00,  0x16, 0x07, 0x00,  0x1E, 0x09, 0x00,
    0x25, 0x0C, 0x00,  0x2C, 0x0E, 0x00,  0x34, 0x11, 0x00,  0x36, 0x16, 0x00,
    0x38, 0x1C, 0x00,  0x3A, 0x22, 0x00,  0x3C, 0x28, 0x00,  0x3F, 0x2E, 0x00,
    0x3F, 0x32, 0x0E,  0x3F, 0x36, 0x1C,  0x3F, 0x3A, 0x2A,  0x3F, 0x3F, 0x38,
    // colours 176..191
    0x05, 0x03, 0x03,  0x09, 0x06, 0x06,  0x0E, 0x09, 0x09,  0x12, 0x0C, 0x0C,
    0x17, 0x10, 0x10,  0x1B, 0x13, 0x13,  0x20, 0x16, 0x16,  0x24, 0x19, 0x19,
    0x29, 0x1D, 0x1D,  0x2B, 0x21, 0x21,  0x2E, 0x25, 0x25,  0x30, 0x29, 0x29,
    0x33, 0x2D, 0x2D,  0x35, 0x31, 0x31,  0x38, 0x35, 0x35,  0x3B, 0x3A, 0x3A,
    // colours 192..207
    0x03, 0x05, 0x03,  0x06, 0x09, 0x06,  0x09, 0x0E, 0x09,  0x0C, 0x12, 0x0C,
    0x10, 0x17, 0x10,  0x13, 0x1B, 0x13,  0x16, 0x20, 0x16,  0x19, 0x24, 0x19,
    0x1D, 0x29, 0x1D,  0x21, 0x2B, 0x21,  0x25, 0x2E, 0x25,  0x29, 0x30, 0x29,
    0x2D, 0x33, 0x2D,  0x31, 0x35, 0x31,  0x35, 0x38, 0x35,  0x3A, 0x3B, 0x3A,
    // colours 208..223
    0x03, 0x03, 0x04,  0x06, 0x06, 0x08,  0x09, 0x09, 0x0C,  0x0C, 0x0C, 0x10,
    0x10, 0x10, 0x14,  0x13, 0x13, 0x18,  0x16, 0x16, 0x1C,  0x19, 0x19, 0x20,
    0x1D, 0x1D, 0x25,  0x21, 0x21, 0x28,  0x25, 0x25, 0x2B,  0x29, 0x29, 0x2E,
    0x2D, 0x2D, 0x31,  0x31, 0x31, 0x34,  0x35, 0x35, 0x37,  0x3A, 0x3A, 0x3B,
    // colours 224..239
    0x0A, 0x00, 0x00,  0x14, 0x00, 0x00,  0x1F, 0x00, 0x00,  0x29, 0x00, 0x00,
    0x34, 0x00, 0x00,  0x3F, 0x00, 0x00,  0x3F, 0x0A, 0x00,  0x3F, 0x15, 0x00,
    0x3F, 0x1F, 0x00,  0x3F, 0x2A, 0x00,  0x3F, 0x34, 0x00,  0x3F, 0x3F, 0x00,
    0x3F, 0x3F, 0x0B,  0x3F, 0x3F, 0x17,  0x3F, 0x3F, 0x23,  0x3F, 0x3F, 0x2F,
    // colours 240..255
    0x00, 0x00, 0x00,  0x00, 0x00, 0x16,  0x00, 0x00, 0x20,  0x00, 0x00, 0x2A,
    0x00, 0x00, 0x34,  0x00, 0x00, 0x3E,  0x0A, 0x00, 0x3E,  0x15, 0x00, 0x3E,
    0x1F, 0x00, 0x3E,  0x2A, 0x00, 0x3E,  0x34, 0x00, 0x3E,  0x3F, 0x00, 0x3F,
    0x3F, 0x0D, 0x3F,  0x3F, 0x1B, 0x3F,  0x3F, 0x29, 0x3F,  0x3F, 0x37, 0x3F,
};

// ---------------------------------------------------------------------------
// Palette state

static uint32_t magnitude(int32_t v) { return v < 0 ? 0u - (uint32_t)v : (uint32_t)v; }

// Writes nothing while program memory is absent, as when palette_init runs before it exists.
static void set_fading(int32_t v) {
  if (mem) mem[W_FADING] = v;
}

// The CRC-32 of all 768 bytes: any two palettes that differ in a few bytes,
// wherever they are, fold differently. The value is only ever compared,
// never stored in a file or shown to a program.
uint32_t palette_fold(const uint8_t *pal) { return (uint32_t)crc32(0L, pal, 768); }

// Strict < keeps the lowest colour number on ties. For 6-bit levels the largest distance is 3 * 63
// * 63 = 11907, below the start value, so some colour always wins; colour 0 and last_c1 are never
// candidates.
uint8_t find_color(int32_t r, int32_t g, int32_t b) {
  int32_t best = 65536;
  uint8_t col = 0;
  for (int c = 1; c < 256; c++) {
    if (c == last_c1) continue;
    int32_t dr_ = r - paleta[3 * c], dg_ = g - paleta[3 * c + 1], db_ = b - paleta[3 * c + 2];
    int32_t d = dr_ * dr_ + dg_ * dg_ + db_ * db_;
    if (d < best) {
      best = d;
      col = (uint8_t)c;
    }
  }
  find_col = col;
  return col;
}

// White glyphs with a black shadow one pixel to the right: every ink pixel
// becomes white and, unless it ends an 8-pixel row or the next pixel is ink
// too, the next pixel becomes black.
static void recolour_system_font(uint8_t white, uint8_t black) {
  uint8_t *px = system_font_pixels;
  if (!px) return;
  for (int i = 0; i < SYSTEM_FONT_PIXELS; i++) {
    if (px[i] != last_c1) continue;
    px[i] = white;
    // The i++ steps over the shadow pixel so it is not examined as a possible ink pixel.
    if (i % 8 != 7 && i + 1 < SYSTEM_FONT_PIXELS && px[i + 1] != last_c1) {
      px[i + 1] = black;
      i++;
    }
  }
}

void set_paleta() {
  // Example: dacout_speed -8 gives step 8, so an offset of 64 reaches 0 in eight calls.
  const int32_t step = (int32_t)(magnitude(dacout_speed) & 0xFFFF);
  auto advance = [step](int32_t &now, int32_t target) {
    if (now < target) {
      now += step;
      if (now > target) now = target;
    } else if (now > target) {
      now -= step;
      if (now < target) now = target;
    }
  };
  advance(now_dacout_r, dacout_r);
  advance(now_dacout_g, dacout_g);
  advance(now_dacout_b, dacout_b);
  const int32_t offset[3] = {now_dacout_r, now_dacout_g, now_dacout_b};
  for (int i = 0; i < 768; i++) {
    int32_t p = paleta[i], o = offset[i % 3];
    // Example: level 40 with offset 16 gives 24; with offset -64 any level gives 63.
    dac[i] = p < o ? 0 : (uint8_t)(p - o > 63 ? 63 : p - o);
  }
  if (process_active_palette) process_active_palette();
}

void fade_on() {
  dacout_r = dacout_g = dacout_b = 0;
  dacout_speed = 8;
  // Only flags a fade when the offsets are not already 0.
  if (now_dacout_r || now_dacout_g || now_dacout_b) set_fading(1);
}

void fade_off() {
  dacout_r = dacout_g = dacout_b = 64;
  dacout_speed = 8;
  if (now_dacout_r != 64 || now_dacout_g != 64 || now_dacout_b != 64) set_fading(1);
}

// Percent clamped to 0..200: 100 gives offset 0, 50 gives 32, 0 gives 64 (black), 200 gives -64
// (every level clamped to 63).
static int32_t fade_target(int32_t percent) {
  if (percent < 0) percent = 0;
  if (percent > 200) percent = 200;
  return 64 - percent * 64 / 100;
}

void start_fade(int32_t r, int32_t g, int32_t b, int32_t speed) {
  dacout_r = fade_target(r);
  dacout_g = fade_target(g);
  dacout_b = fade_target(b);
  // The speed is kept signed; set_paleta uses its magnitude.
  dacout_speed = speed;
  if (dacout_r != now_dacout_r || dacout_g != now_dacout_g || dacout_b != now_dacout_b) set_fading(1);
}

// The order matters: the hook may change paleta before the fold, the ghost table is built from the
// final paleta, and set_paleta then redoes dac with the offsets in force.
void nueva_paleta() {
  if (process_palette) process_palette();
  palcrc = palette_fold(paleta);
  memcpy(dac, paleta, sizeof dac);
  rebuild_ghost();
  uint8_t black = find_color(0, 0, 0);
  // find_color skips last_c1, so this white is never the value the ink has before recolouring;
  // last_c1 then takes it so a later recolour finds the ink again.
  uint8_t white = find_color(63, 63, 63);
  recolour_system_font(white, black);
  last_c1 = white;
  set_paleta();
  if (hacer_fade) {
    hacer_fade = 0;
    fade_on();
  }
}

// A palette equal to the current one costs nothing beyond marking a palette as taken.
void take_file_palette(const uint8_t *pal) {
  if (memcmp(pal, paleta, sizeof paleta) != 0) {
    dr = dacout_r;
    dg = dacout_g;
    db = dacout_b;
    // Targets below 63 mean the screen is not already faded out, so hacer_fade asks nueva_paleta
    // to call fade_on afterwards.
    if (dr < 63 || dg < 63 || db < 63) {
      hacer_fade = 1;
      fade_off();
    }
    memcpy(paleta, pal, sizeof paleta);
    nueva_paleta();
  }
  paleta_cargada = 1;
}

void build_adapt_table(const uint8_t *pal, uint8_t table[256]) {
  // Colour 0 always maps to itself; every other entry costs one full find_color scan.
  table[0] = 0;
  for (int i = 1; i < 256; i++) table[i] = find_color(pal[3 * i], pal[3 * i + 1], pal[3 * i + 2]);
}

// Nothing happens unless a palette is forced; with no table given, a source palette that folds to
// palcrc needs no remap and is left as it is.
void adaptar(uint8_t *pixels, size_t length, const uint8_t *pal, const uint8_t *table) {
  if (!adaptar_paleta || length == 0) return;
  uint8_t built[256];
  if (!table) {
    if (palette_fold(pal) == palcrc) return;
    build_adapt_table(pal, built);
    table = built;
  }
  for (size_t i = 0; i < length; i++) pixels[i] = table[pixels[i]];
}

static void mode_fade_out();

// A graphic file's palette (file_palette_hook): taken when none was loaded
// yet; the file's pixels remapped while the palette is forced.
static bool graphic_file_palette(const uint8_t *pal, uint8_t table[256]) {
  if (!paleta_cargada) take_file_palette(pal);
  if (!adaptar_paleta || palette_fold(pal) == palcrc) return false;
  build_adapt_table(pal, table);
  return true;
}

void palette_init() {
  dacout_r = dacout_g = dacout_b = 0;
  dacout_speed = 8;
  // Offsets start at 64 with targets 0, so the screen starts black and the frames fade it in.
  now_dacout_r = now_dacout_g = now_dacout_b = 64;
  memset(paleta, 0, sizeof paleta);
  memset(dac, 0, sizeof dac);
  paleta_cargada = 0;
  hacer_fade = 0;
  set_dac();
  memcpy(paleta, system_dac, sizeof paleta);
  nueva_paleta();
  // Cleared after nueva_paleta so the system palette is never treated as forced.
  adaptar_paleta = 0;
  activar_paleta = 0;
  // set_mode calls these around its mode switch: fade to black, stop, fade back in.
  mode_fade_out_hook = mode_fade_out;
  mode_fade_stop_hook = palette_fade_stop;
  mode_fade_in_hook = fade_on;
  file_palette_hook = graphic_file_palette;
  program_palette = paleta;
}

// Called once per frame: a running fade advances one step and keeps W_FADING at 1; otherwise a
// pending refresh reapplies paleta and counts down.
void palette_frame_step() {
  if (dacout_r != now_dacout_r || dacout_g != now_dacout_g || dacout_b != now_dacout_b) {
    set_paleta();
    set_dac();
    set_fading(1);
  } else if (activar_paleta) {
    set_paleta();
    set_dac();
    activar_paleta--;
    set_fading(0);
  } else {
    set_fading(0);
  }
}

// Blocks until the offsets reach 64; speed 0 means 4, so from offset 0 it takes 16 passes.
void palette_fade_out(int32_t speed) {
  dacout_r = dacout_g = dacout_b = 64;
  dacout_speed = speed ? speed : 4;
  while (now_dacout_r != 64 || now_dacout_g != 64 || now_dacout_b != 64) {
    set_paleta();
    set_dac();
  }
}

void palette_fade_stop() {
  // Offsets stay where they are, so a later frame step makes no progress until a new fade sets a
  // speed.
  dacout_speed = 0;
  set_dac();
}

static void mode_fade_out() { palette_fade_out(8); }

// ---------------------------------------------------------------------------
// Palette files

// load_pal on a name already converted: 1, or 0 after an error.
static int32_t load_pal_name(char *name) {
  // While a palette is forced, loading another one is refused with 183.
  if (adaptar_paleta) {
    e(183);
    return 0;
  }
  uint8_t *data = nullptr;
  size_t len = 0;
  switch (read_resource(name, &data, &len)) {
    case RES_OK: break;
    case RES_NOT_FOUND: e(102); return 0;
    case RES_NO_MEMORY: e(100); return 0;
    case RES_PACK_FAILED: e(200); return 0;
  }
  uint8_t pal[768];
  // A file parse_pal does not recognise is error 103.
  bool known = parse_pal(data, len, pal, nullptr);
  free(data);
  if (!known) {
    e(103);
    return 0;
  }
  take_file_palette(pal);
  return 1;
}

static int32_t load_pal_arg(int32_t value) {
  // A name too long to look up is not found.
  char name[FULL_MAX + 1];
  program_name(value, name, sizeof name);
  return load_pal_name(name);
}

// ---------------------------------------------------------------------------
// Built-ins

static void _load_pal() {
  int32_t r = load_pal_arg(arg(1, 0));
  ret(1, r);
}

// Forcing is cleared first so load_pal_name does not refuse with 183; an argument of 0 just turns
// forcing off and returns 0, and a failed load leaves it off.
static void _force_pal() {
  int32_t v = arg(1, 0);
  adaptar_paleta = 0;
  int32_t r = v != 0 ? load_pal_arg(v) : 0;
  if (r != 0) adaptar_paleta = 1;
  ret(1, r);
}

static void _fade() {
  // Arguments: red, green and blue percentages, then the speed.
  start_fade(arg(4, 0), arg(4, 1), arg(4, 2), arg(4, 3));
  ret(4, 0);
}

static void _fade_on() {
  fade_on();
  ret(0, 0);
}

static void _fade_off() {
  fade_off();
  ret(0, 0);
}

static void request_refresh() {
  // Asks for at least one refresh without raising a larger pending count.
  if (activar_paleta == 0) activar_paleta = 1;
}

static void _set_color() {
  int32_t first = arg(4, 0);
  // Example: colour -3 becomes 3, colour 258 becomes 2; a level of 70 becomes 6.
  int c = (int)(magnitude(first) & 255);
  for (int k = 0; k < 3; k++) paleta[3 * c + k] = (uint8_t)(magnitude(arg(4, 1 + k)) & 63);
  request_refresh();
  ret(4, first);
}

static void _roll_palette() {
  int32_t first_arg = arg(3, 0);
  // 64-bit values keep k + step from overflowing for any 32-bit step.
  int64_t first = magnitude(first_arg) & 255;
  int64_t count = magnitude(arg(3, 1));
  int64_t step = arg(3, 2);
  // Example: first 250 with count 10 is cut to 6, so the roll stays below colour 256.
  if (first + count > 256) count = 256 - first;
  if (count > 0) {
    uint8_t old[768];
    memcpy(old, paleta, sizeof old);
    for (int64_t k = 0; k < count; k++) {
      // Colour first + k moves to first + (k + step) mod count, kept non-negative: first 16, count
      // 4, step -1 moves 16 to 19 and 17 to 16.
      int64_t to = ((k + step) % count + count) % count;
      memcpy(paleta + 3 * (first + to), old + 3 * (first + k), 3);
    }
  }
  request_refresh();
  ret(3, first_arg);
}

static void _find_color() {
  // Levels are reduced to 0..63 the same way set_color reduces them.
  int32_t r = (int32_t)(magnitude(arg(3, 0)) & 63);
  int32_t g = (int32_t)(magnitude(arg(3, 1)) & 63);
  int32_t b = (int32_t)(magnitude(arg(3, 2)) & 63);
  ret(3, find_color(r, g, b));
}

static void _convert_palette() {
  int32_t file = arg(3, 0), code = arg(3, 1), table = arg(3, 2);
  ret(3, file);
  // The table is 256 words of program memory; both ends and the range are checked before any pixel
  // is read.
  if (!capar(table) || !capar(table + 256) || !mem_range_ok(table, 256)) {
    e(136);
    return;
  }
  uint8_t *gr = graphic_check(file, code);
  if (!gr) return;
  // Widened to 64 bits so width * height cannot overflow.
  int64_t n = (int64_t)graphic_width(gr) * graphic_height(gr);
  uint8_t *px = graphic_pixels(gr);
  // Each pixel becomes the low byte of the table word its value indexes.
  for (int64_t i = 0; i < n; i++) px[i] = (uint8_t)mem[table + px[i]];
}

void register_palette_builtins() {
  static const BuiltinRow rows[] = {
      {bi_load_pal, _load_pal},
      {bi_fade, _fade},
      {bi_fade_on, _fade_on},
      {bi_fade_off, _fade_off},
      {bi_roll_palette, _roll_palette},
      {bi_convert_palette, _convert_palette},
      {bi_set_color, _set_color},
      {bi_find_color, _find_color},
      {bi_force_pal, _force_pal},
  };
  register_builtins(own_display, rows);
}
