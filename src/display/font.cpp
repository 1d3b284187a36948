// The font table: the system font built from its bit map, FNT files loaded
// and unloaded by the program, and the lazy remapping of a font's glyph
// pixels to the palette in force.
//
// Choices:
// - Every character entry of an FNT file is checked before the font is
//   used (files/fnt.h); a file that fails is "not an FNT file" (115), so a
//   damaged table can never make a glyph read outside the file. A font with
//   no present character is accepted: its mean width and space are 0.
// - A font file read back by checkpal_font is checked the same way and
//   ignored (the font stays as it was) when it no longer passes.
// - Every loading gets a serial number that text entries keep with the
//   font's address, so a text whose font was unloaded is never drawn again,
//   even when a later font happens to get the same address.
#include <cstdlib>
#include <cstring>

#include "display/palette.h"
#include "display/text.h"
#include "files/fnt.h"
#include "files/lookup.h"
#include "files/packfile.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/interp.h"

uint8_t *fonts[MAX_FONTS];
FontInfo f_i[MAX_FONTS];
uint32_t font_serial[MAX_FONTS];
void (*process_fnt)(char *buffer, int length);

static uint32_t next_serial;  // serial of the next loading

// ---------------------------------------------------------------------------
// System font

static void free_font(int n) {
  free(fonts[n]);
  fonts[n] = nullptr;
}

// Expands the bit map into a font image: no magic, a zero palette, every
// character 6 x 8 at 5452 + 48 * code, ink pixels of value 1 (last_c1).
void system_font() {
  free_font(0);  // nothing dangles when the new one cannot be had
  uint8_t *font = static_cast<uint8_t *>(calloc(1, SYSTEM_FONT_BYTES));
  if (!font) exer(1);
  for (int c = 0; c < 256; c++) {
    uint8_t *entry = font + FNT_CHARS + FNT_CHAR_ENTRY * c;
    const int32_t fields[4] = {6, 8, 0, FNT_HEADER_BYTES + 48 * c};
    memcpy(entry, fields, sizeof fields);
    const uint8_t *bits = _06x08.data() + 6 * c;
    uint8_t *px = font + FNT_HEADER_BYTES + 48 * c;
    for (int i = 0; i < 48; i++) px[i] = bits[i / 8] >> (7 - i % 8) & 1;
  }
  fonts[0] = font;
  f_i[0] = FontInfo{6, 3, 0, 8, 0, 0, 0, {}};
  font_serial[0] = next_serial++;
  last_c1 = 1;
  system_font_pixels = font + FNT_HEADER_BYTES;
}

// ---------------------------------------------------------------------------
// Loading

void fonts_init() {
  for (int n = 1; n < MAX_FONTS; n++) free_font(n);
  system_font();
}

// Takes over buf (a whole FNT file of len bytes) as font n, or frees it and
// raises 115 when it is not a usable FNT file.
static int32_t install_font(int n, uint8_t *buf, size_t len, const char *name) {
  FntMetrics m;
  if (!fnt_magic(buf, len)) {
    free(buf);
    e(115);
    return 0;
  }
  if (process_fnt) process_fnt(reinterpret_cast<char *>(buf), (int)len);
  if (!parse_fnt(buf, len, &m, nullptr)) {
    free(buf);
    e(115);
    return 0;
  }
  fonts[n] = buf;
  font_serial[n] = next_serial++;
  FontInfo &fi = f_i[n];
  fi.char_width = m.char_width;
  fi.space_width = m.space_width;
  fi.spacing = 0;
  fi.char_height = m.char_height;
  fi.file_crc = fi.adapted_crc = palette_fold(buf + FNT_PALETTE);
  fi.file_length = (int32_t)len;
  size_t name_len = strlen(name);
  memset(fi.file_name, 0, sizeof fi.file_name);
  if (name_len < sizeof fi.file_name) memcpy(fi.file_name, name, name_len);
  if (adaptar_paleta) {
    adaptar(buf + FNT_HEADER_BYTES, len - FNT_HEADER_BYTES, buf + FNT_PALETTE, nullptr);
    fi.adapted_crc = palcrc;
  }
  return n;
}

static int free_font_number() {
  for (int n = 1; n < MAX_FONTS; n++)
    if (!fonts[n]) return n;
  return 0;
}

int32_t load_fnt_bytes(const uint8_t *data, size_t len, const char *name) {
  int n = free_font_number();
  if (!n) {
    e(113);
    return 0;
  }
  uint8_t *buf = static_cast<uint8_t *>(malloc(len ? len : 1));
  if (!buf) {
    e(118);
    return 0;
  }
  memcpy(buf, data, len);
  return install_font(n, buf, len, name);
}

// load_fnt(name): font number 1..31, or 0 after an error. A file that
// cannot be read for lack of memory is error 100 while a packfile is open
// (its entry may be the one that failed) and 118 otherwise.
static void _load_fnt() {
  int32_t name_value = arg(1, 0);
  ret(1, 0);
  int n = free_font_number();
  if (!n) {
    e(113);
    return;
  }
  char name[FULL_MAX + 1];
  program_name(name_value, name, sizeof name);
  uint8_t *buf = nullptr;
  size_t len = 0;
  switch (read_resource(name, &buf, &len)) {
    case RES_OK: break;
    case RES_NOT_FOUND: e(114); return;
    case RES_NO_MEMORY: e(npackfiles > 0 ? 100 : 118); return;
    case RES_PACK_FAILED: e(200); return;
  }
  pila[sp] = install_font(n, buf, len, name);
}

static void _unload_fnt() {
  int32_t n = arg(1, 0);
  ret(1, n);
  if (n >= 1 && n < MAX_FONTS) free_font(n);
}

void register_font_builtins() {
  static const BuiltinRow rows[] = {
      {bi_load_fnt, _load_fnt},
      {bi_unload_fnt, _unload_fnt},
  };
  register_builtins(own_display, rows);
}

// ---------------------------------------------------------------------------
// Palette

// Reads font n's file back over its image when it is still the same size
// and still a usable font; false when it cannot.
static bool read_font_back(int n) {
  FontInfo &fi = f_i[n];
  char name[FONT_NAME_BYTES];
  memcpy(name, fi.file_name, sizeof name);
  uint8_t *buf = nullptr;
  size_t len = 0;
  if (!name[0] || read_resource(name, &buf, &len) != RES_OK) return false;
  FntMetrics m;
  bool same = len == (size_t)fi.file_length && parse_fnt(buf, len, &m, nullptr);
  if (same) memcpy(fonts[n], buf, len);
  free(buf);
  if (!same) return false;
  if (process_fnt) process_fnt(reinterpret_cast<char *>(fonts[n]), fi.file_length);
  return true;
}

void checkpal_font(int n) {
  if (n < 1 || n >= MAX_FONTS || !fonts[n]) return;
  FontInfo &fi = f_i[n];
  if (fi.adapted_crc == palcrc) return;
  if (fi.adapted_crc != fi.file_crc) {
    if (!read_font_back(n)) return;
    if (fi.file_crc == palcrc) {
      fi.adapted_crc = palcrc;
      return;
    }
  }
  uint8_t *font = fonts[n];
  adaptar(font + FNT_HEADER_BYTES, (size_t)fi.file_length - FNT_HEADER_BYTES, font + FNT_PALETTE, nullptr);
  fi.adapted_crc = palcrc;
}
