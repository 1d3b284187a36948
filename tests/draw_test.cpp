// Primitive drawings: lines in every direction, rectangles and ellipses
// worked out by hand, the opacity chains over a made-up translucency table,
// random shapes against a literal pixel-by-pixel transcription (nothing
// outside the clip rectangle), the built-ins' names and errors, and a
// moved or deleted drawing leaving no trail under the partial restore.
#include "render/draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "display/dirty.h"
#include "display/ghost.h"
#include "display/video.h"
#include "input/input.h"
#include "render/frame.h"
#include "support/vm_fixture.h"
#include "vm/errors.h"
#include "vm/mem.h"
#include "vm/process.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// A made-up table: G[a][b] = (a + b) / 2, row 0 the identity.
uint8_t test_ghost[65536];
// Index a * 256 + b puts the first argument in the row, so G[100][200] = 150 while row 0 hands b
// back unchanged.
void fill_test_ghost() {
  for (int a = 0; a < 256; a++)
    for (int b = 0; b < 256; b++) test_ghost[a * 256 + b] = (uint8_t)(a == 0 ? b : (a + b) / 2);
}

// Each test runs on its own 16 by 12 zeroed buffer with the global translucency table swapped for
// the made-up one, colour 9 and level 15. Level 15 writes the colour itself, so every painted
// pixel becomes 9 over the zero background.
class DrawTest : public VmFixture {
 protected:
  static constexpr int W = 16, H = 12;
  uint8_t buf[W * H];
  // Holds the engine's table pointer so TearDown can put it back; otherwise later tests would keep
  // mixing through a table that belongs to this file.
  uint8_t *saved_ghost;
  void SetUp() override {
    VmFixture::SetUp();
    saved_ghost = ghost;
    fill_test_ghost();
    ghost = test_ghost;
    memset(buf, 0, sizeof buf);
    color = 9;
    line_fx = 15;
  }
  void TearDown() override {
    ghost = saved_ghost;
    // Ignored-error lists set by expect_error or by the tests themselves must not leak into the
    // next test.
    nomitidos = 0;
    VmFixture::TearDown();
  }
  Target whole() { return buffer_target(buf, W, H); }
  // Works only because the background is 0 and the colour is nonzero: any pixel the drawing
  // touched is reported, untouched ones are not.
  Pixels painted() {
    Pixels s;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        if (buf[y * W + x]) s.insert({x, y});
    return s;
  }
  // Clearing first keeps each case independent of the previous one drawn into the same buffer.
  Pixels line_at(int x0, int y0, int x1, int y1) {
    memset(buf, 0, sizeof buf);
    line(whole(), x0, y0, x1, y1);
    return painted();
  }
  // Clears the buffer like line_at, so each shape is judged on its own pixels.
  Pixels shape_at(int type, int x0, int y0, int x1, int y1) {
    memset(buf, 0, sizeof buf);
    draw_shape(whole(), type, x0, y0, x1, y1);
    return painted();
  }
};

