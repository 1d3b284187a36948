// The resource tools with the engine: zoxgfx pictures loaded and saved by
// the engine and exported back, zoxpack packfiles and one-file games run by
// the engine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "display/palette.h"
#include "files/graphics.h"
#include "files/lookup.h"
#include "files/packfile.h"
#include "support/run.h"
#include "support/resource_fixture.h"

namespace {

// Builds a tool's path from the directory of ZOX_ENGINE, keeping the trailing slash: for
// "/build/zoxplay", tool("zoxgfx") gives "/build/zoxgfx". With no slash, rfind gives npos, npos +
// 1 wraps to 0, and the bare name is returned.
std::string tool(const char *name) {
  std::string engine = ZOX_ENGINE;
  return engine.substr(0, engine.rfind('/') + 1) + name;
}

// Loads hero.map and ends with status code - 990 (10 for the first loose
// code); any error ends the run with status 26.
const char *kLoadsHero = R"(
process main
    push    "loaded"
    push    "hero.map"
    builtin load_map
    push    990
    sub
    builtin exit
)";

// Same program with one more global: another header, another signature.
const std::string kOtherProgram = std::string(".global spare\n") + kLoadsHero;

// Pixel values that survive 8 -> 6 -> 8 bits exactly (c * 4 + c / 16).
const char *kPicture =
    "convert -size 6x4 xc:none "
    "-fill 'rgb(255,0,0)' -draw 'rectangle 0,0 2,1' "
    "-fill 'rgb(0,130,65)' -draw 'rectangle 3,0 5,1' "
    "-fill 'rgb(0,0,0)' -draw 'point 0,3' "
    "-fill 'rgb(255,255,255)' -draw 'point 5,3' ";

// Every tool command runs in the fixture's dir. The engine built-ins are reached through call, and
// file names are passed to them through name.
class Tools : public ResourceFixture {
 protected:
  // Wraps run_command so each shell line starts in the test directory, where the pictures,
  // packfiles and outputs are made and read back.
  RunResult run(const std::string &command) { return run_command(dir, command); }
  // Differing pixels between two pictures, as ImageMagick counts them.
  std::string difference(const std::string &a, const std::string &b, const std::string &fuzz = "0") {
    // ImageMagick prints the AE count on standard error, so 2>&1 is needed to capture it, and
    // null: throws the difference image away. Fuzz is a percentage of the colour range within
    // which two pixels still count as equal.
    return run("compare -metric AE -fuzz " + fuzz + "% " + a + " " + b + " null: 2>&1").out;
  }
};

