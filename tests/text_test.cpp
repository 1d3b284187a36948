// Texts and fonts: the FNT checks, the system font, the text entries and
// their alignments, glyph drawing and clipping, write_int following its
// variable, the boxes kept for the next restore, write_in_map, palette
// remapping of fonts, every error with its ignore behaviour, and the text
// layer's depth among the other elements of a frame.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "display/dirty.h"
#include "display/palette.h"
#include "display/text.h"
#include "display/video.h"
#include "files/fnt.h"
#include "files/graphics.h"
#include "render/frame.h"
#include "render/sprite.h"
#include "support/resource_fixture.h"
#include "support/inproc.h"
#include "support/run.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/process.h"

namespace {

using Bytes = std::string;

void put32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; i++) b += (char)(v >> (8 * i) & 255);
}

struct Glyph {
  int32_t w, h, y_offset;
  Bytes pixels;  // w * h bytes
};

// An FNT file with the given glyphs (every other character absent). Pixel
// bytes are the characters' codes as written ('\x05' etc.).
Bytes fnt_file(const std::map<int, Glyph> &glyphs, const Bytes &palette = Bytes(768, 0)) {
  Bytes b("fnt\x1A\x0D\x0A\x00\x00", 8);
  b += palette + Bytes(576, 0) + Bytes(4, 0);
  Bytes pixels;
  for (int c = 0; c < 256; c++) {
    auto it = glyphs.find(c);
    if (it == glyphs.end()) {
      b += Bytes(16, 0);
      continue;
    }
    const Glyph &g = it->second;
    put32(b, (uint32_t)g.w);
    put32(b, (uint32_t)g.h);
    put32(b, (uint32_t)g.y_offset);
    put32(b, (uint32_t)(FNT_HEADER_BYTES + pixels.size()));
    pixels += g.pixels;
  }
  return b + pixels;
}

// 'A': 3 x 2 with a hole, y_offset 1; 'B': 2 x 3, y_offset 0; 'C': 1 x 1, y_offset 4.
// Mean width (3 + 2 + 1) / 3 = 2, space 1; line height max(2+1, 3+0, 1+4) = 5.
std::map<int, Glyph> small_glyphs() {
  return {{'A', {3, 2, 1, Bytes("\x05\x00\x05\x05\x05\x05", 6)}},
          {'B', {2, 3, 0, Bytes("\x07\x07\x00\x07\x07\x07", 6)}},
          {'C', {1, 1, 4, Bytes("\x09", 1)}}};
}

