// Writers and readers of the graphic file formats.
#include "formats.h"

#include <cstdio>
#include <cstring>

#include "files/formats.h"
#include "files/graphics.h"
#include "files/pcx.h"
#include "vm/bytes.h"

namespace zoxgfx {

namespace {

// Writes exactly n bytes: s cut to n, or padded with zeros. A string of n bytes or more gets no
// terminating zero, which text_field allows for when reading it back.
void put_text(Bytes &b, const std::string &s, size_t n) {
  for (size_t i = 0; i < n; i++) b.push_back(i < s.size() ? (uint8_t)s[i] : 0);
}

// Common start of FPG and PAL files: 7 magic bytes, a zero byte, the 768-byte palette, then the
// default colour ranges.
void put_head(Bytes &b, const uint8_t *magic, const uint8_t palette[768]) {
  b.insert(b.end(), magic, magic + 7);
  b.push_back(0);
  b.insert(b.end(), palette, palette + 768);
  uint8_t ranges[COLOUR_RANGE_BYTES];
  default_colour_ranges(ranges);
  b.insert(b.end(), ranges, ranges + COLOUR_RANGE_BYTES);
}

// Each point takes 4 bytes, x then y as 16-bit values. The mask wraps -1 to 0xFFFF, so a centre
// point written as -1 reads back as 65535.
void put_points(Bytes &b, const std::vector<Point> &points) {
  for (const Point &p : points) {
    append_u16(b, (uint32_t)p.x & 0xFFFF);
    append_u16(b, (uint32_t)p.y & 0xFFFF);
  }
}

// Stops at the first zero byte or after n bytes, so a field filled to its full width is still read
// whole.
std::string text_field(const uint8_t *p, size_t n) {
  return std::string(reinterpret_cast<const char *>(p), strnlen(reinterpret_cast<const char *>(p), n));
}

}  // namespace

// MAP layout: magic and a zero byte (8 bytes), width and height (2 each), then the code (4) at
// offset 12. That puts the description at byte 16, which is where read_map looks for it. Width,
// height and the point count are 16-bit fields here.
Bytes make_map(const Graphic &gr, const uint8_t palette[768]) {
  Bytes b(MAP_MAGIC, MAP_MAGIC + 7);
  b.push_back(0);
  append_u16(b, (uint32_t)gr.width);
  append_u16(b, (uint32_t)gr.height);
  // A code of 0 is stored as 1.
  append_u32(b, (uint32_t)(gr.code ? gr.code : 1));
  put_text(b, gr.description, 32);
  b.insert(b.end(), palette, palette + 768);
  uint8_t ranges[COLOUR_RANGE_BYTES];
  default_colour_ranges(ranges);
  b.insert(b.end(), ranges, ranges + COLOUR_RANGE_BYTES);
  append_u16(b, (uint32_t)gr.points.size());
  put_points(b, gr.points);
  b.insert(b.end(), gr.pixels.begin(), gr.pixels.end());
  return b;
}

// Records follow the header one after another with no directory. Each holds code, length, 32-byte
// description, 12-byte filename, width, height, point count, points and pixels.
Bytes make_fpg(const std::vector<Graphic> &graphics, const uint8_t palette[768]) {
  Bytes b;
  put_head(b, FPG_MAGIC, palette);
  for (const Graphic &gr : graphics) {
    append_u32(b, (uint32_t)gr.code);
    // The length counts the record's fixed part up to GR_POINTS, then 4 bytes per point, then the
    // pixels. For example, 2 points and a 10 x 10 graphic give GR_POINTS + 8 + 100.
    append_u32(b, (uint32_t)(GR_POINTS + 4 * gr.points.size() + gr.pixels.size()));
    put_text(b, gr.description, 32);
    put_text(b, gr.filename, 12);
    append_u32(b, (uint32_t)gr.width);
    append_u32(b, (uint32_t)gr.height);
    append_u32(b, (uint32_t)gr.points.size());
    put_points(b, gr.points);
    b.insert(b.end(), gr.pixels.begin(), gr.pixels.end());
  }
  return b;
}

Bytes make_pal(const uint8_t palette[768]) {
  static const uint8_t PAL_MAGIC[7] = {'p', 'a', 'l', 0x1A, 0x0D, 0x0A, 0x00};
  Bytes b;
  put_head(b, PAL_MAGIC, palette);
  return b;
}

namespace {

// Values come back unsigned in 0..65535, so FFFF is never turned back into -1 here.
std::vector<Point> read_points(const uint8_t *p, uint32_t n) {
  std::vector<Point> points;
  for (uint32_t i = 0; i < n; i++) points.push_back(Point{(int)get_u16(p + 4 * i), (int)get_u16(p + 4 * i + 2)});
  return points;
}

// parse_fpg checks the header and hands back the palette. fpg_next_record then walks the records
// from FPG_HEADER_BYTES, advancing at, until it stops. Graphics read before a bad record are kept.
bool read_fpg(const uint8_t *d, size_t len, Contents &out, std::string &error) {
  const uint8_t *pal;
  ParseWhy why;
  if (!parse_fpg(d, len, &pal, &why)) return error = why.text, false;
  memcpy(out.palette, pal, 768);
  size_t at = FPG_HEADER_BYTES;
  FpgRecord rec;
  while (fpg_next_record(d, len, &at, &rec, &why)) {
    const uint8_t *r = d + rec.offset;
    Graphic gr;
    gr.code = rec.code;
    gr.description = text_field(r + GR_DESCRIPTION, 32);
    gr.filename = text_field(r + GR_FILENAME, 12);
    gr.width = rec.width;
    gr.height = rec.height;
    gr.points = read_points(r + GR_POINTS, (uint32_t)rec.num_points);
    const uint8_t *px = graphic_pixels(r);
    gr.pixels.assign(px, px + (size_t)rec.width * rec.height);
    out.graphics.push_back(std::move(gr));
  }
  // When the loop stops with a fault and fewer than GR_POINTS bytes are left, the parser's own
  // reason is used. Otherwise the warning names the byte offset of the damaged record. Either way
  // the result is true.
  if (why.fault != PARSE_OK && len - at < (size_t)GR_POINTS) {
    out.warning = why.text;
  } else if (why.fault != PARSE_OK) {
    char msg[160];
    snprintf(msg, sizeof msg, "damaged record at byte %zu (%s): the rest is ignored", at, why.text);
    out.warning = msg;
  }
  return true;
}

bool read_map(const uint8_t *d, size_t len, Contents &out, std::string &error) {
  MapLayout map;
  ParseWhy why;
  // parse_map supplies size, code, palette, points and pixels. The description is taken straight
  // from its fixed offset.
  if (!parse_map(d, len, &map, &why)) return error = why.text, false;
  Graphic gr;
  gr.width = (int)map.width;
  gr.height = (int)map.height;
  gr.code = map.code;
  gr.description = text_field(d + 16, 32);
  memcpy(out.palette, map.palette, 768);
  gr.points = read_points(map.points, map.num_points);
  gr.pixels.assign(map.pixels, map.pixels + (size_t)map.width * map.height);
  out.graphics.push_back(std::move(gr));
  return true;
}

// PCX carries no code, points or names, so the graphic keeps code 0. The decoder fills the zeroed
// pixel buffer and out.palette.
bool read_pcx(const uint8_t *d, size_t len, Contents &out, std::string &error) {
  PcxInfo info;
  ParseWhy why;
  if (!parse_pcx(d, len, &info, &why)) return error = why.text, false;
  Graphic gr;
  gr.width = info.width;
  gr.height = info.height;
  gr.pixels.assign((size_t)info.width * info.height, 0);
  if (!descomprime_PCX(d, len, info, gr.pixels.data(), out.palette))
    return error = "PCX cut short (picture or palette)", false;
  out.graphics.push_back(std::move(gr));
  return true;
}

}  // namespace

// Clears out first, so a failed read leaves no graphics, no warning and an all-zero palette. The
// kind is set before each reader runs, so it stays set on failure.
bool read_contents(const Bytes &f, Contents &out, std::string &error) {
  const size_t len = f.size();
  const uint8_t *d = f.data();
  out.graphics.clear();
  out.warning.clear();
  memset(out.palette, 0, 768);
  // Compares only the first three bytes. The FPG, MAP and PAL checks run before the PCX one, so a
  // file starting with one of those words is never taken as PCX.
  auto starts = [&](const char *magic) { return len >= 3 && !memcmp(d, magic, 3); };
  if (starts("fpg")) return out.kind = "fpg", read_fpg(d, len, out, error);
  if (starts("map")) return out.kind = "map", read_map(d, len, out, error);
  if (starts("pal")) {
    out.kind = "pal";
    ParseWhy why;
    if (!parse_pal(d, len, out.palette, &why)) return error = why.text, false;
    return true;
  }
  // A leading 0x0A byte is enough to send the file to the PCX reader. That reader still fails if
  // parse_pcx does not accept it.
  if ((len > 0 && d[0] == 0x0A) || pcx_accepted(d, len)) return out.kind = "pcx", read_pcx(d, len, out, error);
  return error = "not an FPG, MAP, PAL or PCX file", false;
}

}  // namespace zoxgfx