// Pictures go through zoxgfx into FPG and MAP files, are loaded and saved by the engine, and are
// exported back to PNG. Each exported PNG must match its source pixel for pixel, except for the
// gradient's lost low bits.
TEST_F(Tools, GraphicsRoundTripThroughZoxgfxAndTheEngine) {
  // xc:none leaves every undrawn pixel transparent, so row 2 stays empty while row 3 has a black
  // and a white point.
  ASSERT_EQ(run(std::string(kPicture) + "a.png").status, 0);
  ASSERT_EQ(run("convert -size 3x5 gradient:'rgb(0,0,255)'-'rgb(255,255,0)' b.png").status, 0);
  // Graphic 1 gets control point 0 at (4,1). Graphic 7 gets two points, (-1,0) and (2,2), in that
  // order.
  RunResult made = run(tool("zoxgfx") + " fpg game.fpg 1=a.png@4,1 7=b.png@-1,0@2,2");
  ASSERT_EQ(made.status, 0) << made.out;
  // --point sets the map's point 0, checked after loading as the centre (5,3).
  ASSERT_EQ(run(tool("zoxgfx") + " map a.png a.map --point 5,3").status, 0);

  RunResult listed = run(tool("zoxgfx") + " list game.fpg");
  EXPECT_EQ(listed.status, 0);
  EXPECT_NE(listed.out.find("fpg, 2 graphics"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("   1      6 x 4      (4,1)"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("(-1,0)  (2,2)"), std::string::npos) << listed.out;

  // The FPG is loaded as file 0, so graphic_find(0, n) looks up its graphics by code.
  EXPECT_EQ(call(bi_load_fpg, {name("game.fpg")}), 0);
  uint8_t *g1 = graphic_find(0, 1), *g7 = graphic_find(0, 7);
  ASSERT_TRUE(g1 && g7);
  int32_t cx, cy;
  graphic_center(g1, &cx, &cy);
  EXPECT_EQ(cx, 4);
  EXPECT_EQ(cy, 1);
  graphic_center(g7, &cx, &cy);  // point 0 with x = -1: the middle
  EXPECT_EQ(cx, 1);
  EXPECT_EQ(cy, 2);
  // Pixels are read row by row, 6 per row, so 6 * 2 is column 0 of row 2 (never drawn) and 6 * 3
  // is column 0 of row 3 (the black point).
  EXPECT_EQ(graphic_pixels(g1)[6 * 2], 0) << "transparent pixels are colour 0";
  EXPECT_NE(graphic_pixels(g1)[6 * 3], 0) << "opaque black is not";

  // A loose map gets a code rather than a slot in a file. The first one is 1000, and it is found
  // under file 0.
  int32_t code = call(bi_load_map, {name("a.map")});
  ASSERT_EQ(code, 1000);
  graphic_center(graphic_find(0, code), &cx, &cy);
  EXPECT_EQ(cx, 5);
  EXPECT_EQ(cy, 3);

  // The engine writes the graphics; zoxgfx exports them as the pictures
  // they came from.
  EXPECT_EQ(call(bi_save_map, {0, 1, name("back.map")}), 1);
  EXPECT_EQ(call(bi_save_pcx, {0, 1, name("back.pcx")}), 1);
  ASSERT_EQ(run(tool("zoxgfx") + " export back.map back_map.png").status, 0);
  ASSERT_EQ(run(tool("zoxgfx") + " export back.pcx back_pcx.png").status, 0);
  // Exporting a whole FPG writes one PNG per graphic into the directory "all", named by code with
  // three digits.
  ASSERT_EQ(run(tool("zoxgfx") + " export game.fpg all").status, 0);
  EXPECT_EQ(difference("a.png", "back_map.png"), "0");
  EXPECT_EQ(difference("a.png", "all/001.png"), "0");
  // A gradient's levels lose their two low bits (at most 3 of 255).
  EXPECT_EQ(difference("b.png", "all/007.png", "1.3"), "0");
  EXPECT_EQ(difference("a.png", "back_pcx.png"), "0");
}

// A picture with many colours is reduced to one palette. The palette is then shared by a map, and
// truncated MAP and FPG files are rejected with a message.
TEST_F(Tools, ManyColoursShareOnePaletteAndDamagedFilesAreReported) {
  ASSERT_EQ(run("convert -size 64x64 plasma:fractal -seed 3 p.png").status, 0);
  ASSERT_EQ(run(tool("zoxgfx") + " pal p.pal p.png").status, 0);
  ASSERT_EQ(run(tool("zoxgfx") + " map p.png p.map --palette p.pal").status, 0);
  std::string pal = read_file(dir + "/p.pal"), map = read_file(dir + "/p.map");
  // The palette file must hold at least 776 bytes: an 8-byte header plus 256 colours of 3 bytes
  // each.
  ASSERT_GE(pal.size(), 776u);
  // The map embeds the same 768 palette bytes, starting at offset 48 of its own file.
  EXPECT_EQ(pal.substr(8, 768), map.substr(48, 768));
  EXPECT_EQ(pal.substr(8, 3), std::string(3, 0)) << "colour 0 is kept for transparency";

  std::string fpg = read_file(dir + "/p.map");  // not an FPG: list still names the kind
  // list is given a MAP file here, and it still reports the kind and the count of graphics.
  RunResult r = run(tool("zoxgfx") + " list p.map");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("map, 1 graphic"), std::string::npos);
  // Removing a single byte is enough for the tool to fail with status 1.
  write_file(dir, "cut.map", map.substr(0, map.size() - 1));
  r = run(tool("zoxgfx") + " list cut.map");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("shorter"), std::string::npos) << r.out;
  ASSERT_EQ(run(tool("zoxgfx") + " fpg two.fpg 1=p.png 2=p.png").status, 0);
  std::string two = read_file(dir + "/two.fpg");
  // Only the last 100 bytes are cut, so the first 64 x 64 record is still complete and is listed
  // before the damage is reported.
  write_file(dir, "cut.fpg", two.substr(0, two.size() - 100));
  r = run(tool("zoxgfx") + " list cut.fpg");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("   1     64 x 64"), std::string::npos) << "the sound record is still listed";
  EXPECT_NE(r.out.find("damaged record"), std::string::npos) << r.out;
}

