// Sprite painters: small pictures worked out by hand, then properties over
// many random sprites.
//
// Pictures are written as rows of characters: '.' is the untouched
// background, '0'..'9' and 'a'..'z' are the colours 0..35. In a graphic,
// '0' is colour 0, which is transparent.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/ghost.h"
#include "display/video.h"
#include "files/graphics.h"
#include "render/sprite.h"
#include "support/vm_fixture.h"
#include "vm/errors.h"

// How a failed comparison of boxes is printed (found by argument lookup).
std::ostream &operator<<(std::ostream &os, const PaintBox &b) {
  return os << "(" << b.x0 << "," << b.y0 << ")-(" << b.x1 << "," << b.y1 << ")";
}

namespace {

constexpr uint8_t kBackground = 200;
constexpr int kGuard = 4096;  // bytes checked on each side of the target

uint8_t colour_of(char ch) {
  if (ch == '.') return kBackground;
  if (ch >= '0' && ch <= '9') return (uint8_t)(ch - '0');
  return (uint8_t)(10 + ch - 'a');
}
char char_of(uint8_t c) {
  if (c == kBackground) return '.';
  if (c < 10) return (char)('0' + c);
  if (c < 36) return (char)('a' + c - 10);
  return '?';
}

using Box = PaintBox;
Box painted_box() { return {x0s, y0s, x1s, y1s}; }

class Sprites : public VmFixture {
 protected:
  void SetUp() override {
    VmFixture::SetUp();
    graphics_init();
    saved_copia_ = copia;
    saved_an_ = vga_an;
    saved_al_ = vga_al;
    saved_ghost_ = ghost;
    // A translucency table easy to follow by hand: source s over target t
    // gives (s + t) mod 256, so row 0 is the identity.
    for (int s = 0; s < 256; s++)
      for (int t = 0; t < 256; t++) table_[s * 256 + t] = (uint8_t)(s + t);
    ghost = table_.data();
  }
  void TearDown() override {
    copia = saved_copia_;
    vga_an = saved_an_;
    vga_al = saved_al_;
    ghost = saved_ghost_;
    graphics_init();
    VmFixture::TearDown();
  }

  // A w x h target filled with `fill`, with guard bytes on both sides; it
  // becomes copia and target_, whose clip rectangle is all of it.
  void make_target(int32_t w, int32_t h, uint8_t fill = kBackground) {
    store_.assign(2 * kGuard + (size_t)w * h, 0xA5);
    memset(store_.data() + kGuard, fill, (size_t)w * h);
    copia = store_.data() + kGuard;
    vga_an = w;
    vga_al = h;
    target_ = buffer_target(copia, w, h);
  }
  std::vector<std::string> picture() const {
    std::vector<std::string> rows;
    for (int32_t y = 0; y < vga_al; y++) {
      std::string row;
      for (int32_t x = 0; x < vga_an; x++) row += char_of(copia[y * vga_an + x]);
      rows.push_back(row);
    }
    return rows;
  }
  bool guards_intact() const {
    for (int i = 0; i < kGuard; i++)
      if (store_[i] != 0xA5 || store_[store_.size() - 1 - i] != 0xA5) return false;
    return true;
  }

  // Registers a graphic drawn as rows of characters; centre point (cx, cy),
  // or no control point when cx is -1.
  int32_t add_graphic(const std::vector<std::string> &rows, int32_t cx, int32_t cy) {
    int32_t w = (int32_t)rows[0].size(), h = (int32_t)rows.size();
    uint8_t *gr = alloc_loose_graphic(w, h, cx == -1 ? 0 : 1);
    if (cx != -1) {
      uint8_t *pt = gr + GR_POINTS;
      pt[0] = (uint8_t)cx, pt[1] = (uint8_t)(cx >> 8), pt[2] = (uint8_t)cy, pt[3] = (uint8_t)(cy >> 8);
    }
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++) graphic_pixels(gr)[y * w + x] = colour_of(rows[y][x]);
    return register_loose_graphic(gr);
  }

  std::vector<uint8_t> store_;
  Target target_{};
  std::vector<uint8_t> table_ = std::vector<uint8_t>(65536);
  uint8_t *saved_copia_ = nullptr, *saved_ghost_ = nullptr;
  int32_t saved_an_ = 0, saved_al_ = 0;
};

// ---------------------------------------------------------------------------
// Hand-worked pictures

struct Case {
  const char *what;
  int32_t x, y, angle, size, flags, region;
  Box box;
  std::vector<std::string> expected;
};