class TextTest : public ResourceFixture {
 protected:
  void SetUp() override {
    ResourceFixture::SetUp();
    vga_an = 64;
    vga_al = 48;
    alloc_frame_buffers();
    text_init();
    register_font_builtins();
    register_text_builtins();
  }
  void TearDown() override {
    text_init();
    text_layer = FlatLayer{};
    adaptar_paleta = 0;
    vga_an = 320;
    vga_al = 200;
    alloc_frame_buffers();
    ResourceFixture::TearDown();
  }
  int32_t load_small() {
    Bytes f = fnt_file(small_glyphs());
    return load_fnt_bytes(reinterpret_cast<const uint8_t *>(f.data()), f.size(), "small.fnt");
  }
  void write_file(const std::string &file, const Bytes &bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  uint8_t px(int x, int y) { return copia[y * vga_an + x]; }
  void clear() { memset(copia, 0, (size_t)vga_an * vga_al); }
  // A string literal in memory.
  int32_t str(const std::string &s) { return name(s); }
  std::vector<int32_t> box(int i) {
    const Text &t = texto[i];
    return {t.drawn_x, t.drawn_y, t.drawn_width, t.drawn_height};
  }
};

// ---------------------------------------------------------------------------
// FNT checks

TEST(FntParse, MetricsOfAGoodFont) {
  Bytes f = fnt_file(small_glyphs());
  FntMetrics m;
  ASSERT_TRUE(parse_fnt(reinterpret_cast<const uint8_t *>(f.data()), f.size(), &m, nullptr));
  EXPECT_EQ(m.char_width, 2);
  EXPECT_EQ(m.space_width, 1);
  EXPECT_EQ(m.char_height, 5);
}

TEST(FntParse, DamagedFilesAreRefused) {
  struct Case {
    const char *what;
    Bytes file;
    ParseFault fault;
  };
  Bytes good = fnt_file(small_glyphs());
  auto with_entry = [&](int code, int field, int32_t v) {
    Bytes b = good;
    Bytes word;
    put32(word, (uint32_t)v);
    b.replace(FNT_CHARS + 16 * code + 4 * field, 4, word);
    return b;
  };
  std::vector<Case> cases = {
      {"no magic", "fnx" + good.substr(3), PARSE_WRONG_KIND},
      {"header cut", good.substr(0, FNT_HEADER_BYTES - 1), PARSE_TRUNCATED},
      {"width 256", with_entry('A', 0, 256), PARSE_BAD_SIZE},
      {"negative width", with_entry('A', 0, -1), PARSE_BAD_SIZE},
      {"negative height", with_entry('A', 1, -3), PARSE_BAD_SIZE},
      {"height beyond the limit", with_entry('B', 1, 40000), PARSE_BAD_SIZE},
      {"y_offset too low", with_entry('C', 2, -40000), PARSE_BAD_SIZE},
      {"pixels past the end", with_entry('C', 3, (int32_t)good.size()), PARSE_TRUNCATED},
      {"negative offset", with_entry('C', 3, -1), PARSE_TRUNCATED},
      {"last byte missing", good.substr(0, good.size() - 1), PARSE_TRUNCATED},
      {"absent character with bad height", with_entry('z', 1, -1), PARSE_BAD_SIZE},
  };
  for (const Case &c : cases) {
    FntMetrics m;
    ParseWhy why;
    EXPECT_FALSE(parse_fnt(reinterpret_cast<const uint8_t *>(c.file.data()), c.file.size(), &m, &why)) << c.what;
    EXPECT_EQ(why.fault, c.fault) << c.what;
  }
}

TEST(FntParse, FontWithoutCharactersHasZeroWidths) {
  Bytes f = fnt_file({});
  FntMetrics m;
  ASSERT_TRUE(parse_fnt(reinterpret_cast<const uint8_t *>(f.data()), f.size(), &m, nullptr));
  EXPECT_EQ(m.char_width, 0);
  EXPECT_EQ(m.space_width, 0);
  EXPECT_EQ(m.char_height, 0);
}

// ---------------------------------------------------------------------------
// System font

TEST_F(TextTest, SystemFontImage) {
  const uint8_t *font = fonts[0];
  ASSERT_NE(font, nullptr);
  for (int c : {0, 65, 255}) {
    FntChar ch = fnt_char(font, c);
    EXPECT_EQ(ch.width, 6);
    EXPECT_EQ(ch.height, 8);
    EXPECT_EQ(ch.y_offset, 0);
    EXPECT_EQ(ch.offset, 5452 + 48 * c);
  }
  for (int i = 0; i < FNT_CHARS; i++) ASSERT_EQ(font[i], 0) << "header byte " << i;
  EXPECT_EQ(f_i[0].char_width, 6);
  EXPECT_EQ(f_i[0].space_width, 3);
  EXPECT_EQ(f_i[0].char_height, 8);
  EXPECT_EQ(last_c1, 1);
  // 'A' as drawn in the bit map's rows.
  const char *rows[8] = {"......", ".##...", "#..#..", "#..#..", "####..", "#..#..", "#..#..", "......"};
  const uint8_t *a = font + 5452 + 48 * 'A';
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 6; c++) EXPECT_EQ(a[6 * r + c], rows[r][c] == '#' ? 1 : 0) << r << "," << c;
  // The bit map itself: 'A' row 1 is .##... -> bits 011000 at bits 6..11 (byte 0 low 2 bits, byte 1 high 4).
  EXPECT_EQ(_06x08[6 * 'A'] & 3, 1);
  EXPECT_EQ(_06x08[6 * 'A' + 1] >> 4, 8);
}

TEST_F(TextTest, PaletteChangeRecoloursSystemFontWithShadow) {
  nueva_paleta();
  uint8_t ink = last_c1;
  const uint8_t *a = fonts[0] + 5452 + 48 * 'A';
  // Row 1 ".##..." becomes ink, ink, shadow; row 2 "#..#.." ink, shadow, ., ink, shadow.
  EXPECT_EQ(a[6 + 1], ink);
  EXPECT_EQ(a[6 + 2], ink);
  EXPECT_NE(a[6 + 3], 0);
  EXPECT_EQ(a[6 + 3], find_color(0, 0, 0));
  EXPECT_EQ(a[12 + 0], ink);
  EXPECT_EQ(a[12 + 1], a[6 + 3]);
  EXPECT_EQ(a[12 + 2], 0);
  EXPECT_EQ(paleta[3 * ink], 63);
  EXPECT_EQ(paleta[3 * ink + 1], 63);
  EXPECT_EQ(paleta[3 * ink + 2], 63);
}

