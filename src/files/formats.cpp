// The FPG, MAP and palette parsers.
#include "files/formats.h"

#include <cstring>

#include "files/graphics.h"
#include "files/pcx.h"
#include "vm/bytes.h"

constexpr size_t PALETTE_BYTES = 768;
// The bytes before it: 8 of magic and version, 2 + 2 of width and height, 4 of code and 32 of
// description, so 8 + 4 + 4 + 32 = 48.
constexpr size_t MAP_PALETTE_AT = 48;
constexpr size_t MAGIC_BYTES = 7;

static bool has_magic(const uint8_t *bytes, size_t len, const uint8_t magic[MAGIC_BYTES]) {
  // The length is checked first, so a file shorter than the magic is never compared past its end.
  return len >= MAGIC_BYTES && memcmp(bytes, magic, MAGIC_BYTES) == 0;
}

bool parse_fpg(const uint8_t *bytes, size_t len, const uint8_t **palette, ParseWhy *why) {
  if (!has_magic(bytes, len, FPG_MAGIC)) return parse_fail(why, PARSE_WRONG_KIND, "not an FPG file");
  // 256 colours of three components each.
  if (len < (size_t)FPG_HEADER_BYTES) return parse_fail(why, PARSE_TRUNCATED, "FPG shorter than its header");
  *palette = bytes + 8;
  return true;
}

bool fpg_next_record(const uint8_t *bytes, size_t len, size_t *at, FpgRecord *rec, ParseWhy *why) {
  size_t off = *at;
  // A walk that ends exactly at the file's end stops here, with PARSE_OK telling it apart from a
  // bad record.
  if (off >= len) return parse_fail(why, PARSE_OK, "");
  // The 64-byte record header must fit before any of its fields are read.
  if (!bytes_fit(len, off, GR_POINTS)) return parse_fail(why, PARSE_TRUNCATED, "stray bytes at the end");
  const uint8_t *r = bytes + off;
  int32_t code = get_s32(r + GR_CODE), length = get_s32(r + GR_LENGTH);
  int32_t w = get_s32(r + GR_WIDTH), h = get_s32(r + GR_HEIGHT), n = get_s32(r + GR_NUM_POINTS);
  if (code < 1 || code >= FPG_CODES) return parse_fail(why, PARSE_BAD_SIZE, "a record with a code outside 1..999");
  if (w < 0 || h < 0 || n < 0 || length <= 0)
    return parse_fail(why, PARSE_BAD_SIZE, "a record with a negative size");
  uint64_t need;
  // need covers the 64-byte header, 4 bytes per point and w * h pixels; a stated length below that
  // is refused.
  if (!size_mad((uint64_t)w, (uint64_t)h, GR_POINTS + 4 * (uint64_t)n, &need) || (uint64_t)length < need)
    return parse_fail(why, PARSE_BAD_SIZE, "a record shorter than its points and pixels");
  if (!bytes_fit(len, off, (uint64_t)length)) return parse_fail(why, PARSE_TRUNCATED, "a record cut short");
  *rec = FpgRecord{code, w, h, n, off};
  *at = off + (size_t)length;
  return true;
}

bool parse_map(const uint8_t *bytes, size_t len, MapLayout *out, ParseWhy *why) {
  if (!has_magic(bytes, len, MAP_MAGIC)) return parse_fail(why, PARSE_WRONG_KIND, "not a MAP file");
  if (len < (size_t)MAP_HEADER_BYTES) return parse_fail(why, PARSE_TRUNCATED, "MAP shorter than its header");
  // The point count is the last 2 bytes of the header.
  uint32_t w = get_u16(bytes + 8), h = get_u16(bytes + 10), n = get_u16(bytes + MAP_HEADER_BYTES - 2);
  if (w == 0 || h == 0) return parse_fail(why, PARSE_BAD_SIZE, "MAP of no width or height");
  uint64_t need;
  if (!size_mad(w, h, MAP_HEADER_BYTES + 4 * (uint64_t)n, &need) || need > len)
    return parse_fail(why, PARSE_TRUNCATED, "MAP shorter than its points and pixels");
  *out = MapLayout{w, h, n, get_s32(bytes + 12), bytes + MAP_PALETTE_AT, bytes + MAP_HEADER_BYTES,
                   bytes + MAP_HEADER_BYTES + 4 * (size_t)n};
  return true;
}

// Where the palette of a file with a magic sits; 0 for no such file.
static size_t palette_offset(const uint8_t *bytes, size_t len) {
  static const uint8_t tail[4] = {0x1A, 0x0D, 0x0A, 0x00};
  // Every recognised magic ends in the same four bytes; only the first three name the kind.
  if (len < MAGIC_BYTES || memcmp(bytes + 3, tail, 4) != 0) return 0;
  if (!memcmp(bytes, "pal", 3) || !memcmp(bytes, "fpg", 3) || !memcmp(bytes, "fnt", 3)) return 8;
  if (!memcmp(bytes, "map", 3)) return MAP_PALETTE_AT;
  return 0;
}

bool parse_pal(const uint8_t *bytes, size_t len, uint8_t out[768], ParseWhy *why) {
  // 0 means no recognised magic, since no palette starts at byte 0.
  if (size_t at = palette_offset(bytes, len)) {
    if (!bytes_fit(len, at, PALETTE_BYTES)) return parse_fail(why, PARSE_TRUNCATED, "shorter than its palette");
    memcpy(out, bytes + at, PALETTE_BYTES);
    return true;
  }
  if (pcx_accepted(bytes, len)) {
    // A PCX picture ends with its palette, components times 4.
    if (len < 128 + PALETTE_BYTES) return parse_fail(why, PARSE_TRUNCATED, "PCX shorter than its palette");
    // Shifting by 2 turns 8-bit components into 6-bit ones, for example 255 into 63.
    for (size_t i = 0; i < PALETTE_BYTES; i++) out[i] = bytes[len - PALETTE_BYTES + i] >> 2;
    return true;
  }
  return parse_fail(why, PARSE_WRONG_KIND, "not a file with a palette (PAL, FPG, FNT, MAP or PCX)");
}