// The 3 x 2 graphic
//   1 2 3
//   4 0 6
// with its centre at its top-left pixel (0, 0), painted by put_sprite into
// an 8 x 5 target.
TEST_F(Sprites, SmallGraphicByHand) {
  const std::vector<std::string> graphic = {"123", "406"};
  const std::vector<Case> cases = {
      {"unscaled", 3, 2, 0, 100, 0, -1, {3, 2, 5, 3},
       {"........", "........", "...123..", "...4.6..", "........"}},
      // Mirroring moves the centre with the picture: horizontally it becomes
      // column 2, so the graphic starts at x - 2.
      {"mirrored horizontally", 3, 2, 0, 100, 1, -1, {1, 2, 3, 3},
       {"........", "........", ".321....", ".6.4....", "........"}},
      {"mirrored vertically", 3, 2, 0, 100, 2, -1, {3, 1, 5, 2},
       {"........", "...4.6..", "...123..", "........", "........"}},
      {"mirrored both ways", 3, 2, 0, 100, 3, -1, {1, 1, 3, 2},
       {"........", ".6.4....", ".321....", "........", "........"}},
      {"cut at the left edge", -1, 0, 0, 100, 0, -1, {-1, 0, 1, 1},
       {"23......", ".6......", "........", "........", "........"}},
      // Mirrored, the graphic's rightmost column lands left of the target.
      {"mirrored, cut at the left edge", 1, 0, 0, 100, 1, -1, {-1, 0, 1, 1},
       {"21......", ".4......", "........", "........", "........"}},
      {"cut at the right edge", 6, 0, 0, 100, 0, -1, {6, 0, 8, 1},
       {"......12", "......4.", "........", "........", "........"}},
      {"cut at the top edge", 2, -1, 0, 100, 0, -1, {2, -1, 4, 0},
       {"..4.6...", "........", "........", "........", "........"}},
      {"cut at the bottom edge", 2, 4, 0, 100, 0, -1, {2, 4, 4, 5},
       {"........", "........", "........", "........", "..123..."}},
      // Region 1 lets through columns 2..3 and rows 1..2.
      {"cut by a region", 1, 1, 0, 100, 0, 1, {1, 1, 3, 2},
       {"........", "..23....", "...6....", "........", "........"}},
      {"wholly outside", 20, 20, 0, 100, 0, -1, {20, 20, 22, 21},
       {"........", "........", "........", "........", "........"}},
      // 200 %: 8.8 steps of 768 / 6 = 128, so every pixel becomes 2 x 2.
      {"scaled to 200 %", 1, 0, 0, 200, 0, -1, {1, 0, 6, 3},
       {".112233.", ".112233.", ".44..66.", ".44..66.", "........"}},
      // Mirrored: the centre column becomes 2, 2 * 200 / 100 = 4 to the left;
      // u starts at 3 * 256 - 1 = 767 and steps by -128: columns 2 2 1 1 0 0.
      {"scaled to 200 %, mirrored", 5, 0, 0, 200, 1, -1, {1, 0, 6, 3},
       {".332211.", ".332211.", ".66..44.", ".66..44.", "........"}},
      // One column cut on the left: u starts at 128: columns 0 1 1 2 2.
      {"scaled to 200 %, cut at the left edge", -1, 0, 0, 200, 0, -1, {-1, 0, 4, 3},
       {"12233...", "12233...", "4..66...", "4..66...", "........"}},
      // 50 %: 3 * 50 / 100 = 1 column and 2 * 50 / 100 = 1 row, sampled at
      // the start of the walk: pixel (0, 0).
      {"scaled to 50 %", 2, 2, 0, 50, 0, -1, {2, 2, 2, 2},
       {"........", "........", "..1.....", "........", "........"}},
      // Mirrored both ways the walk starts at (767, 511): pixel (2, 1); the
      // centre (2, 1) moves the box 2 * 50 / 100 = 1 left, 1 * 50 / 100 = 0 up.
      {"scaled to 50 %, mirrored both ways", 2, 2, 0, 50, 3, -1, {1, 2, 1, 2},
       {"........", "........", ".6......", "........", "........"}},
      {"scaled to 0 %", 2, 2, 0, 0, 0, -1, {2, 2, 1, 1},
       {"........", "........", "........", "........", "........"}},
      // Turned by 90000 about (2, 3). In single precision the corners
      // (0, 0), (2, 0), (2, 1), (0, 1) go to offsets (0, 0), (0, -2), (0, -2)
      // and (1, 0): corner 3's cos(a) * dist is 0.99999994, truncated to 0,
      // so the turned graphic loses its right column. Corners: 1 (2, 3),
      // 2 (2, 1), 3 (2, 1), 4 (3, 3); corner 2 is the top. The left walker
      // runs 2 -> 1 down x = 2; the right one passes corner 3 (same row) and
      // runs 3 -> 4 from x = 2 to 3 in two rows, so rows 1 and 2 are spans of
      // one pixel (not painted). Row 3 is the last: the walkers sit on
      // corners 1 and 4 with source (0, 0) and (0, 1): colours 1 and 4.
      {"turned by 90000", 2, 3, 90000, 100, 0, -1, {2, 1, 3, 3},
       {"........", "........", "........", "..14....", "........"}},
      // Mirrored horizontally: X = x - offset, corner 4 at (1, 3); the
      // walkers exchange roles, and the last row spans x 1..2 from source
      // (0, 1) to (0, 0).
      {"turned by 90000, mirrored horizontally", 2, 3, 90000, 100, 1, -1, {1, 1, 2, 3},
       {"........", "........", "........", ".41.....", "........"}},
      // Mirrored vertically: Y = y - offset, corners 1 (2, 3), 2 (2, 5),
      // 3 (2, 5), 4 (3, 3). Corner 1 is the top; the walker going backward
      // passes corner 4 (same row) and runs 4 -> 3 with x from 3 + 65535/65536
      // stepping -1/2, so it is the right edge at x 3, 3, 2; the other runs
      // 1 -> 2 down x = 2 with u stepping 98304. Row 3: source (0, 0) to
      // (0, 1); row 4: (1, 0) to (1, 1), whose colour 0 is transparent; row 5
      // ends on corners 3 and 2, both at x 2: not painted.
      {"turned by 90000, mirrored vertically", 2, 3, 90000, 100, 2, -1, {2, 3, 3, 5},
       {"........", "........", "........", "..14....", "..2....."}},
  };
  int32_t code = add_graphic(graphic, 0, 0);
  for (int r = 0; r < MAX_REGIONS; r++) {
    region[r][0] = region[r][2] = 0;
    region[r][1] = region[r][3] = 100;
  }
  region[1][0] = 2, region[1][1] = 4, region[1][2] = 1, region[1][3] = 3;
  for (const Case &c : cases) {
    std::vector<uint8_t> target(8 * 5, kBackground);
    x0s = y0s = x1s = y1s = 12345;
    put_sprite(0, code, c.x, c.y, c.angle, c.size, c.flags, c.region, target.data(), 8, 5);
    make_target(8, 5);
    memcpy(copia, target.data(), target.size());
    EXPECT_EQ(picture(), c.expected) << c.what;
    EXPECT_EQ(painted_box(), c.box) << c.what;
  }
}