// ---------------------------------------------------------------------------
// Entries and alignments

TEST_F(TextTest, TwoCharactersCentredWithTheSystemFont) {
  vga_an = 320, vga_al = 200;
  alloc_frame_buffers();
  EXPECT_EQ(call(bi_write, {0, 100, 50, 4, str("AB")}), 1);
  pinta_textos(0);
  EXPECT_EQ(box(1), (std::vector<int32_t>{94, 46, 12, 8}));
}

TEST_F(TextTest, EveryAlignmentBox) {
  int32_t f = load_small();
  ASSERT_EQ(f, 1);
  // "ABC": w = 3 + 2 + 1 = 6, h = 5; (x, y) = (30, 20). Halves: 3 and 2.
  struct Case {
    int align;
    int32_t left, top;
  } cases[] = {{0, 30, 20}, {1, 27, 20}, {2, 24, 20}, {3, 30, 18}, {4, 27, 18},
               {5, 24, 18}, {6, 30, 15}, {7, 27, 15}, {8, 24, 15}};
  for (const Case &c : cases) {
    call(bi_delete_text, {0});
    ASSERT_EQ(call(bi_write, {f, 30, 20, c.align, str("ABC")}), 1);
    pinta_textos(0);
    EXPECT_EQ(box(1), (std::vector<int32_t>{c.left, c.top, 6, 5})) << "alignment " << c.align;
  }
}

TEST_F(TextTest, OddSizesHalveByArithmeticShift) {
  int64_t left, top;
  align_box(10, 10, 4, 7, 5, &left, &top);
  EXPECT_EQ(left, 7);
  EXPECT_EQ(top, 8);
  align_box(-3, -3, 8, 7, 5, &left, &top);
  EXPECT_EQ(left, -10);
  EXPECT_EQ(top, -8);
}

TEST_F(TextTest, GlyphsHolesOffsetsAndAbsentCharacters) {
  int32_t f = load_small();
  // "AzB": 'z' is absent and advances by space_width 1.
  call(bi_write, {f, 10, 10, 0, str("AzB")});
  pinta_textos(0);
  EXPECT_EQ(box(1), (std::vector<int32_t>{10, 10, 3 + 1 + 2, 5}));
  // 'A' at (10, 11): row 0 "5 . 5", row 1 "5 5 5".
  EXPECT_EQ(px(10, 11), 5);
  EXPECT_EQ(px(11, 11), 0);
  EXPECT_EQ(px(12, 11), 5);
  EXPECT_EQ(px(11, 12), 5);
  EXPECT_EQ(px(10, 10), 0);
  // 'B' at pen 14, y_offset 0: "7 7", ". 7", "7 7".
  EXPECT_EQ(px(14, 10), 7);
  EXPECT_EQ(px(14, 11), 0);
  EXPECT_EQ(px(15, 11), 7);
  EXPECT_EQ(px(14, 12), 7);
  EXPECT_EQ(px(13, 10), 0);  // the space drew nothing
}

TEST_F(TextTest, HolesKeepWhatIsBelow) {
  int32_t f = load_small();
  memset(copia, 3, (size_t)vga_an * vga_al);
  call(bi_write, {f, 0, 0, 0, str("A")});
  pinta_textos(0);
  EXPECT_EQ(px(1, 1), 3);
  EXPECT_EQ(px(0, 1), 5);
  EXPECT_EQ(px(0, 0), 3);
}

