// The map and screen built-ins: regions and their checks, single pixels,
// put_screen and the background restore, map_xput mirrored into
// a small graphic, block copies overlapping both ways, screen_copy's
// scaling, control points written only inside memory, graphic_info.
#include "render/map_builtins.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/video.h"
#include "files/graphics.h"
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
    vga_an = 16, vga_al = 12;
    alloc_frame_buffers();
    reset_regions();
    graphics_init();
    register_map_builtins();
  }
  void TearDown() override {
    nomitidos = 0;
    graphics_init();
    vga_an = 320, vga_al = 200;
    alloc_frame_buffers();
    reset_regions();
    VmFixture::TearDown();
  }
  // A graphic of file 0 whose pixels are given row by row, with points.
  int32_t graphic(int32_t w, int32_t h, std::vector<uint8_t> px, std::vector<std::pair<int, int>> points = {}) {
    uint8_t *gr = alloc_loose_graphic(w, h, (int32_t)points.size());
    for (size_t i = 0; i < points.size(); i++) {
      put_u16(gr + GR_POINTS + 4 * i, (uint16_t)points[i].first);
      put_u16(gr + GR_POINTS + 4 * i + 2, (uint16_t)points[i].second);
    }
    memcpy(graphic_pixels(gr), px.data(), px.size());
    return register_loose_graphic(gr);
  }
  std::vector<uint8_t> pixels_of(int32_t code) {
    uint8_t *gr = graphic_find(0, code);
    return std::vector<uint8_t>(graphic_pixels(gr), graphic_pixels(gr) + graphic_width(gr) * graphic_height(gr));
  }
  void ignore(int n) { omitidos[nomitidos++] = n; }
};

TEST_F(MapBuiltins, DefineRegionClipsAndChecks) {
  EXPECT_EQ(call(bi_define_region, {1, -10, -10, 50, 50}), 1);
  EXPECT_EQ(std::vector<int32_t>(region[1], region[1] + 4), (std::vector<int32_t>{0, 16, 0, 12}));
  EXPECT_EQ(call(bi_define_region, {2, 3, 4, 5, 6}), 1);
  EXPECT_EQ(std::vector<int32_t>(region[2], region[2] + 4), (std::vector<int32_t>{3, 8, 4, 10}));
  EXPECT_EQ(call(bi_define_region, {1, 16, 0, 10, 10}), 1) << "an empty region is accepted";
  EXPECT_EQ(region[1][0], region[1][1]);
  ignore(120), ignore(108);
  EXPECT_EQ(call(bi_define_region, {1, 17, 0, 10, 10}), 1) << "error 120 leaves the first argument";
  EXPECT_EQ(call(bi_define_region, {32, 0, 0, 10, 10}), 0);
  EXPECT_EQ(region[1][0], 16) << "unchanged after an error";
}