TEST_F(Sprites, MoreTurnsByHand) {
  struct Turn {
    const char *what;
    std::vector<std::string> graphic;
    int32_t x, y, angle, size;
    Box box;
    std::vector<std::string> expected;
  } cases[] = {
      // Corner offsets (3, 0), (3, 2), (0, 2) of a 4 x 3 graphic come out
      // exact at 90000, so it turns as a plain quarter turn: pixel (i, j)
      // goes to (x + j, y - i).
      {"4 x 3 turned by 90000", {"1234", "5678", "9abc"}, 2, 4, 90000, 100, {2, 1, 4, 4},
       {"........", "..48c...", "..37b...", "..26a...", "..159..."}},
      // 2 x 2 at 200 %: corners 1 (2, 3), 2 (2, 1), 3 (3, 2) (its exact
      // (4, 1) truncated from 1.9999999), 4 (4, 3). Corner 2 is the top; the
      // left walker runs 2 -> 1 in two rows with u stepping -(2 * 65536) / 2,
      // so on row 2 u = 131071 - 65536 = 65535: column 0. The right walker
      // reaches corner 3 on row 2 (source (1, 1)): span "14". Row 3, the
      // last, runs from corner 1 (source (0, 0)) to corner 4 (source (0, 1))
      // over n = 2 with dv = 131071 / 2 = 65535: rows 0, 0, 1 of column 0.
      {"2 x 2 turned by 90000 at 200 %", {"12", "34"}, 2, 3, 90000, 200, {2, 1, 4, 3},
       {"........", "........", "..14....", "..113...", "........"}},
  };
  for (const Turn &c : cases) {
    int32_t code = add_graphic(c.graphic, 0, 0);
    make_target(8, 5);
    put_sprite(0, code, c.x, c.y, c.angle, c.size, 0, -1, copia, 8, 5);
    EXPECT_EQ(picture(), c.expected) << c.what;
    EXPECT_EQ(painted_box(), c.box) << c.what;
  }
}

TEST_F(Sprites, GraphicsThatTurnToNothing) {
  struct Small {
    const char *what;
    std::vector<std::string> rows;
    int32_t cx, cy, angle;
    Box box;
  } cases[] = {
      // All four corners coincide: no span has L < R.
      {"1 x 1", {"7"}, 0, 0, 123456, {4, 4, 4, 4}},
      {"1 x 1 beyond a turn", {"7"}, 0, 0, -1000000, {4, 4, 4, 4}},
      // Corner offsets (+-2, +-1) at 90000: cos(a) * dist is +-0.9999995 ..
      // 0.99999994 for every corner, so every X truncates to x: a column one
      // pixel wide, which the scan never paints.
      {"5 x 3 with centre (2, 1)", {"12345", "12345", "12345"}, 2, 1, 90000, {4, 2, 4, 6}},
  };
  for (const Small &c : cases) {
    int32_t code = add_graphic(c.rows, c.cx, c.cy);
    make_target(9, 9);
    put_sprite(0, code, 4, 4, c.angle, 100, 0, -1, copia, 9, 9);
    EXPECT_EQ(picture(), std::vector<std::string>(9, ".........")) << c.what;
    EXPECT_EQ(painted_box(), c.box) << c.what;
  }
}

TEST_F(Sprites, TranslucentOverKnownBackground) {
  // Background pixel (x, y) = 100 + 10 y + x; the table gives s + t.
  int32_t code = add_graphic({"123", "406"}, 0, 0);
  make_target(8, 5);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 8; x++) copia[y * 8 + x] = (uint8_t)(100 + 10 * y + x);
  std::vector<uint8_t> before(copia, copia + 40);
  put_sprite(0, code, 3, 2, 0, 100, 4, -1, copia, 8, 5);
  std::vector<uint8_t> expected = before;
  expected[2 * 8 + 3] = 1 + 123, expected[2 * 8 + 4] = 2 + 124, expected[2 * 8 + 5] = 3 + 125;
  expected[3 * 8 + 3] = 4 + 133, expected[3 * 8 + 5] = 6 + 135;  // colour 0 at (4, 3) leaves 134
  EXPECT_EQ(std::vector<uint8_t>(copia, copia + 40), expected);

  // Mirrored horizontally and scaled to 200 %: columns 2 2 1 1 0 0 of
  // graphic row 0 over background row 0 from x = 1.
  make_target(8, 5);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 8; x++) copia[y * 8 + x] = (uint8_t)(100 + 10 * y + x);
  put_sprite(0, code, 5, 0, 0, 200, 5, -1, copia, 8, 5);
  const uint8_t row0[8] = {100, 3 + 101, 3 + 102, 2 + 103, 2 + 104, 1 + 105, 1 + 106, 107};
  EXPECT_EQ(std::vector<uint8_t>(copia, copia + 8), std::vector<uint8_t>(row0, row0 + 8));
}

TEST_F(Sprites, CentreAndErrors) {
  // Point 0 at (FFFF, 0): centred on (3 / 2, 2 / 2) = (1, 1), as without points.
  int32_t code = add_graphic({"123", "456"}, 0xFFFF, 0);
  int32_t plain = add_graphic({"123", "456"}, -1, 0);
  for (int32_t c : {code, plain}) {
    make_target(5, 4);
    put_sprite(0, c, 2, 2, 0, 100, 0, -1, copia, 5, 4);
    EXPECT_EQ(picture(), (std::vector<std::string>{".....", ".123.", ".456.", "....."}));
  }

  // Region 3 lies wholly right of the target: nothing, no error.
  make_target(5, 4);
  region[3][0] = 10, region[3][1] = 20, region[3][2] = 0, region[3][3] = 4;
  put_sprite(0, code, 2, 2, 0, 100, 0, 3, copia, 5, 4);
  EXPECT_EQ(picture(), std::vector<std::string>(4, "....."));
  // The region is looked at before the graphic itself: a missing graphic
  // is no error there, a bad file or code still is.
  nomitidos = 0;
  EXPECT_NO_THROW(put_sprite(0, 1999, 2, 2, 0, 100, 0, 3, copia, 5, 4));
  EXPECT_THROW(put_sprite(64, 1, 2, 2, 0, 100, 0, 3, copia, 5, 4), EngineExit);
  EXPECT_THROW(put_sprite(0, 2000, 2, 2, 0, 100, 0, 3, copia, 5, 4), EngineExit);

  // Each bad graphic raises its error, and paints nothing when ignored.
  struct Bad {
    int32_t file, graph, error;
  } bad[] = {{64, 1000, 109}, {-1, 1000, 109}, {0, 0, 110}, {0, 2000, 110}, {5, 1, 111}, {0, 1999, 121}};
  for (const Bad &b : bad) {
    nomitidos = 0;
    EXPECT_THROW(put_sprite(b.file, b.graph, 2, 2, 0, 100, 0, -1, copia, 5, 4), EngineExit) << b.error;
    omitidos[0] = b.error;
    nomitidos = 1;
    EXPECT_NO_THROW(put_sprite(b.file, b.graph, 2, 2, 0, 100, 0, -1, copia, 5, 4)) << b.error;
    EXPECT_EQ(picture(), std::vector<std::string>(4, ".....")) << b.error;
  }
  EXPECT_EQ(copia, store_.data() + kGuard);  // the target is restored after a paint
}