TEST_F(TextTest, ClippingAtEveryEdge) {
  int32_t f = load_small();
  // Left: "AB" at x -2: 'A' columns -2..0 (only column 0, its third column), 'B' at 1..2.
  call(bi_write, {f, -2, 10, 0, str("AB")});
  // Top: 'B' at y -1 shows its rows 1 and 2.
  call(bi_write, {f, 30, -1, 0, str("B")});
  // Bottom: 'B' at y 46 shows rows 0 and 1.
  call(bi_write, {f, 40, 46, 0, str("B")});
  // Right: "AB" at x 62: 'A' columns 62, 63; 'B' starts at 65 and is not drawn.
  call(bi_write, {f, 62, 20, 0, str("AB")});
  pinta_textos(0);
  EXPECT_EQ(px(0, 11), 5);
  EXPECT_EQ(px(0, 12), 5);
  EXPECT_EQ(px(1, 10), 7);
  EXPECT_EQ(px(30, 0), 0);
  EXPECT_EQ(px(31, 0), 7);
  EXPECT_EQ(px(30, 1), 7);
  EXPECT_EQ(px(40, 46), 7);
  EXPECT_EQ(px(41, 47), 7);
  EXPECT_EQ(px(40, 47), 0);
  EXPECT_EQ(px(62, 21), 5);
  EXPECT_EQ(px(63, 21), 0);
  EXPECT_EQ(px(63, 22), 5);
  EXPECT_EQ(box(4), (std::vector<int32_t>{62, 20, 5, 5}));  // the box keeps the whole width
}

TEST_F(TextTest, BoxesWhollyAboveOrBelowAreNotDrawn) {
  int32_t f = load_small();
  call(bi_write, {f, 5, 48, 0, str("B")});   // top = vga_al
  call(bi_write, {f, 5, -5, 0, str("B")});   // top + h = 0
  call(bi_write, {f, 5, -4, 0, str("C")});   // top + h = 1: drawn (its glyph lies at row 0)
  pinta_textos(0);
  EXPECT_EQ(texto[1].drawn_width, 0);
  EXPECT_EQ(texto[2].drawn_width, 0);
  EXPECT_EQ(box(3), (std::vector<int32_t>{5, -4, 1, 5}));
  EXPECT_EQ(px(5, 0), 9);
}

TEST_F(TextTest, DrawingStopsAtTheFirstCharacterBeyondTheRightEdge) {
  int32_t f = load_small();
  Target t = screen_target();
  const uint8_t s[] = {'A', 'A', 'B', 'C'};
  // Pens 60, 63, 66: the third character is the first at or beyond 64.
  EXPECT_EQ(draw_text(t, f, s, 4, 60, 0), 2u);
  EXPECT_EQ(draw_text(t, f, s, 4, 0, 0), 4u);
  clear();
  memset(copia, 0, 1);
  EXPECT_EQ(text_out("AB", 58, 3), 'B');  // the system font: 'B' would start at 64
  EXPECT_EQ(text_out("AB", 0, 3), 0);
}

TEST_F(TextTest, EntryChoiceReplacesTheNextEntryAtTheSamePlace) {
  EXPECT_EQ(call(bi_write, {0, 7, 8, 0, str("one")}), 1);
  EXPECT_EQ(call(bi_write, {0, 7, 8, 0, str("two")}), 2);
  EXPECT_EQ(call(bi_write, {0, 7, 8, 0, str("three")}), 2);
  EXPECT_EQ(call(bi_write, {0, 9, 8, 0, str("four")}), 3);
  // Entry 1 is taken only when free.
  call(bi_delete_text, {1});
  EXPECT_EQ(call(bi_write, {0, 1, 1, 0, str("five")}), 1);
}

TEST_F(TextTest, DeleteAllAndMove) {
  for (int i = 0; i < 5; i++) call(bi_write, {0, i, 0, 0, str("x")});
  EXPECT_EQ(call(bi_move_text, {3, 40, 41}), 3);
  EXPECT_EQ(texto[3].x, 40);
  EXPECT_EQ(texto[3].y, 41);
  EXPECT_EQ(call(bi_move_text, {200, 5, 6}), 200);  // a free entry moves too
  EXPECT_EQ(texto[200].x, 5);
  EXPECT_EQ(call(bi_delete_text, {0}), 0);
  for (int i = 1; i < MAX_TEXTS; i++) ASSERT_EQ(texto[i].font, nullptr) << i;
}

TEST_F(TextTest, WriteIntFollowsItsVariable) {
  const int32_t var = 2600;
  mem[var] = 7;
  int32_t f = load_small();  // no digits: every character advances by space_width 1
  ASSERT_EQ(call(bi_write_int, {0, 0, 0, 0, var}), 1);
  ASSERT_EQ(call(bi_write_int, {f, 0, 20, 0, var}), 2);
  pinta_textos(0);
  EXPECT_EQ(texto[1].drawn_width, 6);
  EXPECT_EQ(texto[2].drawn_width, 1);
  mem[var] = -123;
  pinta_textos(0);
  EXPECT_EQ(texto[1].drawn_width, 6 * 4);
  EXPECT_EQ(texto[2].drawn_width, 4);
  // The "-" of the system font: row 4 is "####..".
  clear();
  text_out("-", 0, 0);
  for (int x = 0; x < 6; x++) EXPECT_EQ(copia[4 * vga_an + x], x < 4 ? last_c1 : 0) << x;
}

