// Palettes: fades, nearest colours, palettes from files, forcing and
// remapping, the palette built-ins and the translucency table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "display/ghost.h"
#include "display/palette.h"
#include "files/graphics.h"
#include "files/lookup.h"
#include "files/packfile.h"
#include "files/pcx.h"
#include "support/run.h"
#include "support/resource_fixture.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/mem.h"

namespace {

std::string with_magic(const char *kind, const std::string &pal, size_t pad) {
  return std::string(kind, 3) + std::string("\x1A\x0D\x0A\x00\x00", 5) + std::string(pad, 0) + pal;
}

// A palette where colour i is (i / 4, 63 - i / 4, (i * 5) % 64).
std::string test_palette(int shift = 0) {
  std::string p(768, 0);
  for (int i = 0; i < 256; i++) {
    p[3 * i] = (char)((i + shift) / 4 % 64);
    p[3 * i + 1] = (char)(63 - (i + shift) / 4 % 64);
    p[3 * i + 2] = (char)((i * 5 + shift) % 64);
  }
  return p;
}

class Palette : public ResourceFixture {
 protected:
  void SetUp() override {
    ResourceFixture::SetUp();
    system_font_pixels = nullptr;
    last_c1 = 1;
    palette_init();
  }

  void TearDown() override {
    system_font_pixels = nullptr;
    process_palette = nullptr;
    ResourceFixture::TearDown();
  }