TEST_F(Sprites, ScanLinePainters) {
  // A 4 x 2 graphic; the span walks row 1 from u = 0 to u = 3 in n = 3 steps.
  const uint8_t pixels[8] = {9, 9, 9, 9, 1, 2, 0, 3};
  const int32_t v = 65536 + 100;
  struct Scan {
    const char *what;
    int variant;  // 0 sp_scan, 1 sp_scang, 2 sp_scanc, 3 sp_scancg
    int16_t n;
    int32_t count_minus_one, skip;
    std::vector<uint8_t> expected;  // over a background of 50
  } cases[] = {
      {"opaque", 0, 3, 0, 0, {1, 2, 50, 3, 50}},
      {"translucent", 1, 3, 0, 0, {51, 52, 50, 53, 50}},
      {"cut", 2, 3, 1, 1, {2, 50, 50, 50, 50}},
      {"cut, translucent", 3, 3, 1, 2, {50, 53, 50, 50, 50}},
      {"one pixel", 0, 0, 0, 0, {1, 50, 50, 50, 50}},
      {"negative length", 0, -1, 0, 0, {50, 50, 50, 50, 50}},
  };
  for (const Scan &c : cases) {
    std::vector<uint8_t> dst(5, 50);
    int32_t to_u = 3 * 65536 + 7;
    switch (c.variant) {
      case 0: sp_scan(dst.data(), c.n, pixels, 4, 0, v, to_u, v); break;
      case 1: sp_scang(dst.data(), c.n, pixels, 4, 0, v, to_u, v); break;
      case 2: sp_scanc(dst.data(), c.n, c.count_minus_one, c.skip, pixels, 4, 0, v, to_u, v); break;
      default: sp_scancg(dst.data(), c.n, c.count_minus_one, c.skip, pixels, 4, 0, v, to_u, v); break;
    }
    EXPECT_EQ(dst, c.expected) << c.what;
  }
}

TEST_F(Sprites, BoxesOfTurnedAndScaledGraphics) {
  // 3 x 2, centre (0, 0), at (2, 3) turned by 90000: the corners of the
  // hand-worked case above, without any 16-bit limit.
  int32_t x = 2, y = 3, w = 3, h = 2;
  sp_size(&x, &y, &w, &h, 0, 0, 90000, 100, 0);
  EXPECT_EQ((Box{x, y, w, h}), (Box{2, 1, 3, 3}));
  const int32_t corners[8] = {2, 3, 2, 1, 2, 1, 3, 3};
  EXPECT_EQ(0, memcmp(p, corners, sizeof corners));
  x = 100000, y = -100000, w = 3, h = 2;
  sp_size(&x, &y, &w, &h, 0, 0, 90000, 100, 0);
  EXPECT_EQ((Box{x, y, w, h}), (Box{100000, -100002, 100001, -100000}));

  struct Scaled {
    int32_t x, y, w, h, cx, cy, size, flags;
    Box box;
  } scaled[] = {
      {10, 10, 3, 2, 0, 0, 200, 0, {10, 10, 15, 13}},
      {10, 10, 3, 2, 0, 0, 200, 3, {6, 8, 11, 11}},
      {10, 10, 5, 3, 2, 1, 50, 0, {9, 10, 10, 10}},
      {10, 10, 3, 2, 0, 0, 0, 0, {10, 10, 10, 10}},  // never smaller than one pixel
      // 2147483647 - 2147483647 * 2 / 100 and so on, in 64 bits; what does not
      // fit in 32 bits is saturated.
      {INT_MAX, INT_MIN, 3, 2, 2, 1, INT_MAX, 0, {2104533975, INT_MIN, INT_MAX, -2126008813}},
  };
  for (const Scaled &s : scaled) {
    int32_t a = s.x, b = s.y, c = s.w, d = s.h;
    sp_size_scaled(&a, &b, &c, &d, s.cx, s.cy, s.size, s.flags);
    EXPECT_EQ((Box{a, b, c, d}), s.box) << s.x << "," << s.size << "," << s.flags;
  }
}

// ---------------------------------------------------------------------------
// Properties over random sprites

struct RandomGraphic {
  int32_t w, h, cx, cy;
  std::vector<uint8_t> pixels;
};

RandomGraphic random_graphic(std::mt19937 &rng, int32_t max_side) {
  RandomGraphic g;
  g.w = 1 + (int32_t)(rng() % max_side);
  g.h = 1 + (int32_t)(rng() % max_side);
  g.cx = (int32_t)(rng() % g.w);
  g.cy = (int32_t)(rng() % g.h);
  g.pixels.resize((size_t)g.w * g.h);
  for (uint8_t &px : g.pixels) px = rng() % 3 == 0 ? 0 : (uint8_t)(1 + rng() % 35);
  return g;
}

int32_t pick(std::mt19937 &rng, std::initializer_list<int32_t> extremes, int32_t lo, int32_t hi) {
  if (rng() % 8 == 0) return *(extremes.begin() + rng() % extremes.size());
  return lo + (int32_t)(rng() % (uint32_t)(hi - lo + 1));
}