// The packfile holds hero.map and is tied to prog. The engine must read the map from it and refuse
// it for a program with a different header.
TEST_F(Tools, PackfileMadeByZoxpackServesTheEngine) {
  std::string prog = assemble(dir, "prog", kLoadsHero);
  // The extra global gives "other" another header, so it does not match the packfile made for
  // prog.
  std::string other = assemble(dir, "other", kOtherProgram);
  ASSERT_EQ(run(std::string(kPicture) + "hero.png").status, 0);
  ASSERT_EQ(run(tool("zoxgfx") + " map hero.png hero.map").status, 0);
  std::string hero = read_file(dir + "/hero.map");
  RunResult made = run(tool("zoxpack") + " create game.pak --program prog hero.map");
  ASSERT_EQ(made.status, 0) << made.out;
  // Moving the loose files away means the map can only be found inside game.pak.
  ASSERT_EQ(run("mkdir src && mv hero.map hero.png src/").status, 0);

  RunResult ran = run_engine(dir, "prog");
  // load_map returns 1000, and the program exits with 1000 - 990 = 10.
  EXPECT_EQ(ran.status, 10) << ran.out;
  EXPECT_EQ(ran.out.find("trying to load"), std::string::npos) << "read from the packfile";

  // The packfile is not the other program's.
  ran = run_engine(dir, "other");
  // The other program's load fails, and the run ends with status 26.
  EXPECT_EQ(ran.status, 26);
  EXPECT_NE(ran.out.find("Error 143"), std::string::npos) << ran.out;

  RunResult listed = run(tool("zoxpack") + " list game.pak --program prog");
  EXPECT_NE(listed.out.find("belongs to prog"), std::string::npos) << listed.out;
  // Names are stored in upper case, as the extract path HERO.MAP also shows.
  EXPECT_NE(listed.out.find("HERO.MAP"), std::string::npos);
  listed = run(tool("zoxpack") + " list game.pak --program other");
  EXPECT_NE(listed.out.find("does not belong to other"), std::string::npos) << listed.out;
  ASSERT_EQ(run("mkdir out && " + tool("zoxpack") + " extract game.pak --to out").status, 0);
  EXPECT_EQ(read_file(dir + "/out/HERO.MAP"), hero);

  // Names that cannot be packed, and duplicates, are refused.
  EXPECT_EQ(run(tool("zoxpack") + " create x.pak --program prog src/hero.map src/HERO.MAP").status, 1);
  write_file(dir, "a_very_long_name.map", "x");
  // This name is refused for its length. The same run also fails if any other name cannot be
  // packed.
  EXPECT_EQ(run(tool("zoxpack") + " create x.pak --program prog a_very_long_name.map").status, 1);
  // The --program argument must be an assembled program, and a PNG is refused.
  EXPECT_EQ(run(tool("zoxpack") + " create x.pak --program hero.png src/hero.map").status, 1);
}

// zoxpack appends a program and a zip to a copy of the engine. The resulting game runs alone,
// reading map/hero.map from its own archive.
TEST_F(Tools, OneFileGameCarriesItsDataArchive) {
  std::string prog = assemble(dir, "prog", kLoadsHero);
  ASSERT_EQ(run(std::string(kPicture) + "hero.png").status, 0);
  ASSERT_EQ(run("mkdir map && " + tool("zoxgfx") + " map hero.png map/hero.map").status, 0);
  ASSERT_EQ(run("zip -q -r data.zip map").status, 0);
  RunResult made = run(tool("zoxpack") + " attach " + ZOX_ENGINE + " prog --zip data.zip -o game");
  ASSERT_EQ(made.status, 0) << made.out;
  // With the map directory gone, the only copy of map/hero.map is the one inside the archive.
  ASSERT_EQ(run("rm -r map").status, 0);

  RunResult ran = run("./game");
  // Status 10 again means load_map returned 1000.
  EXPECT_EQ(ran.status, 10) << ran.out;
  EXPECT_NE(ran.out.find("FOUND IT!"), std::string::npos);

  // A game already carrying a program, and an archive that is not a zip.
  EXPECT_EQ(run(tool("zoxpack") + " attach game prog -o again").status, 1);
  // An archive that is not a zip is refused, with status 1.
  EXPECT_EQ(run(tool("zoxpack") + " attach " + std::string(ZOX_ENGINE) + " prog --zip hero.png -o bad").status, 1);
  // The packfile signature of the appended program is the program's own.
  EXPECT_EQ(run(tool("zoxpack") + " signature game").out, run(tool("zoxpack") + " signature prog").out);
}

