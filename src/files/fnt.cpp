// FNT fonts: the character table, its checks and the metrics derived from it.
#include "files/fnt.h"

#include <algorithm>
#include <cstring>

const uint8_t FNT_MAGIC[FNT_MAGIC_BYTES] = {'f', 'n', 't', 0x1A, 0x0D, 0x0A, 0x00};

// Width is the truncated mean over characters of non-zero width (widths 8 and 9 give 8, space 4);
// height is the largest height plus y_offset among characters of non-zero height.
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

// A zero-width character has no pixels, so its offset is not checked; otherwise width times height
// bytes from the offset must lie in the file.
static bool check_char(const FntChar &ch, size_t len, ParseWhy *why) {
  if (ch.width < 0 || ch.width > FNT_MAX_GLYPH_WIDTH)
    return parse_fail(why, PARSE_BAD_SIZE, "character width outside 0..255");
  if (ch.height < 0 || ch.height > FNT_MAX_GLYPH_HEIGHT)
    return parse_fail(why, PARSE_BAD_SIZE, "character height outside 0..32767");
  if (ch.y_offset < -FNT_MAX_Y_OFFSET || ch.y_offset > FNT_MAX_Y_OFFSET)
    return parse_fail(why, PARSE_BAD_SIZE, "character y_offset outside -32767..32767");
  if (ch.width != 0 && (ch.offset < 0 || !bytes_fit(len, (uint64_t)ch.offset, (uint64_t)ch.width * ch.height)))
    return parse_fail(why, PARSE_TRUNCATED, "glyph pixels outside the file");
  return true;
}

// The magic is tested before the length, so a short foreign file is reported as the wrong kind;
// the header length is tested before any character is read, and metrics are computed only when all
// 256 characters pass.
bool parse_fnt(const uint8_t *bytes, size_t len, FntMetrics *metrics, ParseWhy *why) {
  if (!fnt_magic(bytes, len)) return parse_fail(why, PARSE_WRONG_KIND, "no FNT magic");
  if (len < (size_t)FNT_HEADER_BYTES) return parse_fail(why, PARSE_TRUNCATED, "shorter than the FNT header");
  for (int c = 0; c < 256; c++)
    if (!check_char(fnt_char(bytes, c), len, why)) return false;
  *metrics = fnt_metrics(bytes);
  return true;
}
