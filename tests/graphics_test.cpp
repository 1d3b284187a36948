// Graphic files: FPG, MAP and PCX loading into the graphic table, loose
// codes, new_map, the writers, and damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "display/palette.h"
#include "display/video.h"
#include "files/graphics.h"
#include "files/lookup.h"
#include "files/packfile.h"
#include "files/pcx.h"
#include "render/frame.h"
#include "render/sprite.h"
#include "support/run.h"
#include "support/resource_fixture.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/mem.h"

namespace {

using Bytes = std::string;

// Builds FPG, MAP and PCX files byte by byte, writes them into the fixture's dir, loads them with
// the file built-ins and checks the graphic table through graphic_find and the graphic_*
// accessors. record, fpg_file and map_file lay out the formats the loaders read, with put16 and
// put32 writing little-endian words; encode_pcx and ImageMagick's convert supply PCX files made
// elsewhere. error_of gives the error a call raises, and ignoring gives the call's result when
// that error is ignored. FPG loads return a file number, while MAP loads and new_map hand out
// loose codes from 1000 to 1999 under file 0.
void put16(Bytes &b, uint32_t v) { b += (char)(v & 255), b += (char)(v >> 8 & 255); }
// The low 16 bits go first, so the whole word comes out little-endian.
void put32(Bytes &b, uint32_t v) { put16(b, v & 0xFFFF), put16(b, v >> 16); }

// 256 colours of three 6-bit components, each 0..63; colour 0 stays black, and the seed shifts the
// rest so that files can carry distinct palettes.
Bytes palette_bytes(uint8_t seed) {
  Bytes p(768, 0);
  for (int i = 3; i < 768; i++) p[i] = (char)((i * 7 + seed) % 64);
  return p;
}

// One FPG record: its code, its size, its control points and a single fill byte used for all w*h
// pixels.
struct Rec {
  int32_t code, w, h;
  std::vector<std::pair<uint16_t, uint16_t>> points;
  uint8_t fill;
  int32_t length_adjust = 0;  // added to the record's stated length
};

// Record layout: code and length words, 44 padding bytes, then width at offset 52, height at 56
// and point count at 60, making a 64-byte head; the points, as 16-bit (x, y) pairs, and the pixels
// follow. A 2 x 2 record with no points states 64 + 4 = 68, which length_adjust can push past or
// short of the body.
Bytes record(const Rec &r) {
  Bytes b;
  Bytes body;
  for (auto &p : r.points) put16(body, p.first), put16(body, p.second);
  body += Bytes((size_t)r.w * r.h, (char)r.fill);
  put32(b, (uint32_t)r.code);
  put32(b, (uint32_t)(64 + body.size() + r.length_adjust));
  b += Bytes(44, 'd');
  put32(b, (uint32_t)r.w);
  put32(b, (uint32_t)r.h);
  put32(b, (uint32_t)r.points.size());
  return b + body;
}

// An eight-byte signature, the 768-byte palette and 576 zero bytes, so records start at offset
// 1352.
Bytes fpg_file(const std::vector<Rec> &recs, const Bytes &pal = palette_bytes(1)) {
  Bytes b("fpg\x1A\x0D\x0A\x00\x00", 8);
  b += pal + Bytes(576, 0);
  for (const Rec &r : recs) b += record(r);
  return b;
}

// MAP layout: width at 8, height at 10, the word 1 at 12, 32 zero bytes, the palette at 48, 576
// zero bytes at 816, the point count at 1392, then points and pixels; a 3 x 2 map with no points
// is 1394 + 6 bytes.
Bytes map_file(int w, int h, const std::vector<std::pair<uint16_t, uint16_t>> &points, const Bytes &pixels,
               const Bytes &pal = palette_bytes(1)) {
  Bytes b("map\x1A\x0D\x0A\x00\x00", 8);
  put16(b, (uint32_t)w);
  put16(b, (uint32_t)h);
  put32(b, 1);
  b += Bytes(32, 0) + pal + Bytes(576, 0);
  put16(b, (uint32_t)points.size());
  for (auto &p : points) put16(b, p.first), put16(b, p.second);
  return b + pixels;
}

class Graphics : public ResourceFixture {
 protected:
  // graphic looks up a code under a file number, and pixels_of copies width × height bytes so that
  // pixels can be compared after the table changes.
  uint8_t *graphic(int32_t file, int32_t code) { return graphic_find(file, code); }
  std::vector<uint8_t> pixels_of(const uint8_t *gr) {
    const uint8_t *px = graphic_pixels(const_cast<uint8_t *>(gr));
    return std::vector<uint8_t>(px, px + (size_t)graphic_width(gr) * graphic_height(gr));
  }
};

// The file's palette is copied into paleta and paleta_cargada is set; g12's first point (1, 2)
// becomes its centre, and code 4, never stored, is absent.
TEST_F(Graphics, FpgRecordsGoUnderTheirCodesAndPaletteIsTaken) {
  Bytes pal = palette_bytes(5);
  write_file(dir, "hero.fpg",
             fpg_file({{3, 4, 2, {}, 7}, {12, 3, 3, {{1, 2}, {0, 0}}, 9}, {3, 5, 5, {{0xFFFF, 1}}, 8}}, pal));
  EXPECT_EQ(call(bi_load_fpg, {name("hero.fpg")}), 0);
  EXPECT_EQ(memcmp(paleta, pal.data(), 768), 0);
  EXPECT_EQ(paleta_cargada, 1);
  uint8_t *g3 = graphic(0, 3), *g12 = graphic(0, 12);
  ASSERT_TRUE(g3 && g12);
  EXPECT_EQ(graphic_width(g3), 5);  // the later record with the same code wins
  int32_t cx, cy;
  graphic_center(g3, &cx, &cy);  // point 0 with x FFFF: the middle
  EXPECT_EQ(cx, 2);
  EXPECT_EQ(cy, 2);
  graphic_center(g12, &cx, &cy);
  EXPECT_EQ(cx, 1);
  EXPECT_EQ(cy, 2);
  EXPECT_EQ(pixels_of(g12), std::vector<uint8_t>(9, 9));
  EXPECT_EQ(graphic(0, 4), nullptr);
}

// A load returns the lowest free file number: 0, then 1, and 0 again after unload_fpg(0).
// Unloading a file drops its codes but not the loose 1000 from new_map, though that code is also
// looked up under file 0. The unused slot 5 and the numbers 64 and -1 all raise 109.
TEST_F(Graphics, EntriesAreReusedAndLooseGraphicsSurvive) {
  write_file(dir, "a.fpg", fpg_file({{1, 2, 2, {}, 1}}));
  EXPECT_EQ(call(bi_load_fpg, {name("a.fpg")}), 0);
  EXPECT_EQ(call(bi_load_fpg, {name("a.fpg")}), 1);
  int32_t loose = call(bi_new_map, {4, 4, 0, 0, 3});
  EXPECT_EQ(loose, 1000);
  EXPECT_EQ(call(bi_unload_fpg, {0}), 0);
  EXPECT_EQ(graphic(0, 1), nullptr);
  EXPECT_NE(graphic(0, 1000), nullptr);
  EXPECT_EQ(call(bi_load_fpg, {name("a.fpg")}), 0);
  EXPECT_NE(graphic(1, 1), nullptr);
  EXPECT_EQ(error_of([&] { call(bi_unload_fpg, {5}); }), 109);   // nothing loaded there
  EXPECT_EQ(error_of([&] { call(bi_unload_fpg, {64}); }), 109);
  EXPECT_EQ(error_of([&] { call(bi_unload_fpg, {-1}); }), 109);
}

// A code of 0 or 1000 ends the record walk, so record 1 before it is stored and record 2 after it
// never is, in either file.
TEST_F(Graphics, FpgWalkStopsAtCodesOutsideOneTo999) {
  write_file(dir, "w.fpg", fpg_file({{1, 1, 1, {}, 1}, {0, 1, 1, {}, 1}, {2, 1, 1, {}, 1}}));
  write_file(dir, "v.fpg", fpg_file({{1, 1, 1, {}, 1}, {1000, 1, 1, {}, 1}, {2, 1, 1, {}, 1}}));
  EXPECT_EQ(call(bi_load_fpg, {name("w.fpg")}), 0);
  EXPECT_EQ(call(bi_load_fpg, {name("v.fpg")}), 1);
  for (int f : {0, 1}) {
    EXPECT_NE(graphic(f, 1), nullptr);
    EXPECT_EQ(graphic(f, 2), nullptr);
  }
}

// With no points, or with point 0 at x 0xFFFF, the centre is the middle, (3 / 2, 2 / 2) = (1, 1);
// otherwise point 0 is the centre. Each load takes the next loose code, and unload_map returns its
// argument and does nothing outside 1000..1999.
TEST_F(Graphics, MapCentresAndPixels) {
  Bytes px = "abcdef";
  write_file(dir, "none.map", map_file(3, 2, {}, px));
  write_file(dir, "ffff.map", map_file(3, 2, {{0xFFFF, 0}}, px));
  write_file(dir, "pt.map", map_file(3, 2, {{2, 1}, {0, 0}}, px));
  int32_t a = call(bi_load_map, {name("none.map")}), b = call(bi_load_map, {name("ffff.map")}),
          c = call(bi_load_map, {name("pt.map")});
  EXPECT_EQ(a, 1000);
  EXPECT_EQ(b, 1001);
  EXPECT_EQ(c, 1002);
  int32_t cx, cy;
  for (int32_t code : {a, b}) {
    graphic_center(graphic(0, code), &cx, &cy);
    EXPECT_EQ(cx, 1);
    EXPECT_EQ(cy, 1);
  }
  graphic_center(graphic(0, c), &cx, &cy);
  EXPECT_EQ(cx, 2);
  EXPECT_EQ(cy, 1);
  EXPECT_EQ(graphic_num_points(graphic(0, c)), 2);
  EXPECT_EQ(pixels_of(graphic(0, c)), std::vector<uint8_t>(px.begin(), px.end()));
  EXPECT_EQ(call(bi_unload_map, {c}), c);
  EXPECT_EQ(graphic(0, c), nullptr);
  EXPECT_EQ(call(bi_unload_map, {5}), 5);  // outside 1000..1999: ignored
}

TEST_F(Graphics, LooseCodeNumbering) {
  // new_map(w, h, cx, cy, colour) refuses a centre outside the picture, here cx 10 on width 10,
  // with 155.
  EXPECT_EQ(error_of([&] { call(bi_new_map, {10, 10, 10, 0, 5}); }), 155);
  EXPECT_EQ(call(bi_new_map, {10, 10, 9, 9, 5}), 1000);
  EXPECT_EQ(call(bi_new_map, {10, 10, 9, 9, 5}), 1001);
  EXPECT_EQ(next_map_code, 1001);
  call(bi_unload_map, {1000});
  EXPECT_EQ(call(bi_new_map, {1, 1, 0, 0, 0}), 1002);  // the search starts at 1001
  // Fill the rest: the search wraps past 1999 and finds 1000 last.
  for (int32_t code = 1003; code <= 1999; code++) ASSERT_EQ(call(bi_new_map, {1, 1, 0, 0, 0}), code);
  EXPECT_EQ(call(bi_new_map, {1, 1, 0, 0, 0}), 1000);
  // All 1000 taken: refused at once.
  EXPECT_EQ(ignoring(ERR_NO_LOOSE_CODE, bi_new_map, {1, 1, 0, 0, 0}), 0);
  EXPECT_EQ(error_of([&] { call(bi_new_map, {1, 1, 0, 0, 0}); }), ERR_NO_LOOSE_CODE);
  write_file(dir, "m.map", map_file(1, 1, {}, "x"));
  // load_map draws from the same pool of loose codes, so it fails the same way when none is free.
  EXPECT_EQ(error_of([&] { call(bi_load_map, {name("m.map")}); }), ERR_NO_LOOSE_CODE);
}

// Width 0 or 32769 raises 153, colour 256 raises 154 and centre y -1 raises 155; a valid map is
// filled with its colour and keeps the centre it was given.
TEST_F(Graphics, NewMapChecks) {
  EXPECT_EQ(error_of([&] { call(bi_new_map, {0, 10, 0, 0, 1}); }), 153);
  EXPECT_EQ(error_of([&] { call(bi_new_map, {32769, 1, 0, 0, 1}); }), 153);
  EXPECT_EQ(error_of([&] { call(bi_new_map, {5, 5, 0, 0, 256}); }), 154);
  EXPECT_EQ(error_of([&] { call(bi_new_map, {5, 5, 0, -1, 1}); }), 155);
  int32_t code = call(bi_new_map, {3, 2, 2, 1, 77});
  uint8_t *gr = graphic(0, code);
  EXPECT_EQ(pixels_of(gr), std::vector<uint8_t>(6, 77));
  int32_t cx, cy;
  graphic_center(gr, &cx, &cy);
  EXPECT_EQ(cx, 2);
  EXPECT_EQ(cy, 1);
}

// encode_pcx writes a 128-byte header, the run-length rows, 0x0C and the palette with each 6-bit
// value times 4. The pixels 5, 5 become 0xC2 0x05, a count of 2 in the low six bits; 200 has its
// top two bits set, so it must go out as a one-count run, 0xC1 0xC8, rather than as a literal.
TEST_F(Graphics, RunLengthOfTheThreeByOneExample) {
  const uint8_t px[3] = {5, 5, 200};
  std::vector<uint8_t> f = encode_pcx(px, 3, 1, paleta);
  ASSERT_EQ(f.size(), 128u + 4 + 1 + 768);
  EXPECT_EQ(std::vector<uint8_t>(f.begin() + 128, f.begin() + 133), (std::vector<uint8_t>{0xC2, 0x05, 0xC1, 0xC8, 0x0C}));
  EXPECT_EQ(f[128 + 5 + 3 * 15], 252);  // colour 15's red, 63, written times 4
  // Runs stop at 63 bytes and at the end of a row.
  std::vector<uint8_t> row(70, 9);
  // Each 35-pixel row becomes its own run, 0xC0 | 35 = 0xE3, rather than one run of 70.
  std::vector<uint8_t> g = encode_pcx(row.data(), 35, 2, paleta);
  EXPECT_EQ(std::vector<uint8_t>(g.begin() + 128, g.begin() + 133), (std::vector<uint8_t>{0xE3, 9, 0xE3, 9, 0x0C}));
}

TEST_F(Graphics, PcxRunsEndAtTheirScanline) {
  // 3 x 2 pictures stored with 4 bytes per line: the fourth byte of each
  // line is dropped, and a run longer than what is left of its line is cut.
  std::string pcx(128, 0);
  // Header: version 5, run-length coding, 8 bits per pixel, xmax 2 and ymax 1 for 3 x 2, one
  // plane, and 4 bytes per line.
  pcx[0] = 0x0A, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8, pcx[8] = 2, pcx[10] = 1, pcx[65] = 1, pcx[66] = 4;
  // 0xC9 0x07 is a run of nine 7s, cut to the four bytes of line one; line two is 1, 2, 3 and then
  // 0xC1 0xC9, a single byte 0xC9 as the dropped fourth byte.
  std::string data("\xC9\x07" "\x01\x02\x03\xC1\xC9", 7);
  std::string pal(768, 0);
  pal[3 * 7] = (char)252;  // colour 7 red 63
  write_file(dir, "runs.pcx", pcx + data + "\x0c" + pal);
  int32_t code = call(bi_load_map, {name("runs.pcx")});
  ASSERT_EQ(code, 1000);
  EXPECT_EQ(pixels_of(graphic(0, code)), (std::vector<uint8_t>{7, 7, 7, 1, 2, 3}));
  // The palette after 0x0C holds 8-bit values that are read back divided by 4, so 252 becomes 63.
  EXPECT_EQ(paleta[3 * 7], 63);
}

TEST_F(Graphics, PcxWrittenByImageMagickLoads) {
  // 7 x 2 with colours whose components are multiples of 4, so their 6-bit
  // values are exact.
  const char *colours[] = {"#FC0000", "#00FC00", "#0000FC", "#FCFC00", "#000000", "#808080", "#400020"};
  std::string cmd = "convert -size 7x2 xc:white";
  // Pixel i takes colour (i*3) % 7; since 3 and 7 share no factor, each row of seven uses every
  // colour once.
  for (int i = 0; i < 14; i++) cmd += " -fill '" + std::string(colours[(i * 3) % 7]) + "' -draw 'point " +
                                      std::to_string(i % 7) + "," + std::to_string(i / 7) + "'";
  ASSERT_EQ(run_command(dir, cmd + " -type Palette -colors 16 pic.pcx").status, 0);
  int32_t code = call(bi_load_map, {name("pic.pcx")});
  ASSERT_EQ(code, 1000);
  uint8_t *gr = graphic(0, code);
  ASSERT_EQ(graphic_width(gr), 7);
  ASSERT_EQ(graphic_height(gr), 2);
  const uint8_t *px = graphic_pixels(gr);
  for (int i = 0; i < 14; i++) {
    unsigned r, g, b;
    // Each expected component is the hex pair shifted right by 2, which is exact because every
    // component is a multiple of 4.
    sscanf(colours[(i * 3) % 7] + 1, "%2x%2x%2x", &r, &g, &b);
    const uint8_t *c = paleta + 3 * px[i];
    EXPECT_EQ(c[0], r >> 2) << "pixel " << i;
    EXPECT_EQ(c[1], g >> 2) << "pixel " << i;
    EXPECT_EQ(c[2], b >> 2) << "pixel " << i;
  }
}

TEST_F(Graphics, PcxAndMapWrittenByTheEngineReadBack) {
  // A 5 x 3 map: pixels 0 to 6 are set to 200 and each later pixel i to i × 16; both save calls
  // return 1.
  int32_t code = call(bi_new_map, {5, 3, 0, 0, 0});
  uint8_t *px = graphic_pixels(graphic(0, code));
  for (int i = 0; i < 15; i++) px[i] = (uint8_t)(i < 7 ? 200 : i * 16);
  EXPECT_EQ(call(bi_save_pcx, {0, code, name("shot.pcx")}), 1);
  EXPECT_EQ(call(bi_save_map, {0, code, name("copy.map")}), 1);
  // ImageMagick reads the engine's PCX with the engine's colours.
  RunResult r = run_command(dir, "convert shot.pcx -depth 8 rgb:-");
  ASSERT_EQ(r.status, 0);
  // 45 bytes: 15 pixels of three 8-bit components, each the palette's 6-bit value times 4.
  ASSERT_EQ(r.out.size(), 45u);
  for (int i = 0; i < 15; i++)
    for (int k = 0; k < 3; k++)
      EXPECT_EQ((uint8_t)r.out[3 * i + k], (uint8_t)(paleta[3 * px[i] + k] * 4)) << i;
  // The engine reads both files back to the same pixels.
  for (const char *file : {"shot.pcx", "copy.map"}) {
    int32_t again = call(bi_load_map, {name(file)});
    ASSERT_GT(again, 0) << file;
    EXPECT_EQ(pixels_of(graphic(0, again)), pixels_of(graphic(0, code))) << file;
  }
  // save_map keeps no control points.
  Bytes m = read_file(dir + "/copy.map");
  // A 1394-byte head plus the 5 × 3 pixels, with the point count at 1392.
  EXPECT_EQ(m.size(), 1394u + 15);
  EXPECT_EQ(m.substr(1392, 2), Bytes(2, 0));
  // The 576 bytes from 816 are read here as records of 36 bytes; this checks byte 4 of record 3.
  EXPECT_EQ((uint8_t)m[816 + 36 * 3 + 4], 48);  // colour-range record 3
}

// Saving the unused code 1500 raises 121 and file number 64 raises 109; a name that is a directory
// path raises 123, and a 300-character name fails the same way, returning 0 when 123 is ignored.
TEST_F(Graphics, SaveErrors) {
  EXPECT_EQ(error_of([&] { call(bi_save_map, {0, 1500, name("x.map")}); }), 121);
  EXPECT_EQ(error_of([&] { call(bi_save_pcx, {64, 1, name("x.pcx")}); }), 109);
  int32_t code = call(bi_new_map, {2, 2, 0, 0, 1});
  EXPECT_EQ(error_of([&] { call(bi_save_map, {0, code, name("no/such/dir/")}); }), 123);
  EXPECT_EQ(ignoring(123, bi_save_pcx, {0, code, name(std::string(300, 'n'))}), 0);
}

TEST_F(Graphics, LoadScreenFillsTheBackground) {
  // load_screen needs the frame buffers and render_init first.
  alloc_frame_buffers();
  render_init();  // regions, and the painting load_screen asks for
  // copia2 is filled with 99 so the checks show what load_screen writes: the 4 x 3 picture at the
  // top left with row stride vga_an, and 0 in the bytes checked outside it.
  memset(copia2, 99, (size_t)vga_an * vga_al);
  Bytes px(4 * 3, 0);
  for (int i = 0; i < 12; i++) px[i] = (char)(i + 1);
  write_file(dir, "bg.map", map_file(4, 3, {{3, 2}}, px));
  EXPECT_EQ(call(bi_load_screen, {name("bg.map")}), 0);
  EXPECT_EQ(copia2[0], 1);
  EXPECT_EQ(copia2[3], 4);
  EXPECT_EQ(copia2[2 * vga_an + 3], 12);
  EXPECT_EQ(copia2[4], 0);
  EXPECT_EQ(copia2[(size_t)vga_an * vga_al - 1], 0);
  EXPECT_EQ(graphic(0, 1000), nullptr);  // loaded and removed again
}

TEST_F(Graphics, NotFoundAndWrongKind) {
  // A missing file raises 105 for FPG and 143 for MAP; content of the wrong kind raises 106 or
  // 144, and with that error ignored the call returns the name it was given.
  EXPECT_EQ(error_of([&] { call(bi_load_fpg, {name("none.fpg")}); }), 105);
  EXPECT_EQ(error_of([&] { call(bi_load_map, {name("none.map")}); }), 143);
  write_file(dir, "text.fpg", "just text");
  int32_t n = name("text.fpg");
  EXPECT_EQ(error_of([&] { call(bi_load_fpg, {n}); }), 106);
  EXPECT_EQ(ignoring(106, bi_load_fpg, {n}), n);  // the name is the fallback result
  EXPECT_EQ(g[0].fpg, nullptr);
  int32_t m = name("text.fpg");
  EXPECT_EQ(ignoring(144, bi_load_map, {m}), m);
}

// Damaged files: each is refused with its error (the name as result after
// 106 and 144) or loads what is sound; nothing is read outside the file.
TEST_F(Graphics, DamagedFiles) {
  // A sound 4 x 4 map with one point is 1394 + 4 + 16 = 1414 bytes, so cutting at 1000 ends inside
  // the head and dropping one byte cuts the last pixel.
  Bytes good_map = map_file(4, 4, {{1, 1}}, Bytes(16, 'p'));
  Bytes pcx;
  {
    uint8_t px[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<uint8_t> f = encode_pcx(px, 4, 3, paleta);
    pcx.assign(f.begin(), f.end());
  }
  // Returns a copy holding a little-endian 16-bit value at offset at: 8 and 10 are the MAP width
  // and height and 1392 its point count, while in the PCX 4 to 10 hold xmin, ymin, xmax and ymax
  // and 66 the bytes per line.
  auto with16 = [](Bytes b, size_t at, uint32_t v) {
    b[at] = (char)(v & 255);
    b[at + 1] = (char)(v >> 8);
    return b;
  };
  struct Case {
    const char *what;
    Bytes bytes;
    int error;
  };
  std::vector<Case> maps = {
      {"MAP cut inside its header", good_map.substr(0, 1000), 144},
      {"MAP cut inside its pixels", good_map.substr(0, good_map.size() - 1), 144},
      {"MAP claiming 65535 points", with16(good_map, 1392, 0xFFFF), 144},
      {"MAP of width 0", with16(good_map, 8, 0), 144},
      {"MAP claiming 65535 x 65535", with16(with16(good_map, 8, 0xFFFF), 10, 0xFFFF), 144},
      {"PCX cut inside its header", pcx.substr(0, 100), 144},
      {"PCX cut inside its data", pcx.substr(0, 130), 144},
      {"PCX without its palette", pcx.substr(0, pcx.size() - 10), 144},
      {"PCX of no size", with16(pcx, 8, 0xFFFF), 144},
      {"PCX with lines shorter than the picture", with16(pcx, 66, 2), 144},
      {"PCX claiming 65536 x 65536", with16(with16(with16(with16(pcx, 4, 0x8000), 6, 0x8000), 8, 0x7FFF), 10, 0x7FFF), 144},
      {"empty file", Bytes(), 144},
  };
  // Each damaged file raises 144, returns its name when 144 is ignored, leaves code 1000 free and
  // is not written to.
  for (const Case &c : maps) {
    write_file(dir, "bad.map", c.bytes);
    int32_t n = name("bad.map");
    EXPECT_EQ(error_of([&] { call(bi_load_map, {n}); }), c.error) << c.what;
    EXPECT_EQ(ignoring(c.error, bi_load_map, {n}), n) << c.what;
    EXPECT_EQ(graphic(0, 1000), nullptr) << c.what;
    EXPECT_EQ(read_file(dir + "/bad.map"), c.bytes) << c.what << ": the file changed";
  }

  // FPG records that run past the end or contradict their length: the walk
  // keeps the sound records before them.
  std::vector<Case> fpgs = {
      {"length past the end", fpg_file({{1, 2, 2, {}, 4}, {2, 2, 2, {}, 4, 1}}), 0},
      {"length shorter than the pixels", fpg_file({{1, 2, 2, {}, 4}, {2, 8, 8, {}, 4, -10}, {3, 1, 1, {}, 1}}), 0},
      {"negative width", fpg_file({{1, 2, 2, {}, 4}}) + record({2, 2, 2, {}, 4}).replace(52, 4, "\xfe\xff\xff\xff"), 0},
      {"huge point count", fpg_file({{1, 2, 2, {}, 4}}) + record({2, 1, 1, {}, 1}).replace(60, 4, "\xff\xff\xff\x7f"), 0},
      {"record header cut", fpg_file({{1, 2, 2, {}, 4}}) + record({2, 1, 1, {}, 1}).substr(0, 40), 0},
  };
  // Each damaged FPG still loads: record 1, before the damage, stays, records 2 and 3 are dropped,
  // and the file is then unloaded so that the next case gets a fresh file number.
  for (const Case &c : fpgs) {
    write_file(dir, "bad.fpg", c.bytes);
    int32_t file = call(bi_load_fpg, {name("bad.fpg")});
    EXPECT_NE(graphic(file, 1), nullptr) << c.what;
    EXPECT_EQ(graphic(file, 2), nullptr) << c.what;
    EXPECT_EQ(graphic(file, 3), nullptr) << c.what;
    call(bi_unload_fpg, {file});
  }
  // 1000 bytes end inside the 1352-byte head, so the file is refused with 106 rather than loaded
  // empty.
  write_file(dir, "short.fpg", fpg_file({}).substr(0, 1000));
  EXPECT_EQ(error_of([&] { call(bi_load_fpg, {name("short.fpg")}); }), 106);
}

TEST_F(Graphics, PackfileReadErrors) {
  // A packfile whose entry does not inflate: error 100; an empty entry: 200.
  Bytes head("dat\x1A\x0D\x0A\x00\x01", 8);
  uint32_t sig = pack_signature(mem);
  put32(head, sig), put32(head, 0), put32(head, 0), put32(head, 2);
  Bytes dir1 = Bytes("A.FPG") + Bytes(11, 0);
  put32(dir1, 24 + 56), put32(dir1, 4), put32(dir1, 100);
  Bytes dir2 = Bytes("B.MAP") + Bytes(11, 0);
  put32(dir2, 24 + 56 + 4), put32(dir2, 8), put32(dir2, 0);
  Bytes empty_stream("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
  // A.FPG points at the four junk bytes, and B.MAP at the eight-byte stream after them.
  write_file(dir, "p.dat", head + dir1 + dir2 + "junk" + empty_stream);
  busca_packfile();
  ASSERT_EQ(npackfiles, 2);
  // The names are looked up as a.fpg and b.map and still find the entries stored as A.FPG and
  // B.MAP.
  EXPECT_EQ(error_of([&] { call(bi_load_fpg, {name("a.fpg")}); }), 100);
  EXPECT_EQ(error_of([&] { call(bi_load_map, {name("b.map")}); }), 200);
  packfile_reset();
}

}  // namespace