// Every tool refuses an output that is one of its inputs, however it is
// named; nothing is written and the input stays as it was.
TEST_F(Tools, AnOutputThatIsAnInputIsRefused) {
  // g.zox also stands as an input for zoxpack in the cases below. engine_copy is a byte copy of
  // it, used as the engine argument of attach.
  std::string prog = assemble(dir, "g.zox", kLoadsHero);
  ASSERT_EQ(run(std::string(kPicture) + "a.png && cp a.png b.png").status, 0);
  ASSERT_EQ(run(tool("zoxgfx") + " map a.png a.map && " + tool("zoxgfx") + " pal p.pal a.png").status, 0);
  // These files give other ways to name a.png: sub makes sub/../a.png resolve, link.png is a
  // symlink, and hard.png shares a.png's inode.
  ASSERT_EQ(run("mkdir sub && ln -s a.png link.png && ln a.png hard.png && cp g.zox engine_copy").status, 0);
  write_file(dir, "s.zasm", kLoadsHero);
  write_file(dir, "t.txt", "1 \"text\"\n");
  struct Case {
    const char *command;  // tool name, then arguments
    const char *input;    // the file that must be left untouched
  };
  // In each case an output path resolves to the same file as an input, whether named literally,
  // through "..", through a link, or as one of several inputs.
  const Case cases[] = {
      {"zoxgfx map a.png a.png", "a.png"},
      {"zoxgfx map a.png sub/../a.png", "a.png"},
      {"zoxgfx map a.png link.png", "a.png"},
      {"zoxgfx map a.png hard.png", "a.png"},
      {"zoxgfx map b.png p.pal --palette p.pal", "p.pal"},
      {"zoxgfx fpg b.png 1=a.png 2=b.png", "b.png"},
      {"zoxgfx pal b.png a.png b.png", "b.png"},
      {"zoxgfx export a.map a.map", "a.map"},
      {"zoxpack create g.zox --program g.zox a.map", "g.zox"},
      {"zoxpack create a.map --program g.zox a.map", "a.map"},
      {"zoxpack attach engine_copy g.zox -o ./g.zox", "g.zox"},
      {"zoxasm s.zasm -o s.zasm", "s.zasm"},
      {"zoxtexts append t.txt t.txt", "t.txt"},
  };
  for (const Case &c : cases) {
    std::string before = read_file(dir + "/" + c.input);
    std::string command = c.command;
    // The command is split at its first space. "zoxasm s.zasm -o s.zasm" becomes tool("zoxasm") +
    // " s.zasm -o s.zasm", and the leading space is kept.
    RunResult r = run(tool(command.substr(0, command.find(' ')).c_str()) + command.substr(command.find(' ')));
    EXPECT_EQ(r.status, 1) << c.command << "\n" << r.out;
    EXPECT_NE(r.out.find("also"), std::string::npos) << c.command << "\n" << r.out;
    // The input must be byte for byte as it was, so the tool may not have started writing to it.
    EXPECT_EQ(read_file(dir + "/" + c.input), before) << c.command;
  }
  // grep -c prints 0 and exits with 1 when no name contains XXXXXX, so "|| true" keeps the shell's
  // status at 0.
  EXPECT_EQ(run("ls | grep -c XXXXXX || true").out, "0\n") << "no temporary file is left";
}

// Outputs replace the old file only when complete: a failed run leaves it,
// a good one keeps its permissions, and a link stays a link to the new bytes.
TEST_F(Tools, OutputsReplaceTheOldFileOnlyWhenComplete) {
  // The first 60 bytes of a.png make a truncated PNG that zoxgfx must fail on.
  ASSERT_EQ(run(std::string(kPicture) + "a.png && head -c 60 a.png > cut.png").status, 0);
  write_file(dir, "out.map", "old");
  ASSERT_EQ(run("chmod 640 out.map && ln -s out.map link.map").status, 0);
  // The conversion fails on cut.png, so out.map must still hold "old".
  EXPECT_EQ(run(tool("zoxgfx") + " map cut.png out.map").status, 1);
  EXPECT_EQ(read_file(dir + "/out.map"), "old");
  // Writing through link.map must replace the contents of its target, out.map.
  EXPECT_EQ(run(tool("zoxgfx") + " map a.png link.map").status, 0);
  EXPECT_EQ(read_file(dir + "/out.map").substr(0, 3), "map");
  // The replacement keeps the 640 mode set earlier, not whatever mode a new file would get.
  EXPECT_EQ(run("stat -c %a out.map").out, "640\n");
  EXPECT_EQ(run("test -L link.map && echo link").out, "link\n");
  EXPECT_EQ(run("ls | grep -c XXXXXX || true").out, "0\n");
}