TEST_F(TextTest, AnUnloadedFontIsNotDrawnEvenAtTheSameAddressLater) {
  int32_t f = load_small();
  call(bi_write, {f, 0, 0, 0, str("A")});
  pinta_textos(0);
  EXPECT_NE(texto[1].drawn_width, 0);
  EXPECT_EQ(call(bi_unload_fnt, {f}), f);
  EXPECT_EQ(load_small(), f);
  clear();
  pinta_textos(0);
  EXPECT_EQ(texto[1].drawn_width, 0);
  EXPECT_EQ(px(0, 1), 0);
  EXPECT_NE(texto[1].font, nullptr);  // the entry stays in use
}

// ---------------------------------------------------------------------------
// Errors

TEST_F(TextTest, ErrorsAndTheirIgnoreBehaviour) {
  write_file("bad.fnt", Bytes("not a font at all"));
  EXPECT_EQ(error_of([&] { call(bi_load_fnt, {name("missing.fnt")}); }), 114);
  EXPECT_EQ(error_of([&] { call(bi_load_fnt, {name("bad.fnt")}); }), 115);
  EXPECT_EQ(ignoring(114, bi_load_fnt, {name("missing.fnt")}), 0);
  EXPECT_EQ(ignoring(115, bi_load_fnt, {name("bad.fnt")}), 0);
  EXPECT_EQ(fonts[1], nullptr);  // the number stays free
  EXPECT_EQ(error_of([&] { call(bi_write, {5, 0, 0, 0, str("x")}); }), 116);
  EXPECT_EQ(error_of([&] { call(bi_write, {0, 0, 0, 9, str("x")}); }), 117);
  EXPECT_EQ(error_of([&] { call(bi_delete_text, {256}); }), 119);
  EXPECT_EQ(error_of([&] { call(bi_move_text, {0, 1, 1}); }), 119);
  EXPECT_EQ(ignoring(119, bi_delete_text, {-1}), -1);
  EXPECT_EQ(ignoring(119, bi_move_text, {256, 1, 1}), 256);
  call(bi_delete_text, {0});
  // Ignored 116 and 117: the text is made with font 0 and alignment 0.
  omitidos[nomitidos++] = 117;
  int32_t t = ignoring(116, bi_write, {32, 3, 4, -1, str("x")});
  nomitidos = 0;
  ASSERT_EQ(t, 1);
  EXPECT_EQ(texto[1].font, fonts[0]);
  EXPECT_EQ(texto[1].align, 0);
  EXPECT_EQ(texto[1].x, 3);
}

TEST_F(TextTest, NoFreeEntryIsError118) {
  for (int i = 1; i < MAX_TEXTS; i++) ASSERT_EQ(call(bi_write, {0, i, 0, 0, str("x")}), i);
  EXPECT_EQ(error_of([&] { call(bi_write, {0, 999, 0, 0, str("x")}); }), 118);
  EXPECT_EQ(ignoring(118, bi_write_int, {0, 999, 0, 0, 2600}), 0);
}

TEST_F(TextTest, NoFreeFontNumberIsError113) {
  write_file("small.fnt", fnt_file(small_glyphs()));
  for (int n = 1; n < MAX_FONTS; n++) ASSERT_EQ(call(bi_load_fnt, {name("small.fnt")}), n);
  EXPECT_EQ(std::string(f_i[5].file_name), "small.fnt");
  EXPECT_EQ(f_i[5].file_length, (int32_t)fnt_file(small_glyphs()).size());
  EXPECT_EQ(error_of([&] { call(bi_load_fnt, {name("small.fnt")}); }), 113);
  EXPECT_EQ(ignoring(113, bi_load_fnt, {name("small.fnt")}), 0);
  EXPECT_EQ(call(bi_unload_fnt, {0}), 0);  // font 0 stays
  EXPECT_NE(fonts[0], nullptr);
  EXPECT_EQ(call(bi_unload_fnt, {40}), 40);
}

