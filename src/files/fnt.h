// FNT bitmap fonts: the file layout and the parser that checks a font image
// held in memory before anything reads its character table.
//
// Layout: magic "fnt" 1A 0D 0A 00, a version byte, the 768-byte palette the
// glyphs were drawn with (6-bit components), a 576-byte colour-range block,
// 4 unused bytes, then 256 character entries of four little-endian int32
// (width, height, y_offset, offset) and the glyph pixels. A width of 0 marks
// an absent character; a glyph is width * height bytes, row-major, at
// `offset` bytes from the start of the image, colour 0 transparent.
#pragma once
#include <cstddef>
#include <cstdint>

#include "files/parse.h"
#include "vm/bytes.h"

constexpr int FNT_MAGIC_BYTES = 7;
constexpr int FNT_PALETTE = 8;          // offset of the palette
constexpr int FNT_CHARS = 1356;         // offset of the character table
constexpr int FNT_CHAR_ENTRY = 16;      // bytes per character entry
constexpr int FNT_HEADER_BYTES = 5452;  // where the glyph pixels may start
constexpr int FNT_MAX_GLYPH_WIDTH = 255;
constexpr int FNT_MAX_GLYPH_HEIGHT = 32767;
constexpr int FNT_MAX_Y_OFFSET = 32767;  // |y_offset| at most this
extern const uint8_t FNT_MAGIC[FNT_MAGIC_BYTES];

struct FntChar {
  int32_t width;     // 0: the character is absent
  int32_t height;    // rows
  int32_t y_offset;  // rows from the top of the text line to the glyph's first row
  int32_t offset;    // byte offset of the pixels from the start of the image
};
// Character entry `code` (0..255) of a font image of at least
// FNT_HEADER_BYTES bytes (inline: text drawing reads one per character).
inline FntChar fnt_char(const uint8_t *font, int code) {
  const uint8_t *e = font + FNT_CHARS + FNT_CHAR_ENTRY * code;
  return FntChar{get_s32(e), get_s32(e + 4), get_s32(e + 8), get_s32(e + 12)};
}

// What the engine derives from the character table.
struct FntMetrics {
  int32_t char_width;   // sum of the present widths over their count; 0 when none is present
  int32_t space_width;  // char_width / 2: the advance of absent characters
  int32_t char_height;  // greatest height + y_offset over the entries whose height is not 0
};
// Metrics of a character table already checked by parse_fnt (or built by
// the engine).
FntMetrics fnt_metrics(const uint8_t *font);

// Whether the image starts with the FNT magic.
bool fnt_magic(const uint8_t *data, size_t len);
// Checks a whole FNT file: the magic (else PARSE_WRONG_KIND), a full header
// (PARSE_TRUNCATED), and every character entry: width 0..255, height
// 0..32767 and |y_offset| <= 32767 (PARSE_BAD_SIZE), the pixels of a
// present glyph inside the file (PARSE_TRUNCATED). Fills *metrics when the
// font can be used.
bool parse_fnt(const uint8_t *bytes, size_t len, FntMetrics *metrics, ParseWhy *why);
