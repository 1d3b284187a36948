// FNT fonts: the character table, its checks and the metrics derived from it.
#include "files/fnt.h"

#include <algorithm>
#include <cstring>

const uint8_t FNT_MAGIC[FNT_MAGIC_BYTES] = {'f', 'n', 't', 0x1A, 0x0D, 0x0A, 0x00};

static int32_t le32(const uint8_t *p) {
  uint32_t v = p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
  return (int32_t)v;
}

FntChar fnt_char(const uint8_t *font, int code) {
  const uint8_t *e = font + FNT_CHARS + FNT_CHAR_ENTRY * code;
  return FntChar{le32(e), le32(e + 4), le32(e + 8), le32(e + 12)};
}

FntMetrics fnt_metrics(const uint8_t *font) {
  int64_t sum = 0, count = 0, height = 0;
  for (int c = 0; c < 256; c++) {
    FntChar ch = fnt_char(font, c);
    if (ch.width != 0) sum += ch.width, count++;
    if (ch.height != 0) height = std::max<int64_t>(height, (int64_t)ch.height + ch.y_offset);
  }
  FntMetrics m;
  m.char_width = count ? (int32_t)(sum / count) : 0;
  m.space_width = m.char_width / 2;
  m.char_height = (int32_t)height;
  return m;
}

bool fnt_magic(const uint8_t *data, size_t len) {
  return len >= FNT_MAGIC_BYTES && memcmp(data, FNT_MAGIC, FNT_MAGIC_BYTES) == 0;
}

static const char *check_char(const FntChar &ch, size_t len) {
  if (ch.width < 0 || ch.width > FNT_MAX_GLYPH_WIDTH) return "character width outside 0..255";
  if (ch.height < 0 || ch.height > FNT_MAX_GLYPH_HEIGHT) return "character height outside 0..32767";
  if (ch.y_offset < -FNT_MAX_Y_OFFSET || ch.y_offset > FNT_MAX_Y_OFFSET) return "character y_offset too large";
  if (ch.width == 0) return nullptr;
  int64_t end = (int64_t)ch.offset + (int64_t)ch.width * ch.height;
  if (ch.offset < 0 || end > (int64_t)len) return "glyph pixels outside the file";
  return nullptr;
}

const char *parse_fnt(const uint8_t *data, size_t len, FntMetrics *metrics) {
  if (!fnt_magic(data, len)) return "no FNT magic";
  if (len < (size_t)FNT_HEADER_BYTES) return "file shorter than the FNT header";
  for (int c = 0; c < 256; c++)
    if (const char *why = check_char(fnt_char(data, c), len)) return why;
  *metrics = fnt_metrics(data);
  return nullptr;
}