TEST_F(TextTest, LongNamesAreNotKept) {
  std::string long_name(80, 'n');
  write_file(long_name, fnt_file(small_glyphs()));
  ASSERT_EQ(call(bi_load_fnt, {name(long_name)}), 1);
  EXPECT_EQ(f_i[1].file_name[0], 0);
}

// ---------------------------------------------------------------------------
// write_in_map

TEST_F(TextTest, WriteInMapBuildsAGraphicWithItsControlPoint) {
  int32_t f = load_small();
  // "AB": w = 5, h = 5. Points by alignment worked by hand.
  const int32_t points[9][2] = {{0, 0}, {2, 0}, {4, 0}, {0, 2}, {2, 2}, {4, 2}, {0, 4}, {2, 4}, {4, 4}};
  for (int a = 0; a < 9; a++) {
    int32_t code = call(bi_write_in_map, {f, str("AB"), a});
    ASSERT_GE(code, 1000);
    const uint8_t *gr = g[0].grf[code];
    ASSERT_NE(gr, nullptr);
    EXPECT_EQ(graphic_width(gr), 5);
    EXPECT_EQ(graphic_height(gr), 5);
    ASSERT_EQ(graphic_num_points(gr), 1);
    int32_t x, y;
    graphic_point(gr, 0, &x, &y);
    EXPECT_EQ(x, points[a][0]) << a;
    EXPECT_EQ(y, points[a][1]) << a;
  }
  const uint8_t *gr = g[0].grf[1000];
  const uint8_t *p = graphic_pixels(gr);
  const uint8_t expect[25] = {0, 0, 0, 7, 7,  //
                              5, 0, 5, 0, 7,  //
                              5, 5, 5, 7, 7,  //
                              0, 0, 0, 0, 0,  //
                              0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(p, p + 25), std::vector<uint8_t>(expect, expect + 25));
}

TEST_F(TextTest, WriteInMapErrors) {
  EXPECT_EQ(error_of([&] { call(bi_write_in_map, {7, str("x"), 0}); }), 116);
  EXPECT_EQ(error_of([&] { call(bi_write_in_map, {0, str("x"), 9}); }), 117);
  int32_t code = ignoring(116, bi_write_in_map, {7, str("x"), 0});
  ASSERT_GE(code, 1000);
  EXPECT_EQ(graphic_width(g[0].grf[code]), 6);  // the system font
}

TEST_F(TextTest, WriteInMapCutsGlyphsOutsideTheGraphic) {
  // A glyph with a negative y_offset would start above the graphic.
  Bytes f = fnt_file({{'Q', {2, 2, -1, Bytes("\x04\x04\x06\x06", 4)}}, {'R', {1, 2, 0, Bytes("\x03\x03", 2)}}});
  int32_t n = load_fnt_bytes(reinterpret_cast<const uint8_t *>(f.data()), f.size(), "neg.fnt");
  ASSERT_EQ(n, 1);
  int32_t code = call(bi_write_in_map, {n, str("QR"), 0});
  const uint8_t *gr = g[0].grf[code];
  ASSERT_EQ(graphic_width(gr), 3);
  ASSERT_EQ(graphic_height(gr), 2);  // max(2 - 1, 2 + 0)
  const uint8_t *p = graphic_pixels(gr);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 6), (std::vector<uint8_t>{6, 6, 3, 0, 0, 3}));
}

// ---------------------------------------------------------------------------
// Palettes

Bytes grey_palette(int shift) {
  Bytes p(768, 0);
  for (int c = 0; c < 256; c++)
    for (int k = 0; k < 3; k++) p[3 * c + k] = (char)((c + shift) % 64);
  return p;
}