  // Runs frames' palette steps until the fade is over; returns how many.
  int frames_until_still() {
    int n = 0;
    while (dacout_r != now_dacout_r || dacout_g != now_dacout_g || dacout_b != now_dacout_b) {
      palette_frame_step();
      if (++n > 1000) break;
    }
    return n;
  }
  bool paleta_is(const std::string &p) { return memcmp(paleta, p.data(), 768) == 0; }
};

TEST_F(Palette, StartFadesInFromBlackOverTheDefaultPalette) {
  EXPECT_EQ(memcmp(paleta, system_dac, 768), 0);
  EXPECT_EQ(now_dacout_r, 56);  // installing the palette made the first step
  EXPECT_EQ(frames_until_still(), 7);
  EXPECT_EQ(memcmp(dac, paleta, 768), 0);
  EXPECT_EQ(mem[W_FADING], 1);
  palette_frame_step();
  EXPECT_EQ(mem[W_FADING], 0);
}

TEST_F(Palette, FadesReachTheirTargets) {
  frames_until_still();
  palette_frame_step();  // the frame after the fade ended clears the fading word
  EXPECT_EQ(call(bi_fade, {100, 100, 100, 3}), 0);
  EXPECT_EQ(mem[W_FADING], 0) << "no change asked";

  call(bi_fade, {0, 0, 0, 8});
  EXPECT_EQ(mem[W_FADING], 1);
  EXPECT_EQ(frames_until_still(), 8);
  for (int i = 0; i < 768; i++) ASSERT_EQ(dac[i], 0);

  call(bi_fade, {200, 200, 200, 64});
  EXPECT_EQ(frames_until_still(), 2);  // black to normal, normal to white
  for (int i = 0; i < 768; i++) ASSERT_EQ(dac[i], 63);

  call(bi_fade, {50, 150, 300, 1000});
  EXPECT_EQ(dacout_r, 32);
  EXPECT_EQ(dacout_g, -32);
  EXPECT_EQ(dacout_b, -64);  // clamped to 200 %

  call(bi_fade, {0, 0, 0, 0});
  palette_frame_step();
  palette_frame_step();
  EXPECT_EQ(now_dacout_r, -64) << "speed 0 never moves";
  EXPECT_EQ(mem[W_FADING], 1);

  call(bi_fade_on, {});
  dacout_speed = 8;
  EXPECT_EQ(frames_until_still(), 8);
  call(bi_fade_off, {});
  EXPECT_EQ(frames_until_still(), 8);
  EXPECT_EQ(now_dacout_g, 64);
}

TEST_F(Palette, ComponentsAgainstOffsets) {
  paleta[3] = 40;
  now_dacout_r = dacout_r = 50;
  set_paleta();
  EXPECT_EQ(dac[3], 0);
  now_dacout_r = dacout_r = -30;
  set_paleta();
  EXPECT_EQ(dac[3], 63);
}

TEST_F(Palette, FindColor) {
  EXPECT_EQ(last_c1, 15);  // white of the default palette is the font's ink
  EXPECT_EQ(call(bi_find_color, {0, 0, 0}), 240);  // colour 0 is never a result
  EXPECT_EQ(call(bi_find_color, {63, 63, 63}), 63) << "15 is skipped; 63 (14, 63, 63) is next";
  EXPECT_EQ(call(bi_find_color, {-63, 64 + 63, 63}), call(bi_find_color, {63, 63, 63}));  // |v| mod 64
  EXPECT_EQ(call(bi_find_color, {0x3F, 0, 0}), 22);  // first of the equal reds (22 and 229)
  EXPECT_EQ(find_col, 22);
}

TEST_F(Palette, SystemFontIsRecolouredWhiteWithABlackShadow) {
  static uint8_t font[SYSTEM_FONT_PIXELS];
  memset(font, 0, sizeof font);
  font[0] = 1;  // ink then background: shadow on pixel 1
  font[3] = font[4] = 1;  // two ink pixels: shadow only after the second
  font[7] = 1;  // last pixel of a row of 8: no shadow
  system_font_pixels = font;
  last_c1 = 1;
  palette_init();
  uint8_t white = 15, black = 240;
  EXPECT_EQ(last_c1, white);
  EXPECT_EQ(font[0], white);
  EXPECT_EQ(font[1], black);
  EXPECT_EQ(font[2], 0);
  EXPECT_EQ(font[3], white);
  EXPECT_EQ(font[4], white);
  EXPECT_EQ(font[5], black);
  EXPECT_EQ(font[7], white);
  EXPECT_EQ(font[8], 0);
}

TEST_F(Palette, LoadPalFromEveryKind) {
  std::string p1 = test_palette(1), p2 = test_palette(2), p3 = test_palette(3), p4 = test_palette(4);
  write_file(dir, "a.pal", with_magic("pal", p1, 0) + std::string(576, 0));
  write_file(dir, "b.fpg", with_magic("fpg", p2, 0) + std::string(576, 0));
  write_file(dir, "c.fnt", with_magic("fnt", p3, 0) + std::string(5000, 0));
  write_file(dir, "d.map", with_magic("map", p4, 40) + std::string(600, 0));
  std::string pcx(128 + 30, 0);
  pcx[2] = 1, pcx[3] = 8, pcx[65] = 1;
  std::string wide(768, 0);
  for (int i = 0; i < 768; i++) wide[i] = (char)(p1[i] * 4 + 3);  // low bits are dropped
  write_file(dir, "e.pcx", pcx + "\x0c" + wide);

  EXPECT_EQ(call(bi_load_pal, {name("a.pal")}), 1);
  EXPECT_TRUE(paleta_is(p1));
  EXPECT_EQ(paleta_cargada, 1);
  EXPECT_EQ(call(bi_load_pal, {name("b.fpg")}), 1);
  EXPECT_TRUE(paleta_is(p2));
  EXPECT_EQ(call(bi_load_pal, {name("c.fnt")}), 1);
  EXPECT_TRUE(paleta_is(p3));
  EXPECT_EQ(call(bi_load_pal, {name("d.map")}), 1);
  EXPECT_TRUE(paleta_is(p4));
  EXPECT_EQ(call(bi_load_pal, {name("e.pcx")}), 1);
  EXPECT_TRUE(paleta_is(p1));
}

TEST_F(Palette, LoadPalErrorsLeaveThePalette) {
  write_file(dir, "short.pal", with_magic("pal", test_palette().substr(0, 700), 0));
  write_file(dir, "text.pal", "hello");
  write_file(dir, "short.pcx", std::string("\x0a\x05\x01\x08", 4) + std::string(62, 1));
  struct Case {
    const char *file;
    int error;
  } cases[] = {{"short.pal", 103}, {"text.pal", 103}, {"short.pcx", 103}, {"none.pal", 102}};
  for (const Case &c : cases) {
    int32_t n = name(c.file);
    EXPECT_EQ(error_of([&] { call(bi_load_pal, {n}); }), c.error) << c.file;
    omitidos[nomitidos++] = c.error;
    EXPECT_EQ(call(bi_load_pal, {n}), 0) << c.file;
    nomitidos--;
    EXPECT_EQ(memcmp(paleta, system_dac, 768), 0) << c.file;
  }
}

TEST_F(Palette, FirstGraphicFilePaletteIsTakenWithAFadeAndThenKept) {
  frames_until_still();
  std::string p1 = test_palette(1), p2 = test_palette(9);
  auto fpg = [](const std::string &pal, uint8_t pixel) {
    std::string rec(64, 0);
    rec[0] = 1;
    rec[4] = 65;
    rec[52] = 1, rec[56] = 1;
    return with_magic("fpg", pal, 0) + std::string(576, 0) + rec + std::string(1, (char)pixel);
  };
  write_file(dir, "one.fpg", fpg(p1, 5));
  write_file(dir, "two.fpg", fpg(p2, 5));
  EXPECT_EQ(call(bi_load_fpg, {name("one.fpg")}), 0);
  EXPECT_TRUE(paleta_is(p1));
  // The change faded out one step and turned round into a fade-in.
  EXPECT_EQ(now_dacout_r, 8);
  EXPECT_EQ(dacout_r, 0);
  EXPECT_EQ(mem[W_FADING], 1);
  EXPECT_EQ(call(bi_load_fpg, {name("two.fpg")}), 1);
  EXPECT_TRUE(paleta_is(p1)) << "the second file's palette is not taken";
  EXPECT_EQ(graphic_pixels(graphic_find(1, 1))[0], 5) << "nor are its pixels remapped";

  // Forced: load_pal is refused and later files are remapped.
  write_file(dir, "p.pal", with_magic("pal", p1, 0));
  EXPECT_EQ(call(bi_force_pal, {name("p.pal")}), 1);
  EXPECT_EQ(adaptar_paleta, 1);
  EXPECT_EQ(error_of([&] { call(bi_load_pal, {name("p.pal")}); }), 183);
  EXPECT_EQ(call(bi_load_fpg, {name("two.fpg")}), 2);
  uint8_t want = find_color((uint8_t)p2[15], (uint8_t)p2[16], (uint8_t)p2[17]);
  EXPECT_EQ(graphic_pixels(graphic_find(2, 1))[0], want);
  EXPECT_NE(want, 5);
  EXPECT_EQ(call(bi_force_pal, {0}), 0);
  EXPECT_EQ(adaptar_paleta, 0);
}

TEST_F(Palette, SetColorAndRollPalette) {
  int32_t seen = activar_paleta;
  EXPECT_EQ(seen, 0);
  EXPECT_EQ(call(bi_set_color, {-258, 64 + 10, -20, 63}), -258);
  EXPECT_EQ(paleta[6], 10);
  EXPECT_EQ(paleta[7], 20);
  EXPECT_EQ(paleta[8], 63);
  EXPECT_EQ(activar_paleta, 1);

  uint8_t before[768];
  memcpy(before, paleta, 768);
  EXPECT_EQ(call(bi_roll_palette, {250, 20, 1}), 250);
  for (int k = 0; k < 6; k++)
    EXPECT_EQ(memcmp(paleta + 3 * (250 + (k + 1) % 6), before + 3 * (250 + k), 3), 0) << k;
  EXPECT_EQ(memcmp(paleta, before, 3 * 250), 0);
  call(bi_roll_palette, {250, 6, -1});
  EXPECT_EQ(memcmp(paleta, before, 768), 0);
  call(bi_roll_palette, {10, 0, 5});  // nothing to rotate
  EXPECT_EQ(memcmp(paleta, before, 768), 0);
}

TEST_F(Palette, ConvertPalette) {
  int32_t code = call(bi_new_map, {2, 2, 0, 0, 7});
  int32_t table = 20000;
  for (int i = 0; i < 256; i++) mem[table + i] = 0x1100 + 255 - i;
  EXPECT_EQ(call(bi_convert_palette, {0, code, table}), 0);
  EXPECT_EQ(graphic_pixels(graphic_find(0, code))[3], 248);
  EXPECT_EQ(error_of([&] { call(bi_convert_palette, {0, code, kImemMax - 100}); }), 136);
  EXPECT_EQ(error_of([&] { call(bi_convert_palette, {0, code, 0}); }), 136);
  EXPECT_EQ(error_of([&] { call(bi_convert_palette, {0, 999, table}); }), 121);
  EXPECT_EQ(error_of([&] { call(bi_convert_palette, {70, 1, table}); }), 109);
  int32_t block = call(bi_malloc, {300});
  for (int i = 0; i < 256; i++) mem[block + i] = i ^ 1;
  call(bi_convert_palette, {0, code, block});
  EXPECT_EQ(graphic_pixels(graphic_find(0, code))[0], 249);
}

TEST_F(Palette, FoldSeesEveryByte) {
  // A change of any one byte, by any amount, changes the fold.
  std::string a = test_palette();
  const uint8_t *pa = reinterpret_cast<const uint8_t *>(a.data());
  uint32_t fold = palette_fold(pa);
  for (int i = 0; i < 768; i++)
    for (int delta : {1, 2, 31, 64, 128, 255}) {
      std::string b = a;
      b[i] = (char)((uint8_t)b[i] + delta);
      ASSERT_NE(palette_fold(reinterpret_cast<const uint8_t *>(b.data())), fold) << "byte " << i;
    }
}

TEST_F(Palette, FilePaletteDifferingOnlyInItsFirstBytesIsRemapped) {
  // Forced to p1, a graphic file whose palette is p1 but for colour 1 (made
  // the colour of 200) has its pixels of colour 1 remapped to 200.
  frames_until_still();
  std::string p1 = test_palette(1), p3 = p1;
  p3.replace(3, 3, p1.substr(3 * 200, 3));
  write_file(dir, "p.pal", with_magic("pal", p1, 0));
  EXPECT_EQ(call(bi_force_pal, {name("p.pal")}), 1);
  std::string rec(64, 0);
  rec[0] = 1, rec[4] = 66, rec[52] = 2, rec[56] = 1;
  write_file(dir, "three.fpg", with_magic("fpg", p3, 0) + std::string(576, 0) + rec + std::string("\x01\x05", 2));
  int32_t file = call(bi_load_fpg, {name("three.fpg")});
  const uint8_t *px = graphic_pixels(graphic_find(file, 1));
  EXPECT_EQ(px[0], 200);
  EXPECT_EQ(px[1], find_color((uint8_t)p3[15], (uint8_t)p3[16], (uint8_t)p3[17]));
  EXPECT_EQ(call(bi_force_pal, {0}), 0);
}

TEST_F(Palette, HooksRunAroundPaletteChanges) {
  static int palette_calls, active_calls;
  palette_calls = active_calls = 0;
  process_palette = [] {
    palette_calls++;
    paleta[3] = 33;  // the hook may change the palette before it is used
  };
  process_active_palette = [] { active_calls++; };
  now_dacout_r = dacout_r = 0;
  nueva_paleta();
  process_palette = nullptr;
  process_active_palette = nullptr;
  EXPECT_EQ(palette_calls, 1);
  EXPECT_EQ(active_calls, 1);
  EXPECT_EQ(dac[3], 33);
}

TEST(Ghost, IdentityRowDiagonalAndSymmetry) {
  for (int seed = 0; seed < 3; seed++) {
    for (int i = 0; i < 768; i++) paleta[i] = seed == 0 ? system_dac[i] : (uint8_t)((i * 37 + seed * 11) % 64);
    rebuild_ghost();
    for (int b = 0; b < 256; b++) ASSERT_EQ(ghost[b], b);
    for (int i = 0; i < 256; i++) ASSERT_EQ(ghost[i * 256 + i], i);
    for (int a = 1; a < 256; a++)
      for (int b = 1; b < 256; b++) ASSERT_EQ(ghost[a * 256 + b], ghost[b * 256 + a]);
  }
}

TEST(Ghost, MixesAreNearTheirTarget) {
  memcpy(paleta, system_dac, 768);
  rebuild_ghost();
  // White (15) over black (240) is searched at (31, 31, 31): grey 7
  // (29, 29, 29) lies in that cube, so the result is no farther.
  int d7 = 3 * 2 * 2;
  const uint8_t *c = paleta + 3 * ghost[15 * 256 + 240];
  int d = (c[0] - 31) * (c[0] - 31) + (c[1] - 31) * (c[1] - 31) + (c[2] - 31) * (c[2] - 31);
  EXPECT_LE(d, d7);
  // Column 0 keeps the mixes with colour 0.
  EXPECT_NE(ghost[15 * 256 + 0], 15);
}

// The table built by its rule as written, for checking the optimised
// build: the squares table, the palette times four as bytes, one list of
// colours per cube (highest colour first), and for each pair the walk over
// the mix's cube, its face neighbours, three edge neighbours and at last the
// even colours, a colour winning only with a strictly smaller distance.
std::vector<uint8_t> literal_ghost(const uint8_t *pal) {
  std::vector<int32_t> cuad(4096);
  for (int i = 0; i < 4096; i++) cuad[i] = (i / 64 - i % 64) * (i / 64 - i % 64);
  uint8_t dac4[768];
  for (int i = 0; i < 768; i++) dac4[i] = (uint8_t)(pal[i] * 4);
  std::vector<int> cube_list[512];
  for (int i = 0; i < 256; i++) {
    int k = (dac4[3 * i] / 4 >> 3) * 64 + (dac4[3 * i + 1] / 4 >> 3) * 8 + (dac4[3 * i + 2] / 4 >> 3);
    cube_list[k].insert(cube_list[k].begin(), i);
  }
  std::vector<uint8_t> table(65536);
  for (int a = 255; a >= 1; a--)
    for (int b = 0; b < a; b++) {
      int t[3];
      for (int c = 0; c < 3; c++) t[c] = ((dac4[3 * a + c] / 4 + dac4[3 * b + c] / 4) >> 1) & 63;
      int find_min = 65536, find_col = 0, num_puntos = 0;
      auto examine = [&](int c) {
        int d = cuad[t[0] * 64 + dac4[3 * c] / 4] + cuad[t[1] * 64 + dac4[3 * c + 1] / 4] +
                cuad[t[2] * 64 + dac4[3 * c + 2] / 4];
        if (d < find_min) find_min = d, find_col = c;
      };
      auto search = [&](int x, int y, int z) {
        if (x < 0 || x > 7 || y < 0 || y > 7 || z < 0 || z > 7) return;
        for (int c : cube_list[x * 64 + y * 8 + z]) {
          num_puntos++;
          examine(c);
        }
      };
      int x = t[0] >> 3, y = t[1] >> 3, z = t[2] >> 3;
      search(x, y, z);
      if (num_puntos < 2) {
        search(x - 1, y, z);
        search(x + 1, y, z);
        search(x, y - 1, z);
        search(x, y + 1, z);
        search(x, y, z - 1);
        search(x, y, z + 1);
        if (num_puntos < 3) {
          int dx = x == 0 ? 1 : -1, dy = y == 0 ? 1 : -1, dz = z == 0 ? 1 : -1;
          search(x + dx, y + dy, z);
          search(x + dx, y, z + dz);
          search(x, y + dy, z + dz);
        }
        if (find_min == 65536)
          for (int c = 0; c < 256; c += 2) examine(c);
      }
      table[a * 256 + b] = table[b * 256 + a] = (uint8_t)find_col;
    }
  for (int i = 0; i < 256; i++) table[i * 256 + i] = (uint8_t)i;
  for (int i = 0; i < 256; i++) table[i] = (uint8_t)i;
  return table;
}

TEST(Ghost, EqualsTheLiteralSearch) {
  // Palettes of every kind: the default one, uniform random levels, random
  // bytes (levels above 63 wrap), few distinct colours (many ties), colours
  // crowded in a corner or in a few cubes (empty neighbourhoods, the
  // even-colour search), grey ramps.
  std::mt19937 rng(33);
  int fell_back = 0;
  for (int n = 0; n < 48; n++) {
    int kind = n % 6;
    std::vector<uint8_t> pal(768);
    std::vector<uint8_t> few(3 * 6);
    for (uint8_t &v : few) v = (uint8_t)(rng() % 64);
    for (int i = 0; i < 768; i++) {
      switch (kind) {
        case 0: pal[i] = n == 0 ? system_dac[i] : (uint8_t)(rng() % 64); break;
        case 1: pal[i] = (uint8_t)rng(); break;
        case 2: pal[i] = few[(i % 3) + 3 * (rng() % 6)]; break;
        case 3: pal[i] = (uint8_t)(rng() % 6); break;
        case 4: pal[i] = (uint8_t)((rng() % 3) * 28 + rng() % 4); break;
        default: pal[i] = (uint8_t)(i / 3 % 64); break;
      }
    }
    memcpy(paleta, pal.data(), 768);
    rebuild_ghost();
    std::vector<uint8_t> want = literal_ghost(pal.data());
    for (int i = 0; i < 65536; i++)
      ASSERT_EQ(ghost[i], want[i]) << "palette " << n << " pair " << i / 256 << "," << i % 256;
    if (kind == 3 || kind == 4) fell_back++;
  }
  // Only colours in one corner: every mix far from it takes the even search.
  memset(paleta, 0, 768);
  memset(paleta + 3 * 255, 63, 3);
  memset(paleta + 3 * 2, 40, 3);
  memset(paleta + 3 * 3, 36, 3);
  rebuild_ghost();
  std::vector<uint8_t> want = literal_ghost(paleta);
  EXPECT_EQ(0, memcmp(ghost, want.data(), 65536));
  EXPECT_EQ(want[255 * 256 + 1], 2);
  EXPECT_GT(fell_back, 0);
}

TEST(Ghost, FarTargetsFallBackToTheEvenColours) {
  // Every colour black except 255 white, 2 (40, 40, 40) and 3 (36, 36, 36).
  memset(paleta, 0, 768);
  memset(paleta + 3 * 255, 63, 3);
  memset(paleta + 3 * 2, 40, 3);
  memset(paleta + 3 * 3, 36, 3);
  rebuild_ghost();
  // White over black is searched at (31, 31, 31), whose cube and
  // neighbours are empty: only even colours are candidates, so 2 wins
  // although 3 is nearer.
  EXPECT_EQ(ghost[255 * 256 + 1], 2);
}

}  // namespace
