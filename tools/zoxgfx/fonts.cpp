// The font maker and lister of zoxgfx.
//
// From FreeType: each code 0..255 is looked up in the font by the Unicode
// character it stands for; a glyph's cell is its advance wide (or wider
// when the drawing reaches further) and as high as its drawing, placed
// under the font's ascender; the whole font is moved down when a glyph
// reaches above the ascender, so no y_offset is negative. Coverage becomes
// one of 16 shades of the ink colour (below 3/16 it is transparent): the
// nearest colours of the palette given, or a ramp of the ink in colours
// 1..16 of a palette made for the font.
//
// From a sheet: cells are read left to right, top to bottom, from the
// first code on; an empty cell is an absent character; a glyph keeps its
// cell's left edge, is cut to its drawn rows, and is one column wider than
// its drawing (within the cell) so letters do not touch.
#include "fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/fnt.h"
#include "files/formats.h"
#include "files/graphics.h"
#include "files/wholefile.h"
#include "image.h"

namespace zoxgfx {

namespace {

// Code page 437 from 128 up, and its pictures for the control codes 1..31 and 127.
const uint16_t kCp437Low[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
const uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

struct Options {
  std::string out, font, sheet, palette_file;
  int size = 0, cell_w = 0, cell_h = 0, first = 32;
  Charset charset = Charset::cp437;
  int ink[3] = {63, 63, 63};
};

int fail(const std::string &message) {
  fprintf(stderr, "zoxgfx: %s\n", message.c_str());
  return 1;
}

int usage() {
  fprintf(stderr,
          "usage: zoxgfx fnt OUT.fnt FONT --size PX [--charset cp437|latin1] [--colour R,G,B] [--palette FILE]\n"
          "       zoxgfx fnt OUT.fnt --sheet SHEET.png --cell WxH [--first CODE] [--palette FILE]\n");
  return 2;
}

bool parse_int(const char *text, int lo, int hi, int *v) {
  char *end;
  long n = strtol(text, &end, 10);
  if (end == text || *end || n < lo || n > hi) return false;
  *v = (int)n;
  return true;
}

// "AxB" or "A,B,C" into numbers lo..hi.
bool parse_list(const char *text, char sep, int count, int lo, int hi, int *out) {
  std::string s = text;
  for (int i = 0; i < count; i++) {
    std::string::size_type at = i + 1 < count ? s.find(sep) : std::string::npos;
    if (i + 1 < count && at == std::string::npos) return false;
    if (!parse_int(s.substr(0, at).c_str(), lo, hi, &out[i])) return false;
    s = at == std::string::npos ? "" : s.substr(at + 1);
  }
  return true;
}

bool parse_options(int argc, char **argv, Options &o) {
  if (argc < 4) return false;
  o.out = argv[2];
  for (int i = 3; i < argc; i++) {
    std::string a = argv[i];
    const char *next = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    if (a == "--size" && next) ok = parse_int(next, 1, 255, &o.size);
    else if (a == "--charset" && next) {
      ok = !strcmp(next, "cp437") || !strcmp(next, "latin1");
      o.charset = !strcmp(next, "latin1") ? Charset::latin1 : Charset::cp437;
    } else if (a == "--colour" && next) ok = parse_list(next, ',', 3, 0, 63, o.ink);
    else if (a == "--palette" && next) o.palette_file = next;
    else if (a == "--sheet" && next) o.sheet = next;
    else if (a == "--cell" && next) {
      int wh[2];
      ok = parse_list(next, 'x', 2, 1, 4096, wh);
      o.cell_w = wh[0], o.cell_h = wh[1];
    } else if (a == "--first" && next) ok = parse_int(next, 0, 255, &o.first);
    else if (a[0] != '-' && o.font.empty()) {
      o.font = a;
      continue;
    } else return false;
    if (!ok) return false;
    i++;
  }
  return o.sheet.empty() ? !o.font.empty() && o.size > 0 : o.font.empty() && o.cell_w > 0;
}

// A palette from a PAL, FPG, MAP, PCX or FNT file.
bool palette_of(const std::string &path, uint8_t palette[768], std::string &error) {
  Bytes f;
  if (!read_whole_file(path, f)) return error = "cannot read " + path, false;
  ParseWhy why;
  if (!parse_pal(f.data(), f.size(), palette, &why)) return error = path + ": " + why.text, false;
  return true;
}

uint8_t nearest(const uint8_t palette[768], int r, int g, int b) {
  int best = 1 << 30, col = 1;
  for (int c = 1; c < 256; c++) {
    int dr = r - palette[3 * c], dg = g - palette[3 * c + 1], db = b - palette[3 * c + 2];
    int d = dr * dr + dg * dg + db * db;
    if (d < best) best = d, col = c;
  }
  return (uint8_t)col;
}

// ---------------------------------------------------------------------------
// FreeType

constexpr int kShades = 16;

// shade[k]: the colour of coverage k / 16 of the ink; 0 below 3 / 16.
void ink_shades(const Options &o, uint8_t palette[768], bool own_palette, uint8_t shade[kShades + 1]) {
  for (int k = 0; k <= kShades; k++) {
    int rgb[3];
    for (int c = 0; c < 3; c++) rgb[c] = (o.ink[c] * k + kShades / 2) / kShades;
    if (own_palette && k > 0)
      for (int c = 0; c < 3; c++) palette[3 * k + c] = (uint8_t)rgb[c];
    shade[k] = k < 3 ? 0 : own_palette ? (uint8_t)k : nearest(palette, rgb[0], rgb[1], rgb[2]);
  }
}

// Coverage 0..255 of bitmap pixel (x, y).
int coverage(const FT_Bitmap &b, int x, int y) {
  const uint8_t *row = b.buffer + (ptrdiff_t)y * b.pitch;
  if (b.pixel_mode == FT_PIXEL_MODE_MONO) return (row[x >> 3] >> (7 - (x & 7)) & 1) * 255;
  int levels = b.num_grays > 1 ? b.num_grays - 1 : 255;
  return row[x] * 255 / levels;
}

bool set_size(FT_Face face, int size) {
  if (FT_IS_SCALABLE(face)) return FT_Set_Pixel_Sizes(face, 0, (FT_UInt)size) == 0;
  if (face->num_fixed_sizes < 1) return false;
  int best = 0;
  for (int i = 1; i < face->num_fixed_sizes; i++)
    if (abs(face->available_sizes[i].height - size) < abs(face->available_sizes[best].height - size)) best = i;
  return FT_Select_Size(face, best) == 0;
}

// Renders glyph `code` of the face; false when the font lacks it.
bool render_glyph(FT_Face face, int ascender, uint32_t unicode, const uint8_t shade[], FontGlyph &out) {
  FT_UInt gi = FT_Get_Char_Index(face, unicode);
  if (!gi || FT_Load_Glyph(face, gi, FT_LOAD_RENDER) != 0) return false;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap &b = slot->bitmap;
  int left = std::max(0, slot->bitmap_left);
  out.width = std::clamp<int>((int)(slot->advance.x >> 6), 1, FNT_MAX_GLYPH_WIDTH);
  out.width = std::min(FNT_MAX_GLYPH_WIDTH, std::max(out.width, left + (int)b.width));
  out.height = (int)b.rows;
  out.y_offset = ascender - slot->bitmap_top;
  out.pixels.assign((size_t)out.width * out.height, 0);
  for (int y = 0; y < out.height; y++)
    for (int x = 0; x < (int)b.width && left + x < out.width; x++)
      out.pixels[(size_t)y * out.width + left + x] = shade[(coverage(b, x, y) * kShades + 127) / 255];
  return true;
}

bool from_freetype(const Options &o, uint8_t palette[768], bool own_palette, FontGlyph glyphs[256],
                   std::string &error) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib)) return error = "FreeType cannot start", false;
  FT_Face face;
  bool ok = FT_New_Face(lib, o.font.c_str(), 0, &face) == 0;
  if (!ok) error = o.font + ": not a font FreeType can read";
  if (ok && !(ok = set_size(face, o.size))) error = o.font + ": no size " + std::to_string(o.size);
  if (ok) {
    uint8_t shade[kShades + 1];
    ink_shades(o, palette, own_palette, shade);
    int ascender = (int)((face->size->metrics.ascender + 63) >> 6);
    int top = 0;
    for (int c = 1; c < 256; c++)
      if (render_glyph(face, ascender, code_to_unicode(c, o.charset), shade, glyphs[c]) && glyphs[c].height)
        top = std::min(top, glyphs[c].y_offset);
    for (int c = 0; c < 256; c++) glyphs[c].y_offset -= top;
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  return ok;
}

// ---------------------------------------------------------------------------
// Sheets

// The glyph in the cell at (x0, y0) of the indexed sheet; false when empty.
bool cut_cell(const std::vector<uint8_t> &idx, int sheet_w, int x0, int y0, int cw, int ch, FontGlyph &out) {
  int right = -1, top = ch, bottom = -1;
  for (int y = 0; y < ch; y++)
    for (int x = 0; x < cw; x++)
      if (idx[(size_t)(y0 + y) * sheet_w + x0 + x]) {
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) return false;
  out.width = std::min(right + 2, cw);
  out.height = bottom - top + 1;
  out.y_offset = top;
  out.pixels.resize((size_t)out.width * out.height);
  for (int y = 0; y < out.height; y++)
    memcpy(&out.pixels[(size_t)y * out.width], &idx[(size_t)(y0 + top + y) * sheet_w + x0], (size_t)out.width);
  return true;
}

bool from_sheet(const Options &o, uint8_t palette[768], bool own_palette, FontGlyph glyphs[256],
                std::string &error) {
  Rgba im;
  if (!read_png(o.sheet, im, error)) return false;
  if (o.cell_w > FNT_MAX_GLYPH_WIDTH) return error = "cells are at most 255 pixels wide", false;
  int cols = im.width / o.cell_w, rows = im.height / o.cell_h;
  if (cols < 1 || rows < 1) return error = o.sheet + ": smaller than one cell", false;
  if (own_palette) build_palette({&im}, palette);
  std::vector<uint8_t> idx = index_pixels(im, palette);
  for (int k = 0; k < cols * rows && o.first + k < 256; k++)
    cut_cell(idx, im.width, k % cols * o.cell_w, k / cols * o.cell_h, o.cell_w, o.cell_h, glyphs[o.first + k]);
  return true;
}

}  // namespace