TEST_F(TextTest, LoadedFontsAreRemappedOnlyWhenNeeded) {
  // The font is drawn for a palette where colour 5 is the grey (10, 10, 10).
  Bytes font_pal = grey_palette(5);  // colour c is grey (c + 5) % 64: colour 5 -> 10
  Bytes f = fnt_file(small_glyphs(), font_pal);
  write_file("pal.fnt", f);
  ASSERT_EQ(call(bi_load_fnt, {name("pal.fnt")}), 1);
  // Not forced: nothing changes, whatever the palette.
  EXPECT_EQ(f_i[1].file_crc, palette_fold(reinterpret_cast<const uint8_t *>(font_pal.data())));
  checkpal_font(1);
  EXPECT_EQ(f_i[1].adapted_crc, palcrc);
  EXPECT_EQ(fonts[1][FNT_HEADER_BYTES], 5);
  // Forced palette A: colour c is grey c % 64, so grey 10 is colour 10 (and 74, 138, 202).
  Bytes pal_a = grey_palette(0);
  memcpy(paleta, pal_a.data(), 768);
  adaptar_paleta = 1;
  nueva_paleta();
  checkpal_font(1);
  EXPECT_EQ(f_i[1].adapted_crc, palcrc);
  uint8_t expect_a = find_color(10, 10, 10);
  EXPECT_EQ(fonts[1][FNT_HEADER_BYTES], expect_a);  // 'A' row 0, first pixel
  EXPECT_EQ(fonts[1][FNT_HEADER_BYTES + 1], 0);     // the hole stays transparent
  // Calling again changes nothing, even if the pixels are touched.
  fonts[1][FNT_HEADER_BYTES] = 99;
  checkpal_font(1);
  EXPECT_EQ(fonts[1][FNT_HEADER_BYTES], 99);
  // Palette B: the file is read back and remapped from its own pixels.
  Bytes pal_b = grey_palette(20);  // grey 10 is colour 54
  memcpy(paleta, pal_b.data(), 768);
  nueva_paleta();
  checkpal_font(1);
  EXPECT_EQ(fonts[1][FNT_HEADER_BYTES], find_color(10, 10, 10));
  EXPECT_EQ(f_i[1].adapted_crc, palcrc);
  // Back to the font's own palette: reading back is enough.
  memcpy(paleta, font_pal.data(), 768);
  nueva_paleta();
  checkpal_font(1);
  EXPECT_EQ(fonts[1][FNT_HEADER_BYTES], 5);
}

TEST_F(TextTest, LoadingWhileForcedRemapsAtOnce) {
  Bytes pal_a = grey_palette(0);
  memcpy(paleta, pal_a.data(), 768);
  adaptar_paleta = 1;
  nueva_paleta();
  Bytes f = fnt_file(small_glyphs(), grey_palette(5));
  int32_t n = load_fnt_bytes(reinterpret_cast<const uint8_t *>(f.data()), f.size(), "x.fnt");
  EXPECT_EQ(f_i[n].adapted_crc, palcrc);
  EXPECT_NE(f_i[n].file_crc, palcrc);
  EXPECT_EQ(fonts[n][FNT_HEADER_BYTES], find_color(10, 10, 10));
}

// ---------------------------------------------------------------------------
// In the frame

int calls_of_process_fnt;
int length_seen;
void count_process_fnt(char *, int length) {
  calls_of_process_fnt++;
  length_seen = length;
}

TEST_F(TextTest, ProcessFntHookSeesTheFontAndItsReadBack) {
  calls_of_process_fnt = 0;
  process_fnt = count_process_fnt;
  write_file("h.fnt", fnt_file(small_glyphs(), grey_palette(5)));
  ASSERT_EQ(call(bi_load_fnt, {name("h.fnt")}), 1);
  EXPECT_EQ(calls_of_process_fnt, 1);
  EXPECT_EQ(length_seen, (int)fnt_file(small_glyphs()).size());
  adaptar_paleta = 1;
  memcpy(paleta, grey_palette(0).data(), 768);
  nueva_paleta();
  checkpal_font(1);
  EXPECT_EQ(calls_of_process_fnt, 1);  // remapped in place, not read
  memcpy(paleta, grey_palette(9).data(), 768);
  nueva_paleta();
  checkpal_font(1);
  EXPECT_EQ(calls_of_process_fnt, 2);  // read back first
  process_fnt = nullptr;
}

class TextFrameTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    iloc_len = 40;
    id_init = 3001;
    id_start = 3041;
    id_end = 3001;  // no process blocks
    mem[W_TEXT_Z] = mem[W_DRAW_Z] = 0;
    mem[W_RESTORE_TYPE] = mem[W_DUMP_TYPE] = 0;
    mouse[2] = -512;
    render_init();  // the texts become the text layer
    init_volcado();
    memset(copia2, 2, (size_t)vga_an * vga_al);
    memcpy(copia, copia2, (size_t)vga_an * vga_al);
  }
  void frame() {
    restore_background();
    paint_elements();
    init_volcado();
    record_spans();
  }
};