// Traced for 0,0 to 4,2: lx 4, ly 2, error starts at 2*2-4 = 0. At x 1 the error is 0, so there is
// no step; at x 2 it is 4, so y becomes 1 and the error returns to 0; x 3 again stays; x 4 reaches
// y 2. Walking back from 4,2 the same zero error delays the step, giving 3,2 rather than 3,1.
TEST_F(DrawTest, LinesInEveryOctantRunFromTheFirstPoint) {
  struct Case {
    int x0, y0, x1, y1;
    Pixels want;
  } cases[] = {
      {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {4, 2, 0, 0, {{4, 2}, {3, 2}, {2, 1}, {1, 1}, {0, 0}}},  // ties step late from this end
      {0, 2, 4, 0, {{0, 2}, {1, 2}, {2, 1}, {3, 1}, {4, 0}}},
      {4, 0, 0, 2, {{4, 0}, {3, 0}, {2, 1}, {1, 1}, {0, 2}}},
      {0, 0, 2, 4, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
      {2, 4, 0, 0, {{2, 4}, {2, 3}, {1, 2}, {1, 1}, {0, 0}}},
      {2, 0, 0, 4, {{2, 0}, {2, 1}, {1, 2}, {1, 3}, {0, 4}}},
      {0, 4, 2, 0, {{0, 4}, {0, 3}, {1, 2}, {1, 1}, {2, 0}}},
      {3, 3, 3, 3, {{3, 3}}},
      {1, 5, 4, 5, {{1, 5}, {2, 5}, {3, 5}, {4, 5}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
  };
  // The streamed endpoints identify which octant failed.
  for (const Case &c : cases) EXPECT_EQ(line_at(c.x0, c.y0, c.x1, c.y1), c.want) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
}

// Ellipses and discs only one or two rows high fill their whole bounding box; the outline and the
// fill first differ at three rows.
TEST_F(DrawTest, EllipsesOneTwoAndThreeRowsHigh) {
  Pixels row0, block, disc, ring;
  for (int x = 0; x <= 4; x++) row0.insert({x, 0}), block.insert({x, 0}), block.insert({x, 1});
  EXPECT_EQ(shape_at(DT_ELLIPSE, 0, 0, 4, 0), row0);
  // Corners given right to left give the same row, so the corners are put in order before drawing.
  EXPECT_EQ(shape_at(DT_DISC, 4, 0, 0, 0), row0);
  EXPECT_EQ(shape_at(DT_ELLIPSE, 0, 0, 4, 1), block);
  EXPECT_EQ(shape_at(DT_DISC, 0, 0, 4, 1), block);
  // 5 x 3: rows 0 and 2 span 1..3, row 1 spans 0..4; the outline leaves 1..3 of row 1.
  for (int x = 1; x <= 3; x++) disc.insert({x, 0}), disc.insert({x, 2}), ring.insert({x, 0}), ring.insert({x, 2});
  for (int x = 0; x <= 4; x++) disc.insert({x, 1});
  ring.insert({0, 1}), ring.insert({4, 1});
  EXPECT_EQ(shape_at(DT_DISC, 0, 0, 4, 2), disc);
  EXPECT_EQ(shape_at(DT_ELLIPSE, 0, 0, 4, 2), ring);
  // Rows 0 to 1024 make a shape 1025 rows high, and the expectation is an untouched buffer.
  EXPECT_EQ(shape_at(DT_DISC, 0, 0, 4, 1024), Pixels{}) << "1025 rows high draws nothing";
}

// Clipping must cut the sides that leave the 16 by 12 buffer without moving the sides that remain.
TEST_F(DrawTest, RectanglesCrossingEachEdge) {
  Pixels want = {{3, 0}, {3, 1}, {3, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}};
  // Only the right side x = 3 and the bottom y = 3 fall inside. The left and top sides lie at -2
  // and are dropped whole.
  EXPECT_EQ(shape_at(DT_RECT, -2, -2, 3, 3), want);  // left and top
  want = {{12, 8}, {13, 8}, {14, 8}, {15, 8}, {12, 9}, {12, 10}, {12, 11}};
  // Reversed corners still give left side 12 and top 8. The right and bottom sides at 20 lie past
  // W and H.
  EXPECT_EQ(shape_at(DT_RECT, 20, 20, 12, 8), want);  // right and bottom
  Pixels box;
  for (int y = 0; y < H; y++) box.insert({15, y});
  // The box spans x 15 to 1000 and y -100 to 100, so only column 15 survives, over all 12 rows.
  EXPECT_EQ(shape_at(DT_BOX, 15, -100, 1000, 100), box);
}

TEST_F(DrawTest, OpacityLevelsOverAKnownBackground) {
  // Background 100 under colour 200; G[a][b] = (a + b) / 2.
  const int want[16] = {106, 112, 118, 125, 131, 137, 143, 150, 156, 162, 168, 175, 181, 187, 193, 200};
  // Level 2: a1 150, a2 125, a3 112, G[112][125] = 118; level 4: a3 = G[125][150] = 137,
  // G[137][125] = 131; level 6: G[137][150] = 143; level 8: a2 = G[200][150] = 175,
  // a3 = G[175][150] = 162, G[162][150] = 156; level 10: G[162][175] = 168; level 12:
  // a3 = G[200][175] = 187, G[187][175] = 181.
  for (int k = 0; k < 16; k++) EXPECT_EQ(line_mix(100, 200, k), want[k]) << "level " << k;
  // G[100][100] = 100, so every chain value equals h, and the fall-back returns the colour, 100.
  EXPECT_EQ(line_mix(100, 100, 7), 100) << "a colour over itself";
  // G[100][101] = 100 and each later step stays at 100, so nothing differs from h and the colour
  // 101 is returned.
  EXPECT_EQ(line_mix(100, 101, 0), 101) << "every mix comes back to h: the colour itself";
  // a1 = G[100][103] = 101, a2 = G[100][101] = 100, a3 = 100 and r = 100. Scanning a3, a2, a1
  // finds 101 as the first value unlike h.
  EXPECT_EQ(line_mix(100, 103, 0), 101) << "the latest mix that differs from h";
  // A one-row rectangle is the same line twice: mixed twice.
  memset(buf, 100, sizeof buf);
  // Level 7 returns a1 alone. The first pass gives G[100][200] = 150; the second, over 150, gives
  // G[150][200] = 175.
  color = 200, line_fx = 7;
  draw_shape(whole(), DT_RECT, 1, 1, 3, 1);
  // Pixel 2,1 lies on the doubled row; pixel 4,1 lies past the rectangle's right end at x 3 and
  // keeps the background.
  EXPECT_EQ(buf[W + 2], 175);
  EXPECT_EQ(buf[W + 4], 100);
  line_fx = 16;
  draw_shape(whole(), DT_BOX, 0, 0, 15, 11);
  EXPECT_EQ(buf[0], 100) << "a level outside 0..15 paints nothing";
}

// The table of opacity chains as written: the chain a1, a2, a3 of level k
// and its result, then the first of a3, a2, a1 that differs from h, else c.
uint8_t literal_mix(const uint8_t *G, int h, int c, int k) {
  // g(a, b) reads row a, column b of the given table. a[1..3] hold the chain and n says how many
  // of them the fall-back scans. Levels 3 and 11 use a1 only, level 7 uses none. Any level outside
  // 0..14, 15 included, returns c directly.
  auto g = [&](int a, int b) { return (int)G[a * 256 + b]; };
  int a[4] = {0, g(h, c), 0, 0}, n = 1, r;
  switch (k) {
    case 0: a[2] = g(h, a[1]), a[3] = g(h, a[2]), r = g(h, a[3]), n = 3; break;
    case 1: a[2] = g(h, a[1]), r = g(h, a[2]), n = 2; break;
    case 2: a[2] = g(h, a[1]), a[3] = g(h, a[2]), r = g(a[3], a[2]), n = 3; break;
    case 3: r = g(h, a[1]); break;
    case 4: a[2] = g(h, a[1]), a[3] = g(a[2], a[1]), r = g(a[3], a[2]), n = 3; break;
    case 5: a[2] = g(h, a[1]), r = g(a[2], a[1]), n = 2; break;
    case 6: a[2] = g(h, a[1]), a[3] = g(a[2], a[1]), r = g(a[3], a[1]), n = 3; break;
    case 7: r = a[1], n = 0; break;
    case 8: a[2] = g(c, a[1]), a[3] = g(a[2], a[1]), r = g(a[3], a[1]), n = 3; break;
    case 9: a[2] = g(c, a[1]), r = g(a[2], a[1]), n = 2; break;
    case 10: a[2] = g(c, a[1]), a[3] = g(a[2], a[1]), r = g(a[3], a[2]), n = 3; break;
    case 11: r = g(c, a[1]); break;
    case 12: a[2] = g(c, a[1]), a[3] = g(c, a[2]), r = g(a[3], a[2]), n = 3; break;
    case 13: a[2] = g(c, a[1]), r = g(c, a[2]), n = 2; break;
    case 14: a[2] = g(c, a[1]), a[3] = g(c, a[2]), r = g(c, a[3]), n = 3; break;
    default: return (uint8_t)c;
  }
  // Only when the final mix lands back on the background does the chain get searched, newest
  // first.
  if (r != h) return (uint8_t)r;
  for (int i = n; i >= 1; i--)
    if (a[i] != h) return (uint8_t)a[i];
  return (uint8_t)c;
}

// Every level from -1 to 16 is compared over all 65536 background and colour pairs. The uneven
// table only holds values 0 to 5 outside row 0, so results often equal h when h is below 6,
// exercising the fall-back through a3, a2 and a1.
TEST_F(DrawTest, OpacityChainsMatchTheTableOverAnUnevenTranslucencyTable) {
  // Random mixes (row 0 the identity) in which G[a][b] and G[b][a] differ,
  // and few colours, so that chains often come back to h.
  static uint8_t uneven[65536];
  std::mt19937 rng(5);
  for (int a = 0; a < 256; a++)
    for (int b = 0; b < 256; b++) uneven[a * 256 + b] = (uint8_t)(a == 0 ? b : rng() % 6);
  // The shared table pointer is redirected; TearDown restores saved_ghost afterwards.
  ghost = uneven;
  for (int k = -1; k <= 16; k++)
    for (int h = 0; h < 256; h++)
      for (int c = 0; c < 256; c++)
        ASSERT_EQ(line_mix((uint8_t)h, (uint8_t)c, k), literal_mix(uneven, h, c, k)) << k << " " << h << " " << c;
}

// The rules as written, one pixel at a time, for comparison.
struct Literal {
  uint8_t *px;
  int w, h;
  ClipRect c;
  // The clip is half-open, with x0 and y0 inside and x1 and y1 outside, and rows are w bytes
  // apart. Each plotted pixel is mixed with the current colour and level exactly as the engine
  // does.
  void plot(long x, long y) {
    if (x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1) px[y * w + x] = line_mix(px[y * w + x], (uint8_t)color, line_fx);
  }
  // The error term starts at 2 * minor - major, and the minor coordinate only moves when it is
  // strictly positive. A tie therefore steps late from the starting end, which is what the octant
  // cases expect.
  void line(long x0, long y0, long x1, long y1) {
    long lx = std::labs(x1 - x0), ly = std::labs(y1 - y0), sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    plot(x0, y0);
    if (lx == 0 && ly == 0) return;
    long x = x0, y = y0;
    // A 45-degree line, where lx equals ly, takes the x-major branch.
    if (lx >= ly) {
      long e = 2 * ly - lx;
      while (x != x1) {
        x += sx;
        if (e > 0) y += sy, e += 2 * (ly - lx);
        else e += 2 * ly;
        plot(x, y);
      }
    } else {
      long e = 2 * lx - ly;
      while (y != y1) {
        y += sy;
        if (e > 0) x += sx, e += 2 * (lx - ly);
        else e += 2 * lx;
        plot(x, y);
      }
    }
  }
  // A rectangle's sides cover only the rows strictly between top and bottom, so corners are mixed
  // once. A one-row rectangle still draws its single row twice, as the opacity test shows. A box
  // is one line per row.
  void shape(int type, long x0, long y0, long x1, long y1) {
    // Corners are ordered for rectangles and boxes only; lines keep their direction because the
    // starting end decides ties.
    long xa = std::min(x0, x1), xb = std::max(x0, x1), ya = std::min(y0, y1), yb = std::max(y0, y1);
    if (type == DT_LINE) return line(x0, y0, x1, y1);
    if (type == DT_RECT) {
      line(xa, ya, xb, ya);
      line(xa, yb, xb, yb);
      if (yb - ya + 1 >= 3)
        for (long r = ya + 1; r <= yb - 1; r++) plot(xa, r), plot(xb, r);
      return;
    }
    if (type == DT_BOX)
      for (long r = ya; r <= yb; r++) line(xa, r, xb, r);
  }
};

// Each of the 3000 rounds draws one random shape into random bytes and replays it through Literal
// on an identical copy. The whole-buffer memcmp also proves that nothing outside the clip changed.
// The clip corners can be negative, and the coordinates run from -15 to 44 across and -11 to 33
// down, so shapes cross every edge of the 40 by 30 buffer.
TEST_F(DrawTest, RandomShapesMatchTheLiteralRulesAndStayInsideTheClip) {
  std::mt19937 rng(16);
  uint8_t big[40 * 30], ref[40 * 30];
  for (int n = 0; n < 3000; n++) {
    for (int i = 0; i < 40 * 30; i++) big[i] = ref[i] = (uint8_t)rng();
    Target t = buffer_target(big, 40, 30);
    t.clip = {(int32_t)(rng() % 20) - 5, (int32_t)(rng() % 15) - 5, (int32_t)(rng() % 30) + 10, (int32_t)(rng() % 25) + 5};
    color = (int32_t)(rng() % 256);
    line_fx = (int32_t)(rng() % 16);
    int type = 1 + (int)(rng() % 3);
    auto coord = [&](int span) { return (int32_t)(rng() % (unsigned)span) - span / 4; };
    int32_t x0 = coord(60), y0 = coord(45), x1 = coord(60), y1 = coord(45);
    draw_shape(t, type, x0, y0, x1, y1);
    // Literal receives the clip after cut_clip has fitted it to the 40 by 30 buffer, the same
    // rectangle the engine draws inside.
    Literal lit{ref, 40, 30, cut_clip(t.clip, 40, 30)};
    lit.shape(type, x0, y0, x1, y1);
    ASSERT_EQ(0, memcmp(big, ref, sizeof big)) << "type " << type << " " << x0 << "," << y0 << " " << x1 << "," << y1;
  }
}

// Odd widths draw two-row boxes in rows 1 and 2, even widths a line in row 1. Starts 0 to 3 shift
// where each row begins, and the i * 7 background gives every pixel a different mix.
TEST_F(DrawTest, WideRowsOfEveryLengthAndStart) {
  // Rows and boxes 1..200 pixels wide at several starts, solid and
  // translucent, against the pixel rule.
  constexpr int BW = 210, BH = 3;
  uint8_t big[BW * BH], ref[BW * BH];
  for (int opacity : {15, 9})
    for (int start = 0; start < 4; start++)
      for (int n = 1; n <= 200; n++) {
        for (int i = 0; i < BW * BH; i++) big[i] = ref[i] = (uint8_t)(i * 7);
        color = 200, line_fx = opacity;
        draw_shape(buffer_target(big, BW, BH), n % 2 ? DT_BOX : DT_LINE, start, 1, start + n - 1, n % 2 ? 2 : 1);
        for (int y = 1; y <= (n % 2 ? 2 : 1); y++)
          for (int x = start; x < start + n; x++) ref[y * BW + x] = line_mix(ref[y * BW + x], 200, opacity);
        ASSERT_EQ(0, memcmp(big, ref, sizeof big)) << "start " << start << " width " << n << " opacity " << opacity;
      }
}

// Endpoints near the int32 limits would take billions of steps to walk. Comparing against a
// formula over just the 40 columns or 30 rows checks that the visible pixels match the literal
// walk.
TEST_F(DrawTest, HugeLinesCostOnlyTheirVisiblePart) {
  uint8_t big[40 * 30], ref[40 * 30];
  const int32_t ends[][4] = {{-2000000000, -1000000000, 2000000000, 1000000000},
                             {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                             {-100000, 7, 100000, 20},
                             {5, -300001, 30, 300000}};
  for (const auto &l : ends) {
    memset(big, 0, sizeof big);
    line(buffer_target(big, 40, 30), l[0], l[1], l[2], l[3]);
    // Expected pixels: the literal walk restricted to the screen's columns
    // (or rows) by stepping only inside them.
    memset(ref, 0, sizeof ref);
    int64_t lx = std::llabs((int64_t)l[2] - l[0]), ly = std::llabs((int64_t)l[3] - l[1]);
    // Only the screen's positions along the major axis are visited, so the expected image costs at
    // most 40 steps.
    for (int v = 0; v < (lx >= ly ? 40 : 30); v++) {
      // On the major axis at v, the minor coordinate is the nearest with ties toward the start.
      int64_t i = lx >= ly ? v - (int64_t)l[0] : v - (int64_t)l[1];
      // i counts major steps from the start; when the line runs toward smaller coordinates it is
      // negated so that it stays a forward count.
      if (lx >= ly ? l[2] < l[0] : l[3] < l[1]) i = -i;
      int64_t lmaj = lx >= ly ? lx : ly, lmin = lx >= ly ? ly : lx;
      // m is the smallest count with 2 * lmaj * m >= 2 * lmin * i - lmaj, that is, the rounded
      // minor offset with halves rounded toward the start. For 0,0 to 4,2 it gives 0, 1, 1 and 2
      // at i = 1 to 4. Since 2 * lmin * i can exceed 2^64 with int32 endpoints, the product needs
      // 128 bits.
      __int128 num = (__int128)2 * lmin * i - lmaj;
      int64_t m = num <= 0 ? 0 : (int64_t)((num + 2 * (__int128)lmaj - 1) / (2 * (__int128)lmaj));
      int64_t other = lx >= ly ? (l[3] >= l[1] ? l[1] + m : l[1] - m) : (l[2] >= l[0] ? l[0] + m : l[0] - m);
      int64_t x = lx >= ly ? v : other, y = lx >= ly ? other : v;
      // 9 is the fixture's colour at the solid level 15.
      if (x >= 0 && x < 40 && y >= 0 && y < 30) ref[y * 40 + x] = 9;
    }
    EXPECT_EQ(0, memcmp(big, ref, sizeof big)) << l[0] << "," << l[1];
  }
  // The closed form against the step-by-step walk on small lines.
  memset(big, 0, sizeof big);
  // The line starts off-screen, so this checks that the engine's jump to the visible part lands
  // where the step-by-step walk would be.
  line(buffer_target(big, 40, 30), -30, -7, 39, 29);
  memset(ref, 0, sizeof ref);
  Literal lit{ref, 40, 30, {0, 0, 40, 30}};
  lit.line(-30, -7, 39, 29);
  EXPECT_EQ(0, memcmp(big, ref, sizeof big));
}

// ---------------------------------------------------------------------------
// Built-ins and the layer

class DrawBuiltins : public DrawTest {
 protected:
  // Each test starts with an empty drawing table and the draw built-ins registered.
  void SetUp() override {
    DrawTest::SetUp();
    draw_init();
    register_draw_builtins();
  }
  // The run ends unless error n is ignored.
  void expect_error(int n, Builtin code, std::initializer_list<int32_t> args, int32_t want) {
    EXPECT_THROW(call(code, args), EngineExit);
    omitidos[0] = n, nomitidos = 1;
    EXPECT_EQ(call(code, args), want);
    nomitidos = 0;
  }
};

// Names are odd, entry i answering to 2 * i + 1, and a freed entry is handed out again under its
// old name.
TEST_F(DrawBuiltins, NamesAreOddAndReused) {
  EXPECT_EQ(call(bi_draw, {1, 5, 15, 0, 0, 0, 9, 9}), 1);
  EXPECT_EQ(call(bi_draw, {3, 5, 15, 0, 0, 0, 9, 9}), 3);
  EXPECT_EQ(call(bi_delete_draw, {1}), 1);
  EXPECT_EQ(call(bi_draw, {5, 5, 15, 0, 0, 0, 9, 9}), 1);
  EXPECT_EQ(std::vector<int32_t>(drawing[0], drawing[0] + 8), (std::vector<int32_t>{5, 5, 15, 0, 0, 0, 9, 9}));
  // Name 3 is entry 1; the type stays 3. The two values after the name fill fields 1 and 2, field
  // 3 becomes 0, and the last four fill fields 4 to 7.
  EXPECT_EQ(call(bi_move_draw, {3, 7, 3, 1, 2, 3, 4}), 0);
  EXPECT_EQ(std::vector<int32_t>(drawing[1], drawing[1] + 8), (std::vector<int32_t>{3, 7, 3, 0, 1, 2, 3, 4}));
  // Name -1 deletes every drawing and returns -1.
  EXPECT_EQ(call(bi_delete_draw, {-1}), -1);
  EXPECT_EQ(drawing[0][DR_TYPE] | drawing[1][DR_TYPE], 0);
  for (int i = 0; i < MAX_DRAWINGS; i++) ASSERT_EQ(call(bi_draw, {1, 1, 15, 0, 0, 0, 1, 1}), 2 * i + 1);
  EXPECT_EQ(call(bi_draw, {1, 1, 15, 0, 0, 0, 1, 1}), 0) << "a full table gives 0";
}

TEST_F(DrawBuiltins, Errors) {
  // The arguments read as type, colour, opacity, a fourth field, then two corners. Each case
  // breaks one of them: type 6, colour 256, opacity -1, and 32 in the fourth field.
  expect_error(173, bi_draw, {6, 5, 15, 0, 0, 0, 9, 9}, 0);
  expect_error(154, bi_draw, {1, 256, 15, 0, 0, 0, 9, 9}, 0);
  expect_error(174, bi_draw, {1, 5, -1, 0, 0, 0, 9, 9}, 0);
  expect_error(108, bi_draw, {1, 5, 15, 32, 0, 0, 9, 9}, 0);
  EXPECT_EQ(drawing[0][DR_TYPE], 0) << "a failed draw leaves its entry free";
  // Even names, names with no live drawing and names past the table all give 175.
  expect_error(175, bi_delete_draw, {2}, 0);
  expect_error(175, bi_delete_draw, {1}, 0);
  expect_error(175, bi_move_draw, {513, 1, 1, 0, 0, 0, 0}, 0);
  EXPECT_EQ(call(bi_draw, {1, 5, 15, 0, 0, 0, 9, 9}), 1);
  omitidos[0] = 154, omitidos[1] = 174, nomitidos = 2;
  // With the colour and opacity errors ignored, a move to colour -1 and opacity 16 returns 0 and
  // deletes the drawing rather than keeping bad values.
  EXPECT_EQ(call(bi_move_draw, {1, -1, 16, 0, 0, 0, 0}), 0);
  EXPECT_EQ(drawing[0][DR_TYPE], 0) << "a failed move frees the drawing";
  EXPECT_EQ(call(bi_draw, {1, 5, 15, 0, 0, 0, 9, 9}), 1);
  nomitidos = 0;
  // With no error ignored, opacity 16 alone stops the run.
  EXPECT_THROW(call(bi_move_draw, {1, 5, 16, 0, 0, 0, 0}), EngineExit);
}

// On a 32 by 24 screen filled with colour 3, each frame restores the background, paints and
// records spans. The 5 by 5 box must leave no pixels behind after it moves or is deleted.
TEST_F(DrawBuiltins, MovedAndDeletedDrawingsLeaveNoTrail) {
  vga_an = 32, vga_al = 24;
  alloc_frame_buffers();
  reset_regions();
  render_init();
  draw_init();
  iloc_len = 40;  // no process blocks
  id_init = 3001;
  id_start = 3041;
  id_end = 3001;
  mouse[2] = 0;  // no pointer graphic
  mouse[0] = _mouse_x, mouse[1] = _mouse_y;
  // Partial restore and dump are the modes in which a moved drawing's old area must be restored
  // explicitly.
  mem[W_RESTORE_TYPE] = 0;  // partial restore
  mem[W_DUMP_TYPE] = 0;     // partial dump
  memset(copia2, 3, (size_t)vga_an * vga_al);
  memcpy(copia, copia2, (size_t)vga_an * vga_al);
  init_volcado();
  auto frame = [&] {
    restore_background();
    paint_elements();
    record_spans();
  };
  auto count_not_background = [&] {
    int n = 0;
    for (int i = 0; i < vga_an * vga_al; i++) n += copia[i] != 3;
    return n;
  };
  int32_t name = call(bi_draw, {DT_BOX, 9, 15, 0, 2, 2, 6, 6});
  frame();
  EXPECT_EQ(count_not_background(), 25);
  call(bi_move_draw, {name, 9, 15, 20, 10, 24, 14});
  frame();
  EXPECT_EQ(count_not_background(), 25) << "the old place is restored";
  // Pixel 2,2 was the old box's top-left corner.
  EXPECT_EQ(copia[2 * vga_an + 2], 3);
  call(bi_delete_draw, {name});
  frame();
  EXPECT_EQ(count_not_background(), 0) << "a deleted drawing goes at once";
  // The default 320 by 200 buffers and regions come back so that later tests find the usual
  // screen.
  vga_an = 320, vga_al = 200;
  alloc_frame_buffers();
  reset_regions();
}

}  // namespace