uint32_t code_to_unicode(int code, Charset charset) {
  if (charset == Charset::latin1 || (code >= 32 && code < 127)) return (uint32_t)code;
  if (code == 127) return 0x2302;
  return code < 32 ? kCp437Low[code] : kCp437High[code - 128];
}

Bytes make_fnt(const FontGlyph glyphs[256], const uint8_t palette[768]) {
  Bytes b(FNT_MAGIC, FNT_MAGIC + FNT_MAGIC_BYTES);
  b.push_back(0);  // version
  b.insert(b.end(), palette, palette + 768);
  uint8_t ranges[COLOUR_RANGE_BYTES];
  default_colour_ranges(ranges);
  b.insert(b.end(), ranges, ranges + COLOUR_RANGE_BYTES);
  b.resize(FNT_HEADER_BYTES, 0);  // 4 unused bytes and the character table, filled below
  for (int c = 0; c < 256; c++) {
    const FontGlyph &g = glyphs[c];
    int32_t entry[4] = {g.width, g.width ? g.height : 0, g.width ? g.y_offset : 0, g.width ? (int32_t)b.size() : 0};
    for (int f = 0; f < 4; f++)
      for (int i = 0; i < 4; i++) b[FNT_CHARS + 16 * c + 4 * f + i] = (uint8_t)((uint32_t)entry[f] >> (8 * i));
    if (g.width) b.insert(b.end(), g.pixels.begin(), g.pixels.end());
  }
  return b;
}