TEST_F(Sprites, NothingOutsideTheClipRectangle) {
  std::mt19937 rng(20240611);
  const int32_t W = 48, H = 36;
  int painted = 0;
  for (int iter = 0; iter < 30000; iter++) {
    RandomGraphic g = random_graphic(rng, iter % 50 == 0 ? 300 : 24);
    if (rng() % 8 == 0) g.cx = (int32_t)(rng() % 65536), g.cy = (int32_t)(rng() % 65536);
    int32_t x = pick(rng, {INT_MIN, INT_MAX, -32768, 32767, 40000, -40000}, -16, W + 16);
    int32_t y = pick(rng, {INT_MIN, INT_MAX, -32768, 32767, 40000, -40000}, -16, H + 16);
    int32_t angle = pick(rng, {INT_MIN, INT_MAX, 360000, -720000, 90000}, -400000, 400000);
    if (rng() % 3 == 0) angle = 0;
    int32_t size = rng() % 3 == 0 ? 100 : pick(rng, {INT_MIN, INT_MAX, 0, -100, 1000000, 99999999}, 0, 400);
    int32_t flags = (int32_t)rng();
    make_target(W, H, kBackground);
    ClipRect &clip = target_.clip;
    clip.x0 = pick(rng, {INT_MIN, -5, W}, 0, W / 2);
    clip.y0 = pick(rng, {INT_MIN, -5, H}, 0, H / 2);
    clip.x1 = pick(rng, {INT_MAX, W + 5, 0}, W / 2, W);
    clip.y1 = pick(rng, {INT_MAX, H + 5, 0}, H / 2, H);
    int painter = (int)(rng() % 4);
    const uint8_t *px = g.pixels.data();
    switch (painter) {
      case 0: sp_rotado(target_, px, x, y, g.w, g.h, g.cx, g.cy, angle, size, flags); break;
      case 1: sp_escalado(target_, px, x, y, g.w, g.h, g.cx, g.cy, size, flags); break;
      case 2: sp_unscaled(target_, px, x, y, g.w, g.h, g.cx, g.cy, flags); break;
      default: {
        int32_t a = x, b = y, c = g.w, d = g.h;
        sp_size(&a, &b, &c, &d, g.cx, g.cy, angle, size, flags);
        sp_rotado_p(target_, px, g.w, g.h, flags);
      }
    }
    ASSERT_TRUE(guards_intact()) << "iteration " << iter;
    if (std::count(copia, copia + W * H, kBackground) < W * H) painted++;
    int32_t x0 = std::max(clip.x0, 0), y0 = std::max(clip.y0, 0);
    int32_t x1 = std::min(clip.x1, W), y1 = std::min(clip.y1, H);
    for (int32_t yy = 0; yy < H; yy++)
      for (int32_t xx = 0; xx < W; xx++)
        if (xx < x0 || xx >= x1 || yy < y0 || yy >= y1) {
          ASSERT_EQ(copia[yy * W + xx], kBackground)
              << "iteration " << iter << " painter " << painter << " at " << xx << "," << yy;
        }
  }
  EXPECT_GT(painted, 3000);  // many of the sprites reach the clip rectangle
}

TEST_F(Sprites, ScaledPainterAtFullSizeEqualsUnscaledPath) {
  std::mt19937 rng(77);
  const int32_t W = 40, H = 30;
  for (int iter = 0; iter < 5000; iter++) {
    RandomGraphic g = random_graphic(rng, 30);
    int32_t x = pick(rng, {INT_MIN, INT_MAX}, -30, W + 30), y = pick(rng, {INT_MIN, INT_MAX}, -30, H + 30);
    int32_t flags = (int32_t)(rng() % 8);
    std::vector<uint8_t> background((size_t)W * H);
    for (uint8_t &b : background) b = (uint8_t)rng();
    int32_t cx0 = (int32_t)(rng() % W), cy0 = (int32_t)(rng() % H);
    int32_t cx1 = cx0 + 1 + (int32_t)(rng() % (W - cx0)), cy1 = cy0 + 1 + (int32_t)(rng() % (H - cy0));

    std::vector<uint8_t> results[2];
    Box boxes[2];
    for (int way = 0; way < 2; way++) {
      make_target(W, H);
      memcpy(copia, background.data(), background.size());
      target_.clip = {cx0, cy0, cx1, cy1};
      if (way == 0)
        boxes[way] = sp_escalado(target_, g.pixels.data(), x, y, g.w, g.h, g.cx, g.cy, 100, flags);
      else
        boxes[way] = sp_unscaled(target_, g.pixels.data(), x, y, g.w, g.h, g.cx, g.cy, flags);
      results[way].assign(copia, copia + W * H);
    }
    ASSERT_EQ(results[0], results[1]) << "iteration " << iter;
    ASSERT_EQ(boxes[0], boxes[1]) << "iteration " << iter;
  }
}

TEST_F(Sprites, ExactRightAngleTurnsAreQuarterTurns) {
  std::mt19937 rng(4242);
  const int32_t W = 64, H = 64, X = 32, Y = 32;
  const int32_t angles[] = {90000, 180000, 270000, -90000};
  int exact = 0;
  for (int iter = 0; iter < 6000; iter++) {
    RandomGraphic g = random_graphic(rng, 20);
    if (g.w < 2 || g.h < 2) continue;  // a turned width of 1 paints nothing
    int32_t angle = angles[rng() % 4], flags = (int32_t)(rng() % 8);
    int32_t turns = ((angle / 90000) % 4 + 4) % 4;
    // Offset (ox, oy) turned counter-clockwise on screen, then mirrored.
    auto turn = [&](int32_t ox, int32_t oy, int32_t *sx, int32_t *sy) {
      int32_t rx = ox, ry = oy;
      for (int t = 0; t < turns; t++) {
        int32_t k = rx;
        rx = ry;
        ry = -k;
      }
      *sx = (flags & 1) ? X - rx : X + rx;
      *sy = (flags & 2) ? Y - ry : Y + ry;
    };
    int32_t a = X, b = Y, c = g.w, d = g.h;
    sp_size(&a, &b, &c, &d, g.cx, g.cy, angle, 100, flags);
    const int32_t ox[4] = {-g.cx, g.w - 1 - g.cx, g.w - 1 - g.cx, -g.cx};
    const int32_t oy[4] = {-g.cy, -g.cy, g.h - 1 - g.cy, g.h - 1 - g.cy};
    bool corners_exact = true;
    for (int k = 0; k < 4; k++) {
      int32_t sx, sy;
      turn(ox[k], oy[k], &sx, &sy);
      corners_exact = corners_exact && p[2 * k] == sx && p[2 * k + 1] == sy;
    }
    if (!corners_exact) continue;
    exact++;

    make_target(W, H);
    std::vector<uint8_t> expected(copia, copia + W * H);
    for (int32_t j = 0; j < g.h; j++)
      for (int32_t i = 0; i < g.w; i++) {
        int32_t sx, sy;
        turn(i - g.cx, j - g.cy, &sx, &sy);
        uint8_t colour = g.pixels[j * g.w + i];
        if (colour) expected[sy * W + sx] = colour;
      }
    sp_rotado(target_, g.pixels.data(), X, Y, g.w, g.h, g.cx, g.cy, angle, 100, flags & 3);
    ASSERT_EQ(std::vector<uint8_t>(copia, copia + W * H), expected)
        << "iteration " << iter << ": " << g.w << "x" << g.h << " centre " << g.cx << "," << g.cy
        << " angle " << angle << " flags " << flags;

    // The collision-mask painter covers the same pixels from the same corners.
    std::vector<uint8_t> rotated(copia, copia + W * H);
    make_target(W, H);
    sp_rotado_p(target_, g.pixels.data(), g.w, g.h, flags & 3);
    ASSERT_EQ(std::vector<uint8_t>(copia, copia + W * H), rotated) << "iteration " << iter;
  }
  EXPECT_GT(exact, 300);  // enough graphics turned exactly for the property to bite
}

