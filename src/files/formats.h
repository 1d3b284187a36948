// Parsers of the graphic files: FPG libraries, MAP graphics and the palette
// a file carries (PCX pictures are parsed in pcx.h). Each takes the whole
// file as bytes and a length, never reads outside it, and gives either the
// parsed layout (pointers into the bytes) or a reason.
#pragma once
#include <cstddef>
#include <cstdint>

#include "files/parse.h"

// FPG: magic, palette and colour ranges, then graphic records (see
// graphics.h for the record layout). parse_fpg checks the header and gives
// the palette (768 bytes of 6-bit components).
bool parse_fpg(const uint8_t *bytes, size_t len, const uint8_t **palette, ParseWhy *why);

struct FpgRecord {
  int32_t code, width, height, num_points;
  size_t offset;  // of the record in the file
};
// Walks the records: *at starts at FPG_HEADER_BYTES and moves past each
// record given. False at the end of the file (why is PARSE_OK) or at the
// first record that makes no sense: a code outside 1..999, a header that
// does not fit in the file, negative sizes, or a stated length that is not
// enough for its own points and pixels or runs past the end of the file.
// The rest of the file is then ignored. Records of zero width or height are
// given too; the caller decides what to do with them.
bool fpg_next_record(const uint8_t *bytes, size_t len, size_t *at, FpgRecord *rec, ParseWhy *why);

// MAP: magic, 16-bit width and height, 32-bit code, 32-byte description,
// palette, colour ranges, 16-bit point count, the points, the pixels.
struct MapLayout {
  uint32_t width, height, num_points;
  int32_t code;
  const uint8_t *palette, *points, *pixels;
};
// False when the file is not a MAP, is shorter than its header, points and
// pixels claim, or has a side of 0.
bool parse_map(const uint8_t *bytes, size_t len, MapLayout *out, ParseWhy *why);

// The palette of a PAL, FPG, FNT, MAP or accepted PCX file, in 6-bit
// components. False when the file is of no such kind or too short to hold
// its palette.
bool parse_pal(const uint8_t *bytes, size_t len, uint8_t out[768], ParseWhy *why);
