// The map and screen built-ins: regions and their checks, single pixels,
// put_screen and the background restore, map_xput mirrored into
// a small graphic, block copies overlapping both ways, screen_copy's
// scaling, control points written only inside memory, graphic_info,
// out_region on the screen and through scroll windows; many random calls
// with extreme arguments writing nothing outside their target.
#include "render/map_builtins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "display/video.h"
#include "files/graphics.h"
#include "render/draw.h"
#include "render/frame.h"
#include "render/sprite.h"
#include "support/vm_fixture.h"
#include "vm/bytes.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"

namespace {

class MapBuiltins : public VmFixture {
 protected:
  void SetUp() override {
    VmFixture::SetUp();
    // A 16 x 12 screen is set before the frame buffers are allocated, so the tests index copia and
    // copia2 as y * 16 + x.
    vga_an = 16, vga_al = 12;
    alloc_frame_buffers();
    reset_regions();
    graphics_init();
    register_map_builtins();
  }
  void TearDown() override {
    // Clears the list that ignore() fills, so errors one test ignores are not ignored in the next.
    // The 320 x 200 size is put back before the buffers are allocated again.
    nomitidos = 0;
    graphics_init();
    vga_an = 320, vga_al = 200;
    alloc_frame_buffers();
    reset_regions();
    VmFixture::TearDown();
  }
  // A graphic of file 0 whose pixels are given row by row, with points.
  int32_t graphic(int32_t w, int32_t h, std::vector<uint8_t> px, std::vector<std::pair<int, int>> points = {}) {
    // The graphic is allocated with room for one control point per entry of points.
    uint8_t *gr = alloc_loose_graphic(w, h, (int32_t)points.size());
    for (size_t i = 0; i < points.size(); i++) {
      // Each point takes four bytes, x then y as 16-bit values. A y of 0xFFFE is therefore stored
      // as it is, and get_point later reads it back as -2.
      put_u16(gr + GR_POINTS + 4 * i, (uint16_t)points[i].first);
      put_u16(gr + GR_POINTS + 4 * i + 2, (uint16_t)points[i].second);
    }
    // Copies px.size() bytes, so the caller must pass exactly w * h pixels, row by row.
    memcpy(graphic_pixels(gr), px.data(), px.size());
    return register_loose_graphic(gr);
  }
  // Copies all w * h pixels of graphic code in file 0, so a test can compare a whole graphic at
  // once.
  std::vector<uint8_t> pixels_of(int32_t code) {
    uint8_t *gr = graphic_find(0, code);
    return std::vector<uint8_t>(graphic_pixels(gr), graphic_pixels(gr) + graphic_width(gr) * graphic_height(gr));
  }
  // Adds error n to the ignored list. An ignored error makes the built-in return instead of
  // throwing EngineExit, as ErrorsInTheirOrder shows.
  void ignore(int n) { omitidos[nomitidos++] = n; }
};

// define_region takes a region number, x, y, width and height, and stores the region as x0, x1,
// y0, y1 with x1 and y1 exclusive. For example {2, 3, 4, 5, 6} becomes {3, 3 + 5, 4, 4 + 6} = {3,
// 8, 4, 10}. In the first call, -10 is raised to 0 and -10 + 50 = 40 is cut to the 16 x 12 screen.
TEST_F(MapBuiltins, DefineRegionClipsAndChecks) {
  EXPECT_EQ(call(bi_define_region, {1, -10, -10, 50, 50}), 1);
  EXPECT_EQ(std::vector<int32_t>(region[1], region[1] + 4), (std::vector<int32_t>{0, 16, 0, 12}));
  EXPECT_EQ(call(bi_define_region, {2, 3, 4, 5, 6}), 1);
  EXPECT_EQ(std::vector<int32_t>(region[2], region[2] + 4), (std::vector<int32_t>{3, 8, 4, 10}));
  // x = 16 on a 16-wide screen gives x0 = x1 = 16.
  EXPECT_EQ(call(bi_define_region, {1, 16, 0, 10, 10}), 1) << "an empty region is accepted";
  EXPECT_EQ(region[1][0], region[1][1]);
  ignore(120), ignore(108);
  // x = 17 lies past the screen, so error 120 is raised. Because it is ignored, the call returns
  // its first argument, 1.
  EXPECT_EQ(call(bi_define_region, {1, 17, 0, 10, 10}), 1) << "error 120 leaves the first argument";
  // Region 32 is out of range, so error 108 is raised. This call returns 0, not its first
  // argument.
  EXPECT_EQ(call(bi_define_region, {32, 0, 0, 10, 10}), 0);
  // Still 16 from the empty region defined above: neither failed call changed region 1.
  EXPECT_EQ(region[1][0], 16) << "unchanged after an error";
}

TEST_F(MapBuiltins, PixelsOnTheBackgroundAndInGraphics) {
  // put_pixel writes to copia2, the background, and keeps only the low byte of the colour: 0x1ff
  // becomes 0xff. It returns its first argument.
  EXPECT_EQ(call(bi_put_pixel, {3, 2, 0x1ff}), 3);
  EXPECT_EQ(copia2[2 * 16 + 3], 0xff);
  EXPECT_EQ(call(bi_get_pixel, {3, 2}), 0xff);
  // Pixels off either side of the screen are dropped, and reading them gives 0.
  call(bi_put_pixel, {-1, 0, 5});
  call(bi_put_pixel, {16, 0, 5});
  EXPECT_EQ(call(bi_get_pixel, {-1, 0}), 0);
  EXPECT_EQ(call(bi_get_pixel, {16, 0}), 0);
  int32_t g = graphic(3, 2, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(call(bi_map_put_pixel, {0, g, 2, 1, 9}), 0);
  EXPECT_EQ(call(bi_map_get_pixel, {0, g, 2, 1}), 9);
  // x = 3 is just past the 3-pixel width, so the read gives 0 rather than a neighbouring pixel.
  EXPECT_EQ(call(bi_map_get_pixel, {0, g, 3, 1}), 0);
  EXPECT_EQ(call(bi_map_get_pixel, {0, g, 0, 0}), 1);
  ignore(121);
  EXPECT_EQ(call(bi_map_get_pixel, {0, 999, 0, 0}), 0) << "first argument on error";
  EXPECT_EQ(call(bi_clear_screen, {}), 0);
  EXPECT_EQ(call(bi_get_pixel, {3, 2}), 0);
}

TEST_F(MapBuiltins, PutScreenPutsTheTopLeftAtTheOriginAndIsWhatTheRestoreShows) {
  // The background starts at 7 so that the clearing done by put_screen can be seen.
  memset(copia2, 7, 16 * 12);
  std::vector<uint8_t> px(4 * 3, 5);
  px[0] = 0;
  int32_t g = graphic(4, 3, px, {{2, 2}});
  // put_screen ignores the control point (2, 2). Its cells outside the 4 x 3 graphic (copia2[4],
  // copia2[3 * 16]) are 0 as well.
  EXPECT_EQ(call(bi_put_screen, {0, g}), 0);
  EXPECT_EQ(copia2[0], 0) << "colour 0 of the graphic shows the cleared background";
  EXPECT_EQ(copia2[1], 5);
  EXPECT_EQ(copia2[2 * 16 + 3], 5);
  EXPECT_EQ(copia2[4], 0);
  EXPECT_EQ(copia2[3 * 16], 0);
  call(bi_put, {0, g, 10, 10});  // centre (2, 2) at (10, 10): columns 8..11, rows 8..10
  EXPECT_EQ(copia2[8 * 16 + 8], 0);
  EXPECT_EQ(copia2[8 * 16 + 9], 5);
  EXPECT_EQ(copia2[10 * 16 + 11], 5);
  // Row 11 lies below rows 8..10, so it keeps the cleared 0.
  EXPECT_EQ(copia2[11 * 16 + 11], 0);
}

TEST_F(MapBuiltins, MapXputMirroredIntoASmallGraphic) {
  int32_t dest = graphic(4, 4, std::vector<uint8_t>(16, 0));
  int32_t src = graphic(2, 1, {1, 2}, {{0, 0}});
  // The arguments are file, dest, src, x, y, angle, size and flags. Flags 1 mirrors, so src's
  // pixel 2 lands at (0, 1) and its control pixel 1 at (1, 1): indices 4 and 5.
  call(bi_map_xput, {0, dest, src, 1, 1, 0, 100, 1});  // mirrored: point 0 is the right pixel
  EXPECT_EQ(pixels_of(dest), (std::vector<uint8_t>{0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  dest = graphic(4, 4, std::vector<uint8_t>(16, 0));
  // Pixel 1 lands at (3, 3), which is index 15. Pixel 2 would fall at (4, 3), past the 4-wide
  // graphic, and is cut.
  call(bi_map_put, {0, dest, src, 3, 3});
  EXPECT_EQ(pixels_of(dest)[15], 1) << "cut to the graphic";
}

TEST_F(MapBuiltins, MapXputTurnedAndMirroredIntoASmallGraphic) {
  // 2 x 3, centre at its top-left pixel, a quarter turn then mirrored
  // across x = 2: the turn takes offset (i, j) to (j, -i), the mirror to
  // (2 - j, 2 - i). (Its corners come out exact in single precision.)
  int32_t src = graphic(2, 3, {1, 2, 3, 0, 5, 6}, {{0, 0}});
  // The destination is filled with 9 so that see-through pixels stay visible.
  int32_t dest = graphic(5, 5, std::vector<uint8_t>(25, 9));
  call(bi_map_xput, {0, dest, src, 2, 2, 90000, 100, 1});
  EXPECT_EQ(pixels_of(dest), (std::vector<uint8_t>{9, 9, 9, 9, 9,  //
                                                   6, 9, 2, 9, 9,  // colour 0 of (1, 1) keeps the 9
                                                   5, 3, 1, 9, 9,  //
                                                   9, 9, 9, 9, 9,  //
                                                   9, 9, 9, 9, 9}));
  // 3 x 2 with its centre at (2, 0): a half turn mirrored both ways is the
  // graphic as it is, top-left pixel at (0, 2).
  src = graphic(3, 2, {1, 2, 3, 4, 5, 6}, {{2, 0}});
  dest = graphic(5, 5, std::vector<uint8_t>(25, 0));
  // Flags 3 sets both mirror bits. Flags 1 mirrors columns and flags 2 flips rows, as in the
  // out_region cases.
  call(bi_map_xput, {0, dest, src, 2, 2, 180000, 100, 3});
  EXPECT_EQ(pixels_of(dest), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 4, 5, 6, 0, 0,
                                                   0, 0, 0, 0, 0}));
}

TEST_F(MapBuiltins, BlockCopiesOverlappingBothWays) {
  // One row 1 2 3 4 5 0: copying 4 pixels one to the right, left to right,
  // reads what it has just written.
  int32_t g = graphic(6, 1, {1, 2, 3, 4, 5, 0});
  // The arguments are file, dest, dest_x, dest_y, src, x, y, w, h. Source and destination are the
  // same row, shifted by one. Each pixel reads the one just written, so 1 spreads over four cells
  // and the final 0 stays.
  call(bi_map_block_copy, {0, g, 1, 0, g, 0, 0, 4, 1});
  EXPECT_EQ(pixels_of(g), (std::vector<uint8_t>{1, 1, 1, 1, 1, 0}));
  g = graphic(6, 1, {1, 2, 3, 4, 5, 0});
  // Copying one to the left reads ahead of the writes, so this is a plain shift. The fifth cell
  // keeps its 5.
  call(bi_map_block_copy, {0, g, 0, 0, g, 1, 0, 4, 1});
  EXPECT_EQ(pixels_of(g), (std::vector<uint8_t>{2, 3, 4, 5, 5, 0}));
  // Colour 0 is see-through; only the rectangle is pasted.
  int32_t a = graphic(3, 2, {7, 0, 7, 7, 7, 7});
  int32_t b = graphic(3, 2, {1, 2, 3, 4, 5, 6});
  call(bi_map_block_copy, {0, b, 1, 0, a, 0, 0, 2, 1});
  // a's (0, 0) = 7 lands on b's (1, 0). a's (1, 0) = 0 is see-through, so b's (2, 0) keeps 3.
  EXPECT_EQ(pixels_of(b), (std::vector<uint8_t>{1, 7, 3, 4, 5, 6}));
  call(bi_map_block_copy, {0, b, -1, -1, a, 0, 0, 9, 9});  // a's (1, 1) lands on b's (0, 0)
  EXPECT_EQ(pixels_of(b), (std::vector<uint8_t>{7, 7, 3, 4, 5, 6}));
  // Within one graphic, rows top to bottom: copied down and right, a row
  // reads the row just written; copied up and left, rows not yet written.
  g = graphic(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // Row 1 receives 1 2 at columns 1..2. Row 2 then reads row 1 as just written, so (1, 2) = 4 and
  // (2, 2) = 1.
  call(bi_map_block_copy, {0, g, 1, 1, g, 0, 0, 2, 2});
  EXPECT_EQ(pixels_of(g), (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 7, 4, 1}));
  g = graphic(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  // The source rows (1, 1)..(2, 2) are read before anything overwrites them, giving 5 6 / 8 9 at
  // the top left.
  call(bi_map_block_copy, {0, g, 0, 0, g, 1, 1, 2, 2});
  EXPECT_EQ(pixels_of(g), (std::vector<uint8_t>{5, 6, 3, 8, 9, 6, 7, 8, 9}));
  // This is the vertical form of the first case: rows are copied top to bottom, so the 1 runs
  // down.
  g = graphic(1, 6, {1, 2, 3, 4, 5, 0});
  call(bi_map_block_copy, {0, g, 0, 1, g, 0, 0, 1, 4});
  EXPECT_EQ(pixels_of(g), (std::vector<uint8_t>{1, 1, 1, 1, 1, 0}));
  ignore(110), ignore(121);
  // Source code 2000 raises error 110 and code 1999 raises error 121, as in ErrorsInTheirOrder.
  // With both ignored, b is left as it was.
  call(bi_map_block_copy, {0, b, 0, 0, 2000, 0, 0, 1, 1});
  call(bi_map_block_copy, {0, b, 0, 0, 1999, 0, 0, 1, 1});
  EXPECT_EQ(pixels_of(b)[0], 7);
}

TEST_F(MapBuiltins, BlockCopiesOfWideGraphicsFollowThePixelRule) {
  // Pasting graph's pixel (X - (dest_x - x), Y - (dest_y - y)) on every
  // (X, Y) of the rectangle cut to dest_graph, colour 0 see-through.
  std::mt19937 rng(63);
  for (int iter = 0; iter < 400; iter++) {
    // Widths reach 200, well past 64 pixels, while heights stay at 1..4 to keep each iteration
    // small.
    int32_t sw = 1 + (int32_t)(rng() % 200), sh = 1 + (int32_t)(rng() % 4);
    int32_t dw = 1 + (int32_t)(rng() % 200), dh = 1 + (int32_t)(rng() % 4);
    std::vector<uint8_t> spx((size_t)sw * sh), dpx((size_t)dw * dh);
    // About a quarter of the source pixels are 0, so the see-through rule is exercised often.
    for (uint8_t &b : spx) b = rng() % 4 == 0 ? 0 : (uint8_t)rng();
    for (uint8_t &b : dpx) b = (uint8_t)rng();
    int32_t src = graphic(sw, sh, spx), dest = graphic(dw, dh, dpx);
    // Offsets run from -20 to 219, so rectangles hang off either side of both graphics.
    int32_t dx = (int32_t)(rng() % 240) - 20, dy = (int32_t)(rng() % 6) - 1, x = (int32_t)(rng() % 240) - 20;
    int32_t y = (int32_t)(rng() % 6) - 1, w = (int32_t)(rng() % 240), h = (int32_t)(rng() % 6);
    call(bi_map_block_copy, {0, dest, dx, dy, src, x, y, w, h});
    std::vector<uint8_t> want = dpx;
    // The expected result is built from the untouched spx. This is valid because source and
    // destination are separate graphics here and cannot overlap.
    for (int32_t Y = std::max(0, dy); Y < std::min(dh, dy + h); Y++)
      for (int32_t X = std::max(0, dx); X < std::min(dw, dx + w); X++) {
        int32_t sx = X - (dx - x), sy = Y - (dy - y);
        if (sx >= 0 && sx < sw && sy >= 0 && sy < sh && spx[sy * sw + sx]) want[Y * dw + X] = spx[sy * sw + sx];
      }
    ASSERT_EQ(pixels_of(dest), want) << "iteration " << iter;
    graphics_init();  // room for the next pair
  }
}

TEST_F(MapBuiltins, ScreenCopyScalesTheRegion) {
  // The screen copy gets the value y * 16 + x in each cell, so every sampled pixel shows where it
  // came from.
  for (int i = 0; i < 16 * 12; i++) copia[i] = (uint8_t)i;
  call(bi_define_region, {3, 2, 1, 4, 2});  // columns 2..5, rows 1..2
  int32_t g = graphic(4, 2, std::vector<uint8_t>(8, 0));
  // The arguments are region, file, graph, x, y, w and h. The 4 x 2 region is scaled to 2 x 1 by
  // stepping two columns and two rows. Only (2, 1) = 18 and (4, 1) = 20 are taken.
  call(bi_screen_copy, {3, 0, g, 0, 0, 2, 1});  // steps 2 x 2 columns, 2 rows into 1
  EXPECT_EQ(pixels_of(g), (std::vector<uint8_t>{18, 20, 0, 0, 0, 0, 0, 0}));
  // A 10 x 10 target at (2, 1) is cut to the 2 x 1 left in the 4 x 2 graphic. Its pixels are
  // indices 6 and 7.
  call(bi_screen_copy, {3, 0, g, 2, 1, 10, 10});  // cut to 2 x 1: same steps
  EXPECT_EQ(pixels_of(g)[6], 18);
  EXPECT_EQ(pixels_of(g)[7], 20);
  ignore(108);
  // Region 32 raises error 108, which is ignored, and the call returns its first argument, 32.
  EXPECT_EQ(call(bi_screen_copy, {32, 0, g, 0, 0, 1, 1}), 32);
}

TEST_F(MapBuiltins, PointsInfoAndTheirAddresses) {
  int32_t g = graphic(10, 6, std::vector<uint8_t>(60, 1), {{3, 0xFFFE}});
  mem[100] = mem[101] = 77;
  // get_point writes the point's x and y into the memory words at the last two arguments, 100 and
  // 101.
  EXPECT_EQ(call(bi_get_point, {0, g, 0, 100, 101}), 0);
  EXPECT_EQ(mem[100], 3);
  EXPECT_EQ(mem[101], -2);
  mem[100] = 77;
  call(bi_get_point, {0, g, 1, 100, 101});
  EXPECT_EQ(mem[100], 77) << "point = num_points writes nothing";
  // Both addresses lie outside memory. The call must neither write nor fail; the random test
  // checks that memory is unchanged.
  call(bi_get_point, {0, g, 0, -5, INT32_MAX});  // nothing outside memory
  EXPECT_EQ(call(bi_graphic_info, {0, g, 0}), 10);
  EXPECT_EQ(call(bi_graphic_info, {0, g, 1}), 6);
  EXPECT_EQ(call(bi_graphic_info, {0, g, 2}), 3);
  // graphic_info returns the raw 16-bit value, while get_point gave -2 for the same y.
  EXPECT_EQ(call(bi_graphic_info, {0, g, 3}), 0xFFFE);
  int32_t bare = graphic(10, 6, std::vector<uint8_t>(60, 1));
  // With no points, info 2 gives 10 / 2 = 5.
  EXPECT_EQ(call(bi_graphic_info, {0, bare, 2}), 5);
  ignore(138);
  // Info 4 raises error 138. With it ignored, the call returns its first argument, 0.
  EXPECT_EQ(call(bi_graphic_info, {0, bare, 4}), 0);
}

TEST_F(MapBuiltins, RealPointFollowsSizeMirrorAndAngle) {
  int32_t g = graphic(10, 10, std::vector<uint8_t>(100, 1), {{5, 5}, {9, 5}});
  // The process block sits at mem[3001]. get_real_point reads the current process through ide.
  ide = 3001;
  int32_t *p = mem + ide;
  p[P_FILE] = 0, p[P_GRAPH] = g, p[P_X] = 100, p[P_Y] = 50, p[P_SIZE] = 100, p[P_ANGLE] = 0;
  p[P_FLAGS] = 0, p[P_RESOLUTION] = 0;
  struct Case {
    int32_t size, angle, flags, res, x;
    int32_t want_x, want_y;
  } cases[] = {
      {100, 0, 0, 0, 100, 104, 50}, {100, 0, 1, 0, 100, 96, 50}, {200, 0, 0, 0, 100, 108, 50},
      {50, 0, 1, 0, 100, 98, 50},   {100, 90000, 0, 0, 100, 99, 46}, {100, 0, 0, 10, 1000, 1040, 50},
  };
  // A quarter turn: the angle in single precision lies just past it, so
  // cos(a) x 4 is a little below 0 and x truncates to 99.
  for (const Case &c : cases) {
    p[P_SIZE] = c.size, p[P_ANGLE] = c.angle, p[P_FLAGS] = c.flags, p[P_RESOLUTION] = c.res, p[P_X] = c.x;
    // With resolution 10, coordinates are ten times finer, so the offset 4 becomes 40 (x 1040) and
    // y stays 500.
    p[P_Y] = c.res ? 500 : 50;
    // Point 1 is 4 right of point 0. Size 200 makes that 8, and the mirror makes it -4, so size 50
    // mirrored gives 100 - 2 = 98. A quarter turn moves it up: y = 50 - 4 = 46.
    EXPECT_EQ(call(bi_get_real_point, {1, 100, 101}), 1);
    EXPECT_EQ(mem[100], c.want_x) << c.size << " " << c.angle << " " << c.flags;
    EXPECT_EQ(mem[101], c.res ? 500 : c.want_y) << c.size << " " << c.angle;
  }
  ignore(133);
  mem[100] = 0;
  // Only points 0 and 1 exist, so point 2 raises error 133. With it ignored, nothing is written to
  // mem[100].
  call(bi_get_real_point, {2, 100, 101});
  EXPECT_EQ(mem[100], 0);
}

// ---------------------------------------------------------------------------
// out_region

// Scroll windows seen by out_region: only the entries a test sets are active.
WindowView test_windows[10];
// This stands in for the scroll layer's window lookup. It copies entry n of test_windows, which is
// installed as scroll_layer in OutRegion::SetUp.
void test_window_view(int n, WindowView *v) { *v = test_windows[n]; }

class OutRegion : public MapBuiltins {
 protected:
  static constexpr int32_t kProc = 3001, kRegion = 5;
  int32_t *p = nullptr;
  int32_t a = 0;  // 10 x 6, centre (3, 2)
  void SetUp() override {
    MapBuiltins::SetUp();
    memset(test_windows, 0, sizeof test_windows);
    // Installs the test lookup so out_region sees only the windows a test sets. TearDown puts back
    // an empty WindowLayer so later tests do not use it.
    scroll_layer = {test_window_view, nullptr};
    a = graphic(10, 6, std::vector<uint8_t>(60, 1), {{3, 2}});
    p = mem + kProc;
    // The process stands at (100, 50) in screen coordinates with the 10 x 6 graphic. Its control
    // point (3, 2) puts the graphic at columns 97..106 and rows 48..53.
    p[P_COORD_TYPE] = 0, p[P_FILE] = 0, p[P_GRAPH] = a, p[P_X] = 100, p[P_Y] = 50;
    p[P_SIZE] = 100, p[P_ANGLE] = 0, p[P_FLAGS] = 0, p[P_RESOLUTION] = 0, p[P_GRAPH_TABLE] = 0;
    p[P_WINDOW_MASK] = 0;
  }
  void TearDown() override {
    scroll_layer = WindowLayer{};
    MapBuiltins::TearDown();
  }
  // out_region of the process against region kRegion set to (x0, x1, y0, y1).
  int32_t against(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    // The region is written directly, not through define_region, so its bounds are not cut to the
    // 16 x 12 screen.
    region[kRegion][0] = x0, region[kRegion][1] = x1, region[kRegion][2] = y0, region[kRegion][3] = y1;
    // out_region returns 1 when the graphic lies outside the region and 0 when it touches it.
    return call(bi_out_region, {kProc, kRegion});
  }
};

TEST_F(OutRegion, BoxOnTheScreenWithMirrorSizeAngleAndResolution) {
  // Unscaled, the graphic covers columns 97..106 and rows 48..53.
  struct Case {
    int32_t flags, size, angle, res, x0, x1, y0, y1, want;
  } cases[] = {
      {0, 100, 0, 0, 106, 200, 0, 100, 0},    {0, 100, 0, 0, 107, 200, 0, 100, 1},
      {0, 100, 0, 0, 0, 97, 0, 100, 1},       {0, 100, 0, 0, 0, 98, 0, 100, 0},
      {0, 100, 0, 0, 0, 200, 53, 100, 0},     {0, 100, 0, 0, 0, 200, 54, 100, 1},
      {0, 100, 0, 0, 0, 200, 0, 48, 1},       {0, 100, 0, 0, 0, 200, 0, 49, 0},
      {0, 100, 0, 0, 50, 60, 0, 100, 1},      {0, 100, 0, 0, 97, 97, 0, 100, 1},  // an empty region
      // Mirrored: columns 94..103; flipped: rows 47..52.
      {1, 100, 0, 0, 0, 95, 0, 100, 0},       {1, 100, 0, 0, 104, 200, 0, 100, 1},
      {2, 100, 0, 0, 0, 200, 0, 48, 0},       {2, 100, 0, 0, 0, 200, 53, 100, 1},
      // Size 50: left 100 - 150 / 100 = 99, 5 wide; top 50 - 100 / 100 = 49, 3 high.
      {0, 50, 0, 0, 103, 200, 0, 100, 0},     {0, 50, 0, 0, 104, 200, 0, 100, 1},
      {0, 50, 0, 0, 0, 99, 0, 100, 1},        {0, 50, 0, 0, 0, 200, 52, 100, 1},
      {0, 50, 0, 0, 0, 200, 51, 100, 0},
      // Size 5: 10 x 5 / 100 = 0 columns: still one, at 100 - 15 / 100 = 100.
      {0, 5, 0, 0, 100, 101, 0, 100, 0},      {0, 5, 0, 0, 101, 200, 0, 100, 1},
      {0, 5, 0, 0, 0, 100, 0, 100, 1},
      // Size 300 mirrored: left 100 - 300 x 6 / 100 = 82, 30 wide: 82..111.
      {1, 300, 0, 0, 111, 200, 0, 100, 0},    {1, 300, 0, 0, 112, 200, 0, 100, 1},
      {1, 300, 0, 0, 0, 83, 0, 100, 0},       {1, 300, 0, 0, 0, 82, 0, 100, 1},
      // A quarter turn: the corners (-3, -2), (6, -2), (6, 3), (-3, 3) go to
      // (-2, 3), (-2, -6), (3, -6), (3, 3), give or take a pixel of rounding:
      // columns 98..103, rows 44..53.
      {0, 100, 90000, 0, 105, 200, 0, 100, 1}, {0, 100, 90000, 0, 0, 200, 0, 47, 0},
      {0, 100, 90000, 0, 0, 96, 0, 100, 1},
      // Resolution 10: x 1000 and y 500 are the same place.
      {0, 100, 0, 10, 106, 200, 0, 100, 0},   {0, 100, 0, 10, 107, 200, 0, 100, 1},
  };
  for (const Case &c : cases) {
    p[P_FLAGS] = c.flags, p[P_SIZE] = c.size, p[P_ANGLE] = c.angle, p[P_RESOLUTION] = c.res;
    // With a resolution, both positions are scaled by it, so every case asks about the same screen
    // place.
    p[P_X] = c.res ? 100 * c.res : 100, p[P_Y] = c.res ? 50 * c.res : 50;
    // Region bounds are exclusive at the top. 106..200 still includes column 106 and gives 0,
    // while 107..200 misses it and gives 1. Likewise 0..97 stops before column 97, so the graphic
    // is outside.
    EXPECT_EQ(against(c.x0, c.x1, c.y0, c.y1), c.want)
        << "flags " << c.flags << " size " << c.size << " angle " << c.angle << " region " << c.x0 << ".." << c.x1
        << ", " << c.y0 << ".." << c.y1;
  }
}

TEST_F(OutRegion, DirectionTableChoosesTheGraphicAndMirrorButNotTheAngle) {
  mem[200] = 2, mem[201] = a, mem[202] = -a;
  // Flags 0x102 has bit 8 set, and the table at mem[200] has 2 entries, a and -a. The angle
  // -160000 plus 360000 is 200000, which selects entry 1.
  p[P_GRAPH_TABLE] = 200, p[P_GRAPH] = 0, p[P_FLAGS] = 0x102, p[P_ANGLE] = -160000;
  // The angle taken as 200000: ((90000 + 200000) x 2) / 360000 = entry 1, mirrored.
  EXPECT_EQ(against(0, 95, 0, 100), 0) << "mirrored: columns 94..103";
  EXPECT_EQ(p[P_GRAPH], a);
  EXPECT_EQ(p[P_FLAGS], 3) << "flags AND 254, then bit 0 for the negative entry";
  EXPECT_EQ(p[P_ANGLE], -160000) << "the angle is not stored";
  // Flags 3 flip it too: rows 47..52; turned by 200000 it would reach row 44.
  EXPECT_EQ(against(0, 200, 0, 47), 1) << "and the angle then taken as 0";
  // At angle 0, ((90000 + 0) x 2) / 360000 = 0 selects a, not mirrored. Columns 97..106 miss the
  // region 0..95.
  p[P_ANGLE] = 0, p[P_FLAGS] = 0;
  EXPECT_EQ(against(0, 95, 0, 100), 1) << "entry 0: not mirrored";
  // A table with 0, 257 or -1 entries makes out_region report the process as outside, even for a
  // region that covers it.
  for (int32_t n : {0, 257, -1}) {
    mem[200] = n;
    EXPECT_EQ(against(0, 200, 0, 100), 1) << "a table of " << n << " entries";
  }
  p[P_GRAPH_TABLE] = INT32_MAX;
  EXPECT_EQ(against(0, 200, 0, 100), 1) << "a table outside memory";
}

TEST_F(OutRegion, ThroughScrollWindows) {
  // Window 2 shows plane position (1000, 500) at screen (10, 20), 50 x 40.
  test_windows[2] = {1, 10, 20, 50, 40, 1000, 500};
  // Screen x = 10 + (1030 - 1000) = 40, less 3 for the centre. Screen y = 20 + (520 - 500) = 40,
  // less 2.
  p[P_COORD_TYPE] = 1, p[P_X] = 1030, p[P_Y] = 520;  // on screen: columns 37..46, rows 38..43
  struct Case {
    int32_t x, mask, x0, x1, want;
  } cases[] = {
      {1030, 0, 0, 640, 0}, {1030, 1, 0, 640, 1}, {1030, 4, 0, 640, 0},   {1030, 5, 0, 640, 0},
      {1030, 0, 46, 640, 0}, {1030, 0, 47, 640, 1}, {1030, 0, 0, 37, 1},   {1030, 0, 0, 38, 0},
      {1075, 0, 0, 640, 1},  // columns 82..91: outside the window
      {1050, 0, 59, 640, 0},  // columns 57..66 cut to the window's 57..59
      {1050, 0, 60, 640, 1},
  };
  for (const Case &c : cases) {
    // A mask of 0 looks in every window. Mask 1 selects only window 0, which is inactive here, so
    // the graphic is outside. Masks 4 and 5 include window 2, so it is visible.
    p[P_X] = c.x, p[P_WINDOW_MASK] = c.mask;
    EXPECT_EQ(against(c.x0, c.x1, 0, 480), c.want) << "x " << c.x << " mask " << c.mask << " region " << c.x0;
  }
  p[P_X] = 1030, p[P_WINDOW_MASK] = 0;
  // Rows 38..43 end before the region's first row, 44.
  EXPECT_EQ(against(0, 640, 44, 480), 1) << "rows 38..43";
  // With the only window turned off, no window shows the graphic.
  test_windows[2].on = 0;
  EXPECT_EQ(against(0, 640, 0, 480), 1) << "no active window";
  p[P_COORD_TYPE] = 3;
  EXPECT_EQ(against(0, 640, 0, 480), 1) << "other coordinates never show";
}

TEST_F(OutRegion, ErrorsInTheirOrder) {
  struct Case {
    int32_t coord, n, file, graph, error;
  } cases[] = {
      {2, 32, 64, 0, 137}, {0, 32, 64, 0, 108}, {0, -1, 0, a, 108}, {0, 0, 64, 0, 109}, {0, 0, -1, a, 109},
      {0, 0, 0, 0, 110},   {0, 0, 0, 2000, 110}, {0, 0, 1, 5, 111},  {0, 0, 0, 1999, 121},
  };
  // Each case sets up the fault that is meant to be raised first. For example, coordinate type 2
  // gives 137 before the bad region's 108, and region 32 gives 108 before file 64's 109.
  for (const Case &c : cases) {
    p[P_COORD_TYPE] = c.coord, p[P_FILE] = c.file, p[P_GRAPH] = c.graph;
    EXPECT_THROW(call(bi_out_region, {kProc, c.n}), EngineExit) << c.error;
    // The ignored list holds just this error. If the call returned 1 while a different error was
    // raised, that error would throw instead.
    omitidos[0] = c.error, nomitidos = 1;
    EXPECT_EQ(call(bi_out_region, {kProc, c.n}), 1) << c.error;
    nomitidos = 0;
  }
  // Process blocks outside memory still throw, since no error number is ignored here.
  EXPECT_THROW(call(bi_out_region, {-5, 0}), EngineExit) << "a block outside memory";
  EXPECT_THROW(call(bi_out_region, {INT32_MAX - 3, 0}), EngineExit);
}

// ---------------------------------------------------------------------------
// Random calls with extreme arguments

// A rectangle of a buffer that a call may change (x1, y1 exclusive).
struct Allowed {
  // x1 and y1 are exclusive, and int64 bounds let rectangles such as x + w with x near INT_MAX be
  // formed without overflow.
  int64_t x0, y0, x1, y1;
  bool has(int64_t x, int64_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};
// kNothing is empty, so has() is false everywhere and no byte may change. kAll below allows every
// byte.
constexpr Allowed kNothing = {0, 0, 0, 0};
constexpr Allowed kAll = {INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX};

class RandomCalls : public MapBuiltins {
 protected:
  std::mt19937 rng{1613};
  std::vector<int32_t> codes;  // graphics of file 0, some wider than 64 pixels
  static constexpr int32_t kProc = 3001, kTable = 200;

  void SetUp() override {
    MapBuiltins::SetUp();
    draw_init();
    register_draw_builtins();
    // Errors are ignored so that calls with invalid arguments return instead of ending the test.
    ignore_errors = true;
    // Widths 70 and 130 cover graphics wider than 64 pixels, and 3 x 20 is taller than the screen.
    const int sizes[][2] = {{1, 1}, {2, 3}, {5, 4}, {9, 7}, {17, 3}, {70, 5}, {3, 20}, {130, 2}};
    for (const auto &wh : sizes) {
      std::vector<uint8_t> px((size_t)wh[0] * wh[1]);
      for (uint8_t &b : px) b = rng() % 3 == 0 ? 0 : (uint8_t)rng();
      std::vector<std::pair<int, int>> points;
      // Up to three points per graphic, with x anywhere in 16 bits and y from 0 to 39.
      for (int n = (int)(rng() % 4); n > 0; n--) points.push_back({(int)(rng() % 0x10000), (int)(rng() % 40)});
      codes.push_back(graphic(wh[0], wh[1], px, points));
    }
  }
  void TearDown() override {
    // The drawing table is cleared so that drawings made here do not reach later tests.
    memset(drawing, 0, sizeof drawing);
    MapBuiltins::TearDown();
  }

  // Mostly small values around the screen, sometimes the extremes.
  int32_t value() {
    static const int32_t extremes[] = {INT_MIN, INT_MAX, INT_MIN + 1, -1, 0, 1, 32767, -32768, 65535, 1 << 30};
    if (rng() % 4 == 0) return extremes[rng() % 10];
    // Values from -40 to 60 land around the 16 x 12 screen, on it and off all four sides.
    return (int32_t)(rng() % 101) - 40;
  }
  // File 0 is chosen seven times in eight. Otherwise one of five numbers is used, which the tests
  // never register graphics under.
  int32_t file() { return rng() % 8 ? 0 : (const int32_t[]){1, 63, 64, -1, INT_MIN}[rng() % 5]; }
  int32_t code() { return rng() % 5 ? codes[rng() % codes.size()] : value(); }
  int32_t angle() { return rng() % 3 == 0 ? 0 : rng() % 4 ? (int32_t)(rng() % 800001) - 400000 : value(); }
  int32_t size() { return rng() % 3 == 0 ? 100 : rng() % 4 ? (int32_t)(rng() % 400) : value(); }
  // Numbers from -1 to 32 include one past each end of 0..31.
  int32_t region_number() { return rng() % 4 ? (int32_t)(rng() % 34) - 1 : value(); }

  // Region n of the screen as painting uses it: cut to the screen, or the
  // whole screen for a number outside 0..31.
  Allowed screen_region(int32_t n) {
    // Outside the region table, the check allows the whole screen.
    if (n < 0 || n >= MAX_REGIONS) return kAll;
    const int32_t *r = region[n];
    // The region is stored as x0, x1, y0, y1, and Allowed takes x0, y0, x1, y1.
    return {r[0], r[2], r[1], r[3]};
  }
  uint8_t *record(int32_t f, int32_t g) { return f == 0 ? graphic_find(0, g) : nullptr; }
};

// Every byte outside `allowed` equal in `before` and `after` (w x h).
::testing::AssertionResult only_inside(const std::vector<uint8_t> &before, const uint8_t *after, int64_t w,
                                       int64_t h, Allowed allowed) {
  // Pixels are checked row by row, and the first changed byte outside the allowed rectangle is
  // reported with its coordinates.
  for (int64_t y = 0; y < h; y++)
    for (int64_t x = 0; x < w; x++)
      if (!allowed.has(x, y) && before[y * w + x] != after[y * w + x])
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " changed";
  return ::testing::AssertionSuccess();
}

TEST_F(RandomCalls, NothingIsWrittenOutsideTheTargetOrRegion) {
  int changed = 0;
  // This is the whole of program memory as it must remain. Words that a case may change are copied
  // in after the call.
  std::vector<int32_t> words(mem + 0, mem + kImemMax);  // memory as it must stay
  for (int iter = 0; iter < 6000; iter++) {
    sp = 0;  // results are left on the stack
    // Now and then a region is redefined (also with extreme numbers).
    if (iter % 7 == 0) call(bi_define_region, {(int32_t)(rng() % 32), value(), value(), value(), value()});
    // Fresh random contents each iteration mean almost any stray write changes a byte.
    for (int i = 0; i < 16 * 12; i++) copia[i] = (uint8_t)rng(), copia2[i] = (uint8_t)rng();
    std::vector<uint8_t> screen(copia, copia + 16 * 12), background(copia2, copia2 + 16 * 12);
    std::vector<std::vector<uint8_t>> records;
    for (int32_t c : codes) {
      uint8_t *gr = graphic_find(0, c);
      // The record covers the header up to the pixels plus w * h pixels, so the header and the
      // pixels are checked separately below.
      size_t bytes = (size_t)(graphic_pixels(gr) - gr) + (size_t)graphic_width(gr) * graphic_height(gr);
      records.emplace_back(gr, gr + bytes);
    }
    int32_t *proc = mem + kProc;
    Allowed on_screen = kNothing, on_background = kNothing, on_graphic = kNothing;
    int32_t target = 0;                   // the graphic that may change
    int32_t word_a = -1, word_b = -1;     // words of memory that may change
    int which = (int)(rng() % 17);
    std::string what = "call " + std::to_string(which);
    switch (which) {
      case 0: {
        int32_t x = value(), y = value();
        call(bi_put_pixel, {x, y, value()});
        on_background = {x, y, (int64_t)x + 1, (int64_t)y + 1};
        break;
      }
      case 1:
        call(bi_put, {file(), code(), value(), value()});
        // put paints within region 0.
        on_background = screen_region(0);
        break;
      case 2: {
        int32_t n = region_number();
        call(bi_xput, {file(), code(), value(), value(), angle(), size(), (int32_t)rng(), n});
        on_background = screen_region(n);
        break;
      }
      case 3: call(bi_put_screen, {file(), code()}), on_background = kAll; break;
      case 4: call(bi_clear_screen, {}), on_background = kAll; break;
      case 5:
      case 6: {
        int32_t f = file(), dest = code();
        if (which == 5)
          call(bi_map_xput, {f, dest, code(), value(), value(), angle(), size(), (int32_t)rng()});
        else
          call(bi_map_put, {f, dest, code(), value(), value()});
        // map_xput and map_put may change any pixel of dest, but no other graphic.
        target = dest, on_graphic = kAll;
        break;
      }
      case 7: {
        int32_t f = file(), g = code(), x = value(), y = value();
        call(bi_map_put_pixel, {f, g, x, y, value()});
        target = g, on_graphic = {x, y, (int64_t)x + 1, (int64_t)y + 1};
        break;
      }
      case 8: {
        int32_t f = file(), dest = code(), dx = value(), dy = value(), w = value(), h = value();
        call(bi_map_block_copy, {f, dest, dx, dy, code(), value(), value(), w, h});
        // Block copy may change only the rectangle dx..dx + w by dy..dy + h of dest.
        target = dest, on_graphic = {dx, dy, (int64_t)dx + w, (int64_t)dy + h};
        break;
      }
      case 9: {
        int32_t g = code(), x = value(), y = value(), w = value(), h = value();
        call(bi_screen_copy, {region_number(), file(), g, x, y, w, h});
        int64_t gx = std::max(0, x), gy = std::max(0, y);  // the width counts from there
        target = g, on_graphic = {gx, gy, gx + w, gy + h};
        break;
      }
      case 10:
      case 11: {
        // A drawing, perhaps moved, painted as the frame paints its layer.
        int32_t n = region_number();
        int32_t name = call(bi_draw, {(int32_t)(rng() % 7), value(), (int32_t)(rng() % 18) - 1, n, value(), value(),
                                      value(), value()});
        if (which == 11) call(bi_move_draw, {name, value(), (int32_t)(rng() % 17), value(), value(), value(), value()});
        // The drawing is painted onto copia, as the frame paints it, and then every drawing is
        // deleted with -1.
        pinta_drawings();
        call(bi_delete_draw, {-1});
        on_screen = screen_region(n);
        break;
      }
      case 12:
      case 13: {
        // Control points into the program's memory at any address.
        word_a = value(), word_b = rng() % 2 ? value() : (int32_t)(rng() % kImemMax);
        proc[P_FILE] = file(), proc[P_GRAPH] = code(), proc[P_X] = value(), proc[P_Y] = value();
        proc[P_ANGLE] = angle(), proc[P_SIZE] = size(), proc[P_FLAGS] = (int32_t)rng(), proc[P_RESOLUTION] = value();
        // The block fields just set are copied into the expected memory, since the test, not the
        // call, changed them.
        std::copy(proc, proc + P_FIRST_FREE_LOCAL, words.begin() + kProc);
        ide = kProc;
        if (which == 12)
          call(bi_get_point, {file(), code(), value(), word_a, word_b});
        else
          call(bi_get_real_point, {value(), word_a, word_b});
        break;
      }
      case 14: {
        proc[P_FILE] = file(), proc[P_GRAPH] = code(), proc[P_X] = value(), proc[P_Y] = value();
        proc[P_ANGLE] = angle(), proc[P_SIZE] = size(), proc[P_FLAGS] = (int32_t)rng(), proc[P_RESOLUTION] = value();
        proc[P_COORD_TYPE] = (int32_t)(rng() % 4), proc[P_WINDOW_MASK] = value();
        proc[P_GRAPH_TABLE] = rng() % 2 ? 0 : rng() % 2 ? kTable : value();
        mem[kTable] = (int32_t)(rng() % 4) - 1;
        // Negating a code marks a mirrored entry. The subtraction is done unsigned so that
        // negating INT_MIN does not overflow.
        for (int k = 1; k <= 3; k++) mem[kTable + k] = rng() % 2 ? (int32_t)(0u - (uint32_t)code()) : code();
        std::copy(proc, proc + P_FIRST_FREE_LOCAL, words.begin() + kProc);
        std::copy(mem + kTable, mem + kTable + 4, words.begin() + kTable);
        int32_t result = call(bi_out_region, {kProc, region_number()});
        EXPECT_TRUE(result == 0 || result == 1);
        // Through a direction table, out_region stores the chosen graphic and flags, as the
        // direction-table test shows, so these two words may change.
        word_a = kProc + P_GRAPH, word_b = kProc + P_FLAGS;  // a direction table's choice
        break;
      }
      case 15: call(bi_get_pixel, {value(), value()}); break;
      default:
        call(bi_map_get_pixel, {file(), code(), value(), value()});
        call(bi_graphic_info, {file(), code(), value()});
        break;
    }
    ASSERT_TRUE(only_inside(screen, copia, 16, 12, on_screen)) << "frame, " << what << " iteration " << iter;
    ASSERT_TRUE(only_inside(background, copia2, 16, 12, on_background)) << "background, " << what << " iteration " << iter;
    for (size_t k = 0; k < codes.size(); k++) {
      uint8_t *gr = graphic_find(0, codes[k]);
      size_t head = (size_t)(graphic_pixels(gr) - gr);
      // Headers must never change. Only pixels inside the allowed rectangle of the target may.
      ASSERT_EQ(0, memcmp(records[k].data(), gr, head)) << "header of graphic " << codes[k] << ", " << what;
      std::vector<uint8_t> before(records[k].begin() + (ptrdiff_t)head, records[k].end());
      Allowed allowed = codes[k] == target ? on_graphic : kNothing;
      ASSERT_TRUE(only_inside(before, graphic_pixels(gr), graphic_width(gr), graphic_height(gr), allowed))
          << "graphic " << codes[k] << ", " << what << " iteration " << iter;
      // The count of calls that changed something shows the test is not passing just because
      // nothing ran.
      changed += memcmp(records[k].data(), gr, records[k].size()) != 0;
    }
    changed += memcmp(screen.data(), copia, screen.size()) != 0 || memcmp(background.data(), copia2, 16 * 12) != 0;
    // kCodeWord and the two allowed words are taken from memory, but only when they lie inside it.
    for (int32_t a : {kCodeWord, word_a, word_b})
      if (a >= 0 && a < kImemMax) words[a] = mem[a];
    // A single memcmp is fast. Only on a difference is memory walked word by word to name the
    // first changed word.
    if (memcmp(words.data(), mem, words.size() * sizeof(int32_t)) != 0) {
      for (int32_t a = 0; a < kImemMax; a++) ASSERT_EQ(words[a], mem[a]) << "word " << a << ", " << what;
    }
  }
  // More than 500 calls out of 6000 must have changed a graphic or a buffer.
  EXPECT_GT(changed, 500) << "many calls reach their target";
}

}  // namespace