TEST_F(MapBuiltins, PixelsOnTheBackgroundAndInGraphics) {
  EXPECT_EQ(call(bi_put_pixel, {3, 2, 0x1ff}), 3);
  EXPECT_EQ(copia2[2 * 16 + 3], 0xff);
  EXPECT_EQ(call(bi_get_pixel, {3, 2}), 0xff);
  call(bi_put_pixel, {-1, 0, 5});
  call(bi_put_pixel, {16, 0, 5});
  EXPECT_EQ(call(bi_get_pixel, {-1, 0}), 0);
  EXPECT_EQ(call(bi_get_pixel, {16, 0}), 0);
  int32_t g = graphic(3, 2, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(call(bi_map_put_pixel, {0, g, 2, 1, 9}), 0);
  EXPECT_EQ(call(bi_map_get_pixel, {0, g, 2, 1}), 9);
  EXPECT_EQ(call(bi_map_get_pixel, {0, g, 3, 1}), 0);
  EXPECT_EQ(call(bi_map_get_pixel, {0, g, 0, 0}), 1);
  ignore(121);
  EXPECT_EQ(call(bi_map_get_pixel, {0, 999, 0, 0}), 0) << "first argument on error";
  EXPECT_EQ(call(bi_clear_screen, {}), 0);
  EXPECT_EQ(call(bi_get_pixel, {3, 2}), 0);
}

TEST_F(MapBuiltins, PutScreenPutsTheTopLeftAtTheOriginAndIsWhatTheRestoreShows) {
  memset(copia2, 7, 16 * 12);
  std::vector<uint8_t> px(4 * 3, 5);
  px[0] = 0;
  int32_t g = graphic(4, 3, px, {{2, 2}});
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
  EXPECT_EQ(copia2[11 * 16 + 11], 0);
}

TEST_F(MapBuiltins, MapXputMirroredIntoASmallGraphic) {
  int32_t dest = graphic(4, 4, std::vector<uint8_t>(16, 0));
  int32_t src = graphic(2, 1, {1, 2}, {{0, 0}});
  call(bi_map_xput, {0, dest, src, 1, 1, 0, 100, 1});  // mirrored: point 0 is the right pixel
  EXPECT_EQ(pixels_of(dest), (std::vector<uint8_t>{0, 0, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  dest = graphic(4, 4, std::vector<uint8_t>(16, 0));
  call(bi_map_put, {0, dest, src, 3, 3});
  EXPECT_EQ(pixels_of(dest)[15], 1) << "cut to the graphic";
}

TEST_F(MapBuiltins, BlockCopiesOverlappingBothWays) {
  // One row 1 2 3 4 5 0: copying 4 pixels one to the right, left to right,
  // reads what it has just written.
  int32_t g = graphic(6, 1, {1, 2, 3, 4, 5, 0});
  call(bi_map_block_copy, {0, g, 1, 0, g, 0, 0, 4, 1});
  EXPECT_EQ(pixels_of(g), (std::vector<uint8_t>{1, 1, 1, 1, 1, 0}));
  g = graphic(6, 1, {1, 2, 3, 4, 5, 0});
  call(bi_map_block_copy, {0, g, 0, 0, g, 1, 0, 4, 1});
  EXPECT_EQ(pixels_of(g), (std::vector<uint8_t>{2, 3, 4, 5, 5, 0}));
  // Colour 0 is see-through; only the rectangle is pasted.
  int32_t a = graphic(3, 2, {7, 0, 7, 7, 7, 7});
  int32_t b = graphic(3, 2, {1, 2, 3, 4, 5, 6});
  call(bi_map_block_copy, {0, b, 1, 0, a, 0, 0, 2, 1});
  EXPECT_EQ(pixels_of(b), (std::vector<uint8_t>{1, 7, 3, 4, 5, 6}));
  call(bi_map_block_copy, {0, b, -1, -1, a, 0, 0, 9, 9});  // a's (1, 1) lands on b's (0, 0)
  EXPECT_EQ(pixels_of(b), (std::vector<uint8_t>{7, 7, 3, 4, 5, 6}));
  ignore(110), ignore(121);
  call(bi_map_block_copy, {0, b, 0, 0, 2000, 0, 0, 1, 1});
  call(bi_map_block_copy, {0, b, 0, 0, 1999, 0, 0, 1, 1});
  EXPECT_EQ(pixels_of(b)[0], 7);
}

TEST_F(MapBuiltins, ScreenCopyScalesTheRegion) {
  for (int i = 0; i < 16 * 12; i++) copia[i] = (uint8_t)i;
  call(bi_define_region, {3, 2, 1, 4, 2});  // columns 2..5, rows 1..2
  int32_t g = graphic(4, 2, std::vector<uint8_t>(8, 0));
  call(bi_screen_copy, {3, 0, g, 0, 0, 2, 1});  // steps 2 x 2 columns, 2 rows into 1
  EXPECT_EQ(pixels_of(g), (std::vector<uint8_t>{18, 20, 0, 0, 0, 0, 0, 0}));
  call(bi_screen_copy, {3, 0, g, 2, 1, 10, 10});  // cut to 2 x 1: same steps
  EXPECT_EQ(pixels_of(g)[6], 18);
  EXPECT_EQ(pixels_of(g)[7], 20);
  ignore(108);
  EXPECT_EQ(call(bi_screen_copy, {32, 0, g, 0, 0, 1, 1}), 32);
}

TEST_F(MapBuiltins, PointsInfoAndTheirAddresses) {
  int32_t g = graphic(10, 6, std::vector<uint8_t>(60, 1), {{3, 0xFFFE}});
  mem[100] = mem[101] = 77;
  EXPECT_EQ(call(bi_get_point, {0, g, 0, 100, 101}), 0);
  EXPECT_EQ(mem[100], 3);
  EXPECT_EQ(mem[101], -2);
  mem[100] = 77;
  call(bi_get_point, {0, g, 1, 100, 101});
  EXPECT_EQ(mem[100], 77) << "point = num_points writes nothing";
  call(bi_get_point, {0, g, 0, -5, INT32_MAX});  // nothing outside memory
  EXPECT_EQ(call(bi_graphic_info, {0, g, 0}), 10);
  EXPECT_EQ(call(bi_graphic_info, {0, g, 1}), 6);
  EXPECT_EQ(call(bi_graphic_info, {0, g, 2}), 3);
  EXPECT_EQ(call(bi_graphic_info, {0, g, 3}), 0xFFFE);
  int32_t bare = graphic(10, 6, std::vector<uint8_t>(60, 1));
  EXPECT_EQ(call(bi_graphic_info, {0, bare, 2}), 5);
  ignore(138);
  EXPECT_EQ(call(bi_graphic_info, {0, bare, 4}), 0);
}

TEST_F(MapBuiltins, RealPointFollowsSizeMirrorAndAngle) {
  int32_t g = graphic(10, 10, std::vector<uint8_t>(100, 1), {{5, 5}, {9, 5}});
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
    p[P_Y] = c.res ? 500 : 50;
    EXPECT_EQ(call(bi_get_real_point, {1, 100, 101}), 1);
    EXPECT_EQ(mem[100], c.want_x) << c.size << " " << c.angle << " " << c.flags;
    EXPECT_EQ(mem[101], c.res ? 500 : c.want_y) << c.size << " " << c.angle;
  }
  ignore(133);
  mem[100] = 0;
  call(bi_get_real_point, {2, 100, 101});
  EXPECT_EQ(mem[100], 0);
}

}  // namespace