// The rotation rule transcribed row by row, with none of the painter's
// shortcuts (skipped rows, blocks of pixels, 32-bit quotients), from given
// corners (x1, y1, ..., x4, y4): the oracle for turns at any angle.
void reference_turn(const int32_t corners[8], const RandomGraphic &g, int32_t flags, uint8_t *target, int32_t W,
                    const int32_t clip[4], const uint8_t *table) {
  int64_t X[4], Y[4], U[4], V[4];
  for (int k = 0; k < 4; k++) X[k] = corners[2 * k], Y[k] = corners[2 * k + 1];
  const int64_t uw = (int64_t)g.w * 65536, vh = (int64_t)g.h * 65536;
  U[0] = 0, V[0] = 0, U[1] = uw - 1, V[1] = 0, U[2] = uw - 1, V[2] = vh - 1, U[3] = 0, V[3] = vh - 1;
  int64_t y0 = 32767, y1 = -32768;
  for (int k = 0; k < 4; k++) y0 = std::min(y0, Y[k]), y1 = std::max(y1, Y[k]);
  int top = 0;
  for (int k = 1; k < 4; k++)
    if (Y[k] < Y[top]) top = k;
  struct Edge {
    int dir, e;
    int64_t end, x = 0, u = 0, v = 0, xs = 0, us = 0, vs = 0;
  } a{3, top, y0}, b{1, top, y0};
  for (int64_t y = y0; y <= y1; y++) {
    for (Edge *k : {&a, &b}) {
      if (k->end != y) continue;
      if (y == y1) {
        k->x = X[k->e] * 65536, k->u = U[k->e], k->v = V[k->e], k->xs = k->us = k->vs = 0;
        continue;
      }
      int s = k->e;
      while (Y[(s + k->dir) % 4] == y) s = (s + k->dir) % 4;
      int e = (s + k->dir) % 4;
      int64_t rows = Y[e] - y;
      k->e = e, k->end = Y[e];
      k->x = X[s] * 65536, k->u = U[s], k->v = V[s];
      k->xs = (X[e] * 65536 - X[s] * 65536) / rows, k->us = k->vs = 0;
      if (k->xs < 0) k->x += 65535;
      if (U[s] != U[e]) k->us = (U[e] > U[s] ? 1 : -1) * (uw / rows);
      if (V[s] != V[e]) k->vs = (V[e] > V[s] ? 1 : -1) * (vh / rows);
    }
    bool exchange = ((flags & 1) != 0) != ((flags & 2) != 0);
    const Edge &l = exchange ? b : a, &r = exchange ? a : b;
    int64_t L = (int16_t)(l.x >> 16), R = (int16_t)(r.x >> 16);
    if (y >= clip[1] && y < clip[3] && L < clip[2] && R >= clip[0] && L < R) {
      int64_t n = R - L, du = (r.u - l.u) / n, dv = (r.v - l.v) / n;
      for (int64_t c = std::max(L, (int64_t)clip[0]); c <= std::min(R, (int64_t)clip[2] - 1); c++) {
        uint8_t s = g.pixels[((l.v + dv * (c - L)) >> 16) * g.w + ((l.u + du * (c - L)) >> 16)];
        uint8_t &t = target[y * W + c];
        t = (flags & 4) ? table[s * 256 + t] : s ? s : t;
      }
    }
    for (Edge *k : {&a, &b}) k->x += k->xs, k->u += k->us, k->v += k->vs;
  }
}

// The corner rule on its own, written from its statement: the offsets of
// the four corners from the centre (integers), their distance and angle
// (the angle of a corner is atan2 of the integers -oy and ox), turned and
// scaled in single precision, truncated, then mirrored about the centre.
void reference_corners(int32_t out[8], int32_t x, int32_t y, int32_t w, int32_t h, int32_t cx, int32_t cy,
                       int32_t angle, int32_t size, int32_t flags) {
  float scale = (float)size / 100;
  float rad = (float)(angle / 57295.77951);
  const int32_t ox[4] = {-cx, w - 1 - cx, w - 1 - cx, -cx};
  const int32_t oy[4] = {-cy, -cy, h - 1 - cy, h - 1 - cy};
  for (int k = 0; k < 4; k++) {
    float dist = (float)std::sqrt((double)(ox[k] * ox[k] + oy[k] * oy[k])) * scale;
    int32_t minus_oy = -oy[k];
    float a = ox[k] == 0 && oy[k] == 0 ? rad : rad + (float)std::atan2((double)minus_oy, (double)ox[k]);
    int32_t dx = (int32_t)((float)std::cos((double)a) * dist);
    int32_t dy = (int32_t)(-(float)std::sin((double)a) * dist);
    out[2 * k] = (flags & 1) ? x - dx : x + dx;
    out[2 * k + 1] = (flags & 2) ? y - dy : y + dy;
  }
}

