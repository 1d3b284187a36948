// Writers and readers of the graphic file formats.
#include "formats.h"

#include <cstdio>
#include <cstring>

#include "files/graphics.h"
#include "files/pcx.h"

namespace zoxgfx {

namespace {

void put16(Bytes &b, uint32_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
void put32(Bytes &b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void put_text(Bytes &b, const std::string &s, size_t n) {
  for (size_t i = 0; i < n; i++) b.push_back(i < s.size() ? (uint8_t)s[i] : 0);
}
uint32_t get16(const uint8_t *p) { return p[0] | p[1] << 8; }
int32_t get32(const uint8_t *p) { return (int32_t)(p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24); }

void put_head(Bytes &b, const uint8_t *magic, const uint8_t palette[768]) {
  b.insert(b.end(), magic, magic + 7);
  b.push_back(0);
  b.insert(b.end(), palette, palette + 768);
  uint8_t ranges[COLOUR_RANGE_BYTES];
  default_colour_ranges(ranges);
  b.insert(b.end(), ranges, ranges + COLOUR_RANGE_BYTES);
}

void put_points(Bytes &b, const std::vector<Point> &points) {
  for (const Point &p : points) {
    put16(b, (uint32_t)p.x & 0xFFFF);
    put16(b, (uint32_t)p.y & 0xFFFF);
  }
}

std::string text_field(const uint8_t *p, size_t n) {
  return std::string(reinterpret_cast<const char *>(p), strnlen(reinterpret_cast<const char *>(p), n));
}

}  // namespace

Bytes make_map(const Graphic &gr, const uint8_t palette[768]) {
  Bytes b(MAP_MAGIC, MAP_MAGIC + 7);
  b.push_back(0);
  put16(b, (uint32_t)gr.width);
  put16(b, (uint32_t)gr.height);
  put32(b, (uint32_t)(gr.code ? gr.code : 1));
  put_text(b, gr.description, 32);
  b.insert(b.end(), palette, palette + 768);
  uint8_t ranges[COLOUR_RANGE_BYTES];
  default_colour_ranges(ranges);
  b.insert(b.end(), ranges, ranges + COLOUR_RANGE_BYTES);
  put16(b, (uint32_t)gr.points.size());
  put_points(b, gr.points);
  b.insert(b.end(), gr.pixels.begin(), gr.pixels.end());
  return b;
}

Bytes make_fpg(const std::vector<Graphic> &graphics, const uint8_t palette[768]) {
  Bytes b;
  put_head(b, FPG_MAGIC, palette);
  for (const Graphic &gr : graphics) {
    put32(b, (uint32_t)gr.code);
    put32(b, (uint32_t)(GR_POINTS + 4 * gr.points.size() + gr.pixels.size()));
    put_text(b, gr.description, 32);
    put_text(b, gr.filename, 12);
    put32(b, (uint32_t)gr.width);
    put32(b, (uint32_t)gr.height);
    put32(b, (uint32_t)gr.points.size());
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

bool read_contents(const Bytes &f, Contents &out, std::string &error) {
  const size_t len = f.size();
  const uint8_t *d = f.data();
  out.graphics.clear();
  out.warning.clear();
  memset(out.palette, 0, 768);
  if (len >= 7 && !memcmp(d, FPG_MAGIC, 7)) {
    out.kind = "fpg";
    if (len < (size_t)FPG_HEADER_BYTES) return error = "FPG shorter than its header", false;
    memcpy(out.palette, d + 8, 768);
    size_t off = FPG_HEADER_BYTES;
    while (off < len) {
      if (len - off < (size_t)GR_POINTS) {
        out.warning = "stray bytes at the end";
        break;
      }
      const uint8_t *r = d + off;
      int32_t code = get32(r), length = get32(r + 4), w = get32(r + 52), h = get32(r + 56), n = get32(r + 60);
      uint64_t need = GR_POINTS + 4 * (uint64_t)(n < 0 ? 0 : n) + (uint64_t)(w < 0 ? 0 : w) * (uint64_t)(h < 0 ? 0 : h);
      if (code < 1 || code > 999 || w < 0 || h < 0 || n < 0 || length <= 0 || (uint64_t)length < need ||
          (uint64_t)length > len - off) {
        char msg[96];
        snprintf(msg, sizeof msg, "damaged record at byte %zu: the rest is ignored", off);
        out.warning = msg;
        break;
      }
      Graphic gr;
      gr.code = code;
      gr.description = text_field(r + 8, 32);
      gr.filename = text_field(r + 40, 12);
      gr.width = w;
      gr.height = h;
      for (int32_t i = 0; i < n; i++) gr.points.push_back(Point{(int)get16(r + 64 + 4 * i), (int)get16(r + 66 + 4 * i)});
      const uint8_t *px = r + GR_POINTS + 4 * (size_t)n;
      gr.pixels.assign(px, px + (size_t)w * h);
      out.graphics.push_back(std::move(gr));
      off += (size_t)length;
    }
    return true;
  }
  if (len >= 7 && !memcmp(d, MAP_MAGIC, 7)) {
    out.kind = "map";
    if (len < (size_t)MAP_HEADER_BYTES) return error = "MAP shorter than its header", false;
    Graphic gr;
    gr.width = (int)get16(d + 8);
    gr.height = (int)get16(d + 10);
    gr.code = get32(d + 12);
    gr.description = text_field(d + 16, 32);
    uint32_t n = get16(d + 1392);
    if (MAP_HEADER_BYTES + 4 * (uint64_t)n + (uint64_t)gr.width * gr.height > len)
      return error = "MAP shorter than its points and pixels", false;
    memcpy(out.palette, d + 48, 768);
    for (uint32_t i = 0; i < n; i++) gr.points.push_back(Point{(int)get16(d + 1394 + 4 * i), (int)get16(d + 1396 + 4 * i)});
    const uint8_t *px = d + MAP_HEADER_BYTES + 4 * (size_t)n;
    gr.pixels.assign(px, px + (size_t)gr.width * gr.height);
    out.graphics.push_back(std::move(gr));
    return true;
  }
  if (len >= 7 && !memcmp(d, "pal\x1A\x0D\x0A\x00", 7)) {
    out.kind = "pal";
    if (len < 8 + 768) return error = "PAL shorter than its palette", false;
    memcpy(out.palette, d + 8, 768);
    return true;
  }
  if (pcx_accepted(d, len)) {
    out.kind = "pcx";
    PcxInfo info;
    if (!pcx_info(d, len, &info)) return error = "PCX header of no size", false;
    if ((uint64_t)info.width * info.height > ((uint64_t)len - 128) * 63) return error = "PCX shorter than its picture", false;
    Graphic gr;
    gr.width = info.width;
    gr.height = info.height;
    gr.pixels.assign((size_t)info.width * info.height, 0);
    if (!descomprime_PCX(d, len, info, gr.pixels.data(), out.palette))
      return error = "PCX cut short (picture or palette)", false;
    out.graphics.push_back(std::move(gr));
    return true;
  }
  return error = "not an FPG, MAP, PAL or PCX file", false;
}


}  // namespace zoxgfx