int cmd_fnt(int argc, char **argv) {
  Options o;
  if (!parse_options(argc, argv, o)) return usage();
  uint8_t palette[768] = {};
  std::string error;
  bool own_palette = o.palette_file.empty();
  if (!own_palette && !palette_of(o.palette_file, palette, error)) return fail(error);
  FontGlyph glyphs[256];
  bool ok = o.sheet.empty() ? from_freetype(o, palette, own_palette, glyphs, error)
                            : from_sheet(o, palette, own_palette, glyphs, error);
  if (!ok) return fail(error);
  if (!write_whole_file(o.out, make_fnt(glyphs, palette))) return fail("cannot write " + o.out);
  return 0;
}

bool is_fnt(const Bytes &file) { return fnt_magic(file.data(), file.size()); }

int list_fnt(const std::string &path, const Bytes &file) {
  FntMetrics m;
  ParseWhy why;
  if (!parse_fnt(file.data(), file.size(), &m, &why)) return fail(path + ": " + why.text);
  int present = 0;
  for (int c = 0; c < 256; c++) present += fnt_char(file.data(), c).width != 0;
  printf("fnt, %d character%s, line height %d, mean width %d, space %d\n", present, present == 1 ? "" : "s",
         m.char_height, m.char_width, m.space_width);
  for (int c = 0; c < 256; c++) {
    FntChar ch = fnt_char(file.data(), c);
    if (!ch.width) continue;
    printf("%3d %c  %d x %d  y_offset %d\n", c, c > 32 && c < 127 ? c : ' ', ch.width, ch.height, ch.y_offset);
    for (int y = 0; y < ch.height; y++) {
      printf("    ");
      for (int x = 0; x < ch.width; x++) putchar(file[(size_t)ch.offset + (size_t)y * ch.width + x] ? '#' : '.');
      putchar('\n');
    }
  }
  return 0;
}

}  // namespace zoxgfx