TEST_F(Sprites, CornersFollowTheirRule) {
  // Many graphics, each with every centre on its edge rows and columns (the
  // corners on the centre's row or column) and a few inside, at random
  // angles (some a hair past a half or quarter turn), sizes and mirrors.
  std::mt19937 rng(1207);
  const int32_t near_turns[] = {180014, 179986, 90014, 89986, 270014, 359986, -180014, 540014};
  int64_t checked = 0;
  for (int iter = 0; iter < 200; iter++) {
    int32_t w = 1 + (int32_t)(rng() % 64), h = 1 + (int32_t)(rng() % 64);
    std::vector<std::pair<int32_t, int32_t>> centres;
    for (int32_t cx = 0; cx < w; cx++) centres.push_back({cx, 0}), centres.push_back({cx, h - 1});
    for (int32_t cy = 0; cy < h; cy++) centres.push_back({0, cy}), centres.push_back({w - 1, cy});
    for (int i = 0; i < 8; i++) centres.push_back({(int32_t)(rng() % w), (int32_t)(rng() % h)});
    for (auto [cx, cy] : centres)
      for (int turn = 0; turn < 3; turn++) {
        int32_t angle = turn == 0 ? near_turns[rng() % 8] : (int32_t)(rng() % 2000001) - 1000000;
        int32_t size = turn == 2 ? 100 : 1 + (int32_t)(rng() % 400);
        int32_t flags = (int32_t)(rng() % 8);
        int32_t x = (int32_t)(rng() % 200) - 50, y = (int32_t)(rng() % 200) - 50;
        int32_t expected[8];
        reference_corners(expected, x, y, w, h, cx, cy, angle, size, flags);
        int32_t a = x, b = y, c = w, d = h;
        sp_size(&a, &b, &c, &d, cx, cy, angle, size, flags);
        for (int k = 0; k < 8; k++)
          ASSERT_EQ(p[k], expected[k]) << w << "x" << h << " centre " << cx << "," << cy << " angle " << angle
                                       << " size " << size << " flags " << flags << " entry " << k;
        int32_t xs[4] = {expected[0], expected[2], expected[4], expected[6]};
        int32_t ys[4] = {expected[1], expected[3], expected[5], expected[7]};
        ASSERT_EQ((Box{a, b, c, d}), (Box{*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                                          *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4)}));
        checked++;
      }
  }
  EXPECT_GT(checked, 50000);
}

TEST_F(Sprites, CornerLeftOfTheCentreOnItsRow) {
  // A 47 x 23 graphic with centre (24, 0) turned by 180014 at (100, 100):
  // corner 1 (-24, 0) has the angle rad + pi, 6.2834296 in single
  // precision, whose cosine rounds to 0.99999994: 24 * that truncates to 23.
  // (Taken as rad - pi, the cosine rounds to 1 and the corner lands on 124.)
  int32_t x = 100, y = 100, w = 47, h = 23;
  sp_size(&x, &y, &w, &h, 24, 0, 180014, 100, 0);
  EXPECT_EQ(p[0], 123);
  EXPECT_EQ(p[1], 100);

  // A 28 x 3 graphic of one colour with centre (20, 0) turned by 56633 at
  // (40, 40): corner 1 goes to (30, 56), and the picture is the one the
  // row-by-row rule paints from the corners of the rule; with corner 1 one
  // column to the left (29, 56), 8 of its pixels would differ.
  int32_t code = add_graphic(std::vector<std::string>(3, std::string(28, '7')), 20, 0);
  RandomGraphic g{28, 3, 20, 0, std::vector<uint8_t>(84, 7)};
  int32_t corners[8];
  reference_corners(corners, 40, 40, 28, 3, 20, 0, 56633, 100, 0);
  EXPECT_EQ(corners[0], 30);
  EXPECT_EQ(corners[1], 56);
  const int32_t clip[4] = {0, 0, 80, 80};
  std::vector<uint8_t> expected(80 * 80, kBackground), shifted = expected;
  reference_turn(corners, g, 0, expected.data(), 80, clip, table_.data());
  corners[0] = 29;
  reference_turn(corners, g, 0, shifted.data(), 80, clip, table_.data());
  int differing = 0;
  for (size_t i = 0; i < expected.size(); i++) differing += expected[i] != shifted[i];
  EXPECT_EQ(differing, 8);

  make_target(80, 80);
  put_sprite(0, code, 40, 40, 56633, 100, 0, -1, copia, 80, 80);
  EXPECT_EQ(std::vector<uint8_t>(copia, copia + 80 * 80), expected);
}

TEST_F(Sprites, TurnsFollowTheRowByRowRule) {
  std::mt19937 rng(99);
  const int32_t W = 64, H = 48;
  for (int iter = 0; iter < 4000; iter++) {
    RandomGraphic g = random_graphic(rng, 40);
    int32_t x = (int32_t)(rng() % 100) - 18, y = (int32_t)(rng() % 80) - 16;
    int32_t angle = (int32_t)(rng() % 1440001) - 720000, size = 10 + (int32_t)(rng() % 400);
    int32_t flags = (int32_t)(rng() % 8);
    const int32_t clip[4] = {(int32_t)(rng() % 10), (int32_t)(rng() % 10), W - (int32_t)(rng() % 10),
                             H - (int32_t)(rng() % 10)};
    std::vector<uint8_t> background((size_t)W * H);
    for (uint8_t &px : background) px = (uint8_t)rng();
    int32_t a = x, b = y, c = g.w, d = g.h;
    sp_size(&a, &b, &c, &d, g.cx, g.cy, angle, size, flags);
    for (int mask = 0; mask < 2; mask++) {
      // sp_rotado with the flags as they are; then the mask painter, opaque.
      int32_t used_flags = mask ? flags & 3 : flags;
      std::vector<uint8_t> expected = background;
      reference_turn(p, g, used_flags, expected.data(), W, clip, table_.data());
      make_target(W, H);
      memcpy(copia, background.data(), background.size());
      target_.clip = {clip[0], clip[1], clip[2], clip[3]};
      if (mask)
        sp_rotado_p(target_, g.pixels.data(), g.w, g.h, flags);
      else
        sp_rotado(target_, g.pixels.data(), x, y, g.w, g.h, g.cx, g.cy, angle, size, flags);
      ASSERT_EQ(std::vector<uint8_t>(copia, copia + W * H), expected)
          << "iteration " << iter << (mask ? " (mask painter)" : "");
    }
    EXPECT_EQ(0, memcmp(p, p + 8, 8 * sizeof(int32_t)));
    EXPECT_EQ(0, memcmp(p, p + 16, 8 * sizeof(int32_t)));
  }
}