TEST_F(TextFrameTest, TextBoxesAreRestoredWhenTextsMoveOrGo) {
  int32_t f = load_small();
  int32_t t = call(bi_write, {f, 10, 10, 0, str("AB")});
  frame();
  EXPECT_EQ(px(10, 12), 5);
  // Row 12 holds the box (10, 10, 5, 5) as span A.
  EXPECT_EQ(scan[4 * 12], 10);
  EXPECT_EQ(scan[4 * 12 + 1], 5);
  EXPECT_EQ(scan[4 * 9 + 1], 0);
  call(bi_move_text, {t, 30, 30});
  frame();
  EXPECT_EQ(px(10, 12), 2);  // the old place shows the background again
  EXPECT_EQ(px(30, 32), 5);
  EXPECT_EQ(scan[4 * 12 + 1], 0);
  call(bi_delete_text, {t});
  frame();
  EXPECT_EQ(px(30, 32), 2);
  for (int r = 0; r < vga_al; r++) ASSERT_EQ(scan[4 * r + 1], 0) << r;
}

TEST_F(TextFrameTest, ScratchStringsAreEmptiedBeforeTextsAreDrawn) {
  put_literal(nullstring[0], "AB");
  call(bi_write, {0, 0, 0, 0, nullstring[0]});
  frame();
  EXPECT_EQ(texto[1].drawn_width, 0);
}

// A 2 x 2 graphic of colour 8 as process graphic 1000, centred at (0, 0).
int32_t add_square_process(int32_t z) {
  uint8_t *gr = alloc_loose_graphic(2, 2, 1);
  memset(graphic_pixels(gr), 8, 4);
  int32_t code = register_loose_graphic(gr);
  int32_t b = id_end == id_init ? id_start : id_end + iloc_len;
  id_end = b;
  int32_t *p = mem + b;
  memset(p, 0, 40 * 4);
  p[P_STATUS] = ST_ALIVE;
  p[P_SIZE] = 100;
  p[P_GRAPH] = code;
  p[P_X] = 10;
  p[P_Y] = 11;
  p[P_Z] = z;
  return b;
}

TEST_F(TextFrameTest, TextsAtTheirDepthAmongProcesses) {
  int32_t f = load_small();
  call(bi_write, {f, 10, 10, 0, str("A")});  // 'A' covers (10, 11) with colour 5
  struct Case {
    int32_t text_z, process_z;
    uint8_t seen;
  } cases[] = {
      {0, 0, 8},     // equal depths: the text layer is painted before processes
      {-1, 0, 5},    // the text is nearer
      {1, 0, 8},     // the text is further back
  };
  for (const Case &c : cases) {
    id_end = id_init;
    add_square_process(c.process_z);
    mem[W_TEXT_Z] = c.text_z;
    memcpy(copia, copia2, (size_t)vga_an * vga_al);
    paint_elements();
    EXPECT_EQ(px(10, 11), c.seen) << c.text_z << " vs " << c.process_z;
    graphics_init();
  }
}

TEST_F(TextFrameTest, TextsCoverThePointerAtTheSameDepth) {
  Element order[32];
  mem[W_TEXT_Z] = -512;
  call(bi_write, {0, 0, 0, 0, str("x")});
  int32_t n = paint_order(order);
  int text_at = -1, pointer_at = -1;
  for (int i = 0; i < n; i++) {
    if (order[i].kind == EL_TEXT) text_at = i;
    if (order[i].kind == EL_POINTER) pointer_at = i;
  }
  EXPECT_LT(pointer_at, text_at);
}

// ---------------------------------------------------------------------------
// A whole program

TEST(TextProgram, WriteAndWriteIntInAFrame) {
  // Writes "Hi" and a counter, counts frames, then reads the text table
  // through the engine's memory after exiting.
  std::string source = R"(
.global counter
.global second
process main
    params  0
    push    0
    push    10
    push    20
    push    0
    push    "Hi"
    builtin_drop write
    push    second
    push    0
    push    10
    push    30
    push    0
    push    counter
    builtin write_int
    store_drop
loop:
    push    counter
    post_inc
    drop
    frame
    push_global counter
    push    3
    lt
    jump_false done
    jump    loop
done:
    push    "done"
    push_global second
    builtin exit
    end
)";
  InProcessResult r = run_source_in_process(source);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(texto[2].kind, 1);
  EXPECT_EQ(texto[1].drawn_width, 12);
  EXPECT_EQ(texto[2].drawn_width, 6);  // the counter showed one digit
}

}  // namespace