TEST_F(Tools, MessagesSayWhatIsWrong) {
  ASSERT_EQ(run(std::string(kPicture) + "a.png && head -c 60 a.png > cut.png").status, 0);
  ASSERT_EQ(run("convert a.png -type truecolor pcx:deep.pcx && convert -size 64x64 plasma:fractal -seed 3 p.png")
                .status,
            0);
  // tail.png keeps the first 3000 bytes of the plasma PNG, so it is cut later in the file than
  // cut.png.
  ASSERT_EQ(run(tool("zoxgfx") + " pal p.pal a.png && head -c 3000 p.png > tail.png").status, 0);
  ASSERT_EQ(run(tool("zoxgfx") + " map a.png a.map").status, 0);
  std::string prog = assemble(dir, "g.zox", kLoadsHero);
  struct Case {
    const char *command;
    int status;
    const char *says;
  };
  // Each case gives a tool invocation, its expected status, and a piece of its output. Status 0
  // cases check that warnings and notes also say what happened.
  const Case cases[] = {
      {"zoxgfx list deep.pcx", 1, "deep.pcx: not supported: 24-bit PCX (only 8-bit, one plane)"},
      {"zoxgfx map cut.png x.map", 1, "cut.png: damaged or truncated PNG picture (libpng: "},
      {"zoxgfx map tail.png x.map", 1, "tail.png: damaged or truncated PNG picture (libpng: "},
      {"zoxgfx map a.map x.map", 1, "a.map: not a PNG picture (libpng: "},
      {"zoxgfx map none.png x.map", 1, "none.png: No such file or directory"},
      {"zoxgfx list none.fpg", 1, "none.fpg: No such file or directory"},
      {"zoxgfx map a.png x.map --point 6,0", 1, "control point 6,0 is outside the 6 x 4 picture"},
      {"zoxgfx fpg x.fpg 1=a.png@0,4", 1, "control point 0,4 is outside the 6 x 4 picture"},
      {"zoxgfx map p.png x.map", 0, "reduced to 255 by median cut"},
      {"zoxgfx list p.pal", 0, "pal: a palette of 256 colours, no graphics"},
      {"zoxpack attach a.png g.zox -o game", 1, "a.png: not a zoxplay engine"},
      {"zoxpack create x.pak --program g.zox none.map", 1, "none.map: No such file or directory"},
  };
  for (const Case &c : cases) {
    std::string command = c.command;
    RunResult r = run(tool(command.substr(0, command.find(' ')).c_str()) + command.substr(command.find(' ')));
    EXPECT_EQ(r.status, c.status) << c.command << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.command << "\n" << r.out;
  }
  // The output is "none" only when game does not exist, so a non-empty output means attach wrote
  // nothing.
  EXPECT_NE(run("test -e game || echo none").out, "") << "a refused game is not written";
}

// --help prints the usage on standard output with status 0, --version the
// tool's name and release; misuse still goes to standard error with status 2.
TEST_F(Tools, HelpAndVersionOnEveryTool) {
  // The checks run for six tools, each taking the same three invocations.
  for (const char *name : {"zoxasm", "zoxgfx", "zoxpack", "zoxtexts", "zoxdemoart", "zoxsplash"}) {
    // Standard error goes to /dev/null, so only what --help prints on standard output is captured.
    RunResult help = run("sh -c '" + tool(name) + " --help 2>/dev/null'");
    EXPECT_EQ(help.status, 0) << name;
    // rfind with position 0 succeeds only when "usage: " starts the output.
    EXPECT_EQ(help.out.rfind("usage: ", 0), 0u) << name << ": " << help.out;
    RunResult version = run("sh -c '" + tool(name) + " --version 2>/dev/null'");
    EXPECT_EQ(version.status, 0) << name;
    EXPECT_EQ(version.out, std::string(name) + " 2.02a\n");
    // Redirections apply left to right: standard error goes to the captured stream first, and then
    // standard output is discarded. Only the error usage is kept.
    RunResult wrong = run("sh -c '" + tool(name) + " 2>&1 >/dev/null'");
    EXPECT_EQ(wrong.status, 2) << name;
    EXPECT_NE(wrong.out.find("usage"), std::string::npos) << name;
  }
}

}  // namespace