TEST_F(Sprites, SharedAndSeparateSourcesPaintAlike) {
  // The painters take a pixel-by-pixel path when the source shares memory
  // with the target. With the source in rows the clip rectangle excludes,
  // both paths must paint the same pixels.
  std::mt19937 rng(5);
  const int32_t W = 64, H = 64, kSourceRow = 40;
  for (int iter = 0; iter < 2000; iter++) {
    RandomGraphic g = random_graphic(rng, 24);
    int32_t x = (int32_t)(rng() % 80) - 8, y = (int32_t)(rng() % 56) - 8;
    int32_t angle = iter % 3 == 0 ? 0 : (int32_t)(rng() % 360000);
    int32_t size = iter % 3 == 1 ? 100 : 30 + (int32_t)(rng() % 300);
    int32_t flags = (int32_t)(rng() % 8);
    std::vector<uint8_t> results[2];
    for (int shared = 0; shared < 2; shared++) {
      make_target(W, H);
      for (int32_t i = 0; i < W * kSourceRow; i++) copia[i] = (uint8_t)(i * 7);
      uint8_t *source = copia + W * kSourceRow;
      memcpy(source, g.pixels.data(), g.pixels.size());
      std::vector<uint8_t> copy = g.pixels;
      const uint8_t *px = shared ? source : copy.data();
      target_.clip = {0, 0, W, kSourceRow};
      if (angle != 0)
        sp_rotado(target_, px, x, y, g.w, g.h, g.cx, g.cy, angle, size, flags);
      else if (size != 100)
        sp_escalado(target_, px, x, y, g.w, g.h, g.cx, g.cy, size, flags);
      else
        sp_unscaled(target_, px, x, y, g.w, g.h, g.cx, g.cy, flags);
      results[shared].assign(copia, copia + W * H);
    }
    ASSERT_EQ(results[0], results[1]) << "iteration " << iter;
  }
}

TEST_F(Sprites, ATargetWithAWiderPitchPaintsTheSamePixels) {
  // A W x H view at (5, 3) of a larger buffer (rows of P bytes) receives
  // exactly what a W x H buffer of its own receives, and the rest of the
  // larger buffer is untouched; the boxes are the same.
  std::mt19937 rng(31);
  const int32_t W = 40, H = 30, P = W + 13, kRows = H + 7, kLeft = 5, kTop = 3;
  int painted = 0;
  for (int iter = 0; iter < 3000; iter++) {
    RandomGraphic g = random_graphic(rng, 30);
    uint8_t *gr = alloc_loose_graphic(g.w, g.h, 1);
    uint8_t *pt = gr + GR_POINTS;
    pt[0] = (uint8_t)g.cx, pt[1] = 0, pt[2] = (uint8_t)g.cy, pt[3] = 0;
    memcpy(graphic_pixels(gr), g.pixels.data(), g.pixels.size());
    int32_t x = (int32_t)(rng() % 70) - 15, y = (int32_t)(rng() % 60) - 15;
    int32_t angle = iter % 3 == 0 ? 0 : (int32_t)(rng() % 720001) - 360000;
    int32_t size = iter % 3 == 1 ? 100 : 20 + (int32_t)(rng() % 300);
    int32_t flags = (int32_t)(rng() % 8);
    ClipRect clip = {(int32_t)(rng() % 12) - 4, (int32_t)(rng() % 12) - 4, W - (int32_t)(rng() % 12) + 4,
                     H - (int32_t)(rng() % 12) + 4};

    std::vector<uint8_t> own((size_t)W * H, kBackground);
    Target alone = buffer_target(own.data(), W, H);
    alone.clip = clip;
    std::vector<uint8_t> big((size_t)P * kRows, kBackground);
    Target view = {big.data() + kTop * P + kLeft, W, H, P, clip};
    PaintBox a = paint_graphic(alone, gr, x, y, angle, size, flags);
    PaintBox b = paint_graphic(view, gr, x, y, angle, size, flags);
    free_loose_graphic(gr);

    ASSERT_EQ(a, b) << "iteration " << iter;
    std::vector<uint8_t> expected((size_t)P * kRows, kBackground);
    for (int32_t j = 0; j < H; j++) memcpy(&expected[(kTop + j) * P + kLeft], &own[j * W], W);
    ASSERT_EQ(big, expected) << "iteration " << iter;
    if (std::count(own.begin(), own.end(), kBackground) < W * H) painted++;
  }
  EXPECT_GT(painted, 1000);
}

TEST_F(Sprites, PaintingIntoAGraphic) {
  // put_sprite-free: the 3 x 2 graphic painted into a 5 x 4 graphic's pixels
  // at (1, 1), its centre being its top-left pixel.
  int32_t code = add_graphic({"123", "406"}, 0, 0);
  int32_t canvas = add_graphic({"aaaaa", "aaaaa", "aaaaa", "aaaaa"}, -1, 0);
  Target t = graphic_target(graphic_find(0, canvas));
  EXPECT_EQ((Box{1, 1, 3, 2}), paint_graphic(t, graphic_find(0, code), 1, 1, 0, 100, 0));
  const uint8_t *px = graphic_pixels(graphic_find(0, canvas));
  std::string rows;
  for (int i = 0; i < 20; i++) rows += char_of(px[i]);
  EXPECT_EQ(rows, "aaaaa" "a123a" "a4a6a" "aaaaa");
}

TEST_F(Sprites, GraphicPaintedIntoItselfReadsWhatItWrote) {
  // Source and target share memory: a row painted one column to the right
  // of itself, left to right, repeats its first pixel.
  std::vector<uint8_t> shared(40, 0);
  for (int i = 0; i < 20; i++) shared[i] = (uint8_t)(1 + i);
  sp_cortado(buffer_target(shared.data(), 40, 1), shared.data(), 1, 0, 20, 1, 0);
  std::vector<uint8_t> expected(40, 0);
  for (int i = 0; i <= 20; i++) expected[i] = 1;
  EXPECT_EQ(shared, expected);
}

}  // namespace
