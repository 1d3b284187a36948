// The font maker: zoxgfx fnt from a BDF font through FreeType and from a
// PNG sheet, the fonts it makes loaded by the engine, and zoxgfx list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/text.h"
#include "files/fnt.h"
#include "files/wholefile.h"
#include "support/resource_fixture.h"
#include "support/run.h"

namespace {

std::string tool(const char *name) {
  std::string engine = ZOX_ENGINE;
  return engine.substr(0, engine.rfind('/') + 1) + name;
}

// Two glyphs: 'A' 3 x 3 with a hole on the baseline, 'g' 2 x 3 one column
// in and two rows below the baseline; ascent 6.
const char *kBdf = R"(STARTFONT 2.1
FONT -test-tiny-medium-r-normal--8-80-75-75-c-40-iso10646-1
SIZE 8 75 75
FONTBOUNDINGBOX 4 8 0 -2
STARTPROPERTIES 4
FONT_ASCENT 6
FONT_DESCENT 2
CHARSET_REGISTRY "ISO10646"
CHARSET_ENCODING "1"
ENDPROPERTIES
CHARS 2
STARTCHAR A
ENCODING 65
SWIDTH 500 0
DWIDTH 4 0
BBX 3 3 0 0
BITMAP
E0
A0
E0
ENDCHAR
STARTCHAR g
ENCODING 103
SWIDTH 500 0
DWIDTH 4 0
BBX 2 3 1 -2
BITMAP
C0
40
C0
ENDCHAR
ENDFONT
)";

class FontTools : public ResourceFixture {
 protected:
  void SetUp() override {
    ResourceFixture::SetUp();
    text_init();
    register_font_builtins();
  }
  void TearDown() override {
    text_init();
    ResourceFixture::TearDown();
  }
  RunResult run(const std::string &command) { return run_command(dir, command); }
  std::vector<uint8_t> font(const std::string &name) {
    std::vector<uint8_t> f;
    EXPECT_TRUE(read_whole_file(dir + "/" + name, f));
    return f;
  }
  // Glyph rows as '#' (ink) and '.' (transparent).
  std::vector<std::string> rows(const std::vector<uint8_t> &f, int code) {
    FntChar ch = fnt_char(f.data(), code);
    std::vector<std::string> out;
    for (int y = 0; y < ch.height; y++) {
      std::string r;
      for (int x = 0; x < ch.width; x++) r += f[(size_t)ch.offset + (size_t)y * ch.width + x] ? '#' : '.';
      out.push_back(r);
    }
    return out;
  }
};

TEST_F(FontTools, BdfThroughFreeType) {
  write_file(dir, "tiny.bdf", kBdf);
  RunResult r = run(tool("zoxgfx") + " fnt tiny.fnt tiny.bdf --size 8 --colour 63,0,0");
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<uint8_t> f = font("tiny.fnt");
  FntMetrics m;
  ASSERT_TRUE(parse_fnt(f.data(), f.size(), &m, nullptr));
  FntChar a = fnt_char(f.data(), 'A'), g = fnt_char(f.data(), 'g');
  EXPECT_EQ(a.width, 4);
  EXPECT_EQ(a.height, 3);
  EXPECT_EQ(a.y_offset, 3);  // ascent 6 - top 3
  EXPECT_EQ(g.width, 4);
  EXPECT_EQ(g.y_offset, 5);  // ascent 6 - top 1
  EXPECT_EQ(rows(f, 'A'), (std::vector<std::string>{"###.", "#.#.", "###."}));
  EXPECT_EQ(rows(f, 'g'), (std::vector<std::string>{".##.", "..#.", ".##."}));
  EXPECT_EQ(fnt_char(f.data(), 'B').width, 0);
  EXPECT_EQ(m.char_height, 8);
  // Full coverage is the ink itself: colour 16 of the font's own palette.
  uint8_t ink = f[(size_t)a.offset];
  EXPECT_EQ(ink, 16);
  EXPECT_EQ(f[FNT_PALETTE + 3 * ink], 63);
  EXPECT_EQ(f[FNT_PALETTE + 3 * ink + 1], 0);
  // The engine loads it and writes with it.
  EXPECT_EQ(call(bi_load_fnt, {name("tiny.fnt")}), 1);
  EXPECT_EQ(f_i[1].char_width, 4);
  EXPECT_EQ(f_i[1].char_height, 8);
}

TEST_F(FontTools, PngSheetWithCellsAndFirstCode) {
  // Cells of 4 x 6: the first holds a 2 x 3 block one row down, the second is empty.
  ASSERT_EQ(run("convert -size 8x6 xc:none -fill 'rgb(255,0,0)' -draw 'rectangle 0,1 1,3' sheet.png").status, 0);
  RunResult r = run(tool("zoxgfx") + " fnt sheet.fnt --sheet sheet.png --cell 4x6 --first 65");
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<uint8_t> f = font("sheet.fnt");
  FntMetrics m;
  ASSERT_TRUE(parse_fnt(f.data(), f.size(), &m, nullptr));
  FntChar a = fnt_char(f.data(), 'A');
  EXPECT_EQ(a.width, 3);  // drawing plus one column
  EXPECT_EQ(a.height, 3);
  EXPECT_EQ(a.y_offset, 1);
  EXPECT_EQ(rows(f, 'A'), (std::vector<std::string>{"##.", "##.", "##."}));
  EXPECT_EQ(fnt_char(f.data(), 'B').width, 0);
  uint8_t red = f[(size_t)a.offset];
  EXPECT_EQ(f[FNT_PALETTE + 3 * red], 63);
  RunResult list = run(tool("zoxgfx") + " list sheet.fnt");
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("fnt, 1 character, line height 4"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find(" 65 A  3 x 3  y_offset 1\n    ##.\n    ##.\n    ##.\n"), std::string::npos) << list.out;
}

TEST_F(FontTools, RefusalsAreReported) {
  write_file(dir, "junk.ttf", "not a font");
  EXPECT_EQ(run(tool("zoxgfx") + " fnt x.fnt junk.ttf --size 8").status, 1);
  EXPECT_EQ(run(tool("zoxgfx") + " fnt x.fnt junk.ttf").status, 2);  // no size
  EXPECT_EQ(run(tool("zoxgfx") + " fnt x.fnt --sheet s.png --cell 0x4").status, 2);
  write_file(dir, "bad.fnt", std::string("fnt\x1A\x0D\x0A\x00\x00", 8) + "short");
  EXPECT_EQ(run(tool("zoxgfx") + " list bad.fnt").status, 1);
}

}  // namespace
