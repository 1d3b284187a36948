// Mode-7 windows: the sine table, floor rows at known horizon, height and
// angle against the fixed-point stepping worked by hand, the outer graphic
// and colour, the camera's angle, processes placed by distance and drawn
// far first with their direction tables, the hook, every error, and the
// paint order of window processes against a literal rescanning choice.
#include "render/mode7.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "display/video.h"
#include "files/graphics.h"
#include "render/frame.h"
#include "render/scroll.h"
#include "render/windows.h"
#include "support/window_fixture.h"
#include "vm/errors.h"
#include "vm/mem.h"
#include "vm/process.h"

namespace {

constexpr int32_t kTable = 2500;

class Mode7Test : public WindowFixture {
 protected:
  int32_t *words(int n) { return m7 + M7_WORDS * n; }
  void paint(int n) { m7_layer.paint(n); }
  // Window 0 on region 1 (x, y, w, h) over `floor` (and `outer`), with a
  // camera process at (100, 100) facing angle 0.
  int32_t start_with_camera(int32_t x, int32_t y, int32_t w, int32_t h, int32_t horizon, const Pic &floor,
                            int32_t outer = 0) {
    set_region(1, x, y, w, h);
    EXPECT_EQ(call(bi_start_mode7, {0, 0, floor.code, outer, 1, horizon}), 0);
    int32_t cam = add_process(0, 0, 0, 100, 100);
    words(0)[MW_CAMERA] = cam;
    return cam;
  }
  std::vector<int> row(int32_t y, int32_t x0, int32_t n) {
    std::vector<int> out;
    for (int32_t x = x0; x < x0 + n; x++) out.push_back(pixel(x, y));
    return out;
  }
  void clear(uint8_t colour) { memset(copia, colour, (size_t)vga_an * vga_al); }
};

// The floor graphic of the stepping tests: 128 x 128, colour (3c + 7r) & 255.
uint8_t floor_rule(int32_t c, int32_t r) { return (uint8_t)(c * 3 + r * 7); }
std::vector<int> floor_at(int32_t col, std::vector<int32_t> rows) {
  std::vector<int> out;
  for (int32_t r : rows) out.push_back(floor_rule(col, r));
  return out;
}

TEST(SineTable, EntriesFromTheSinglePrecisionAngle) {
  init_sin_cos();
  // trunc(sin((float)(i * 1131) / 737280) * 2^24), worked out separately.
  EXPECT_EQ(seno[1], 25736);
  EXPECT_EQ(seno[256], 6420505);
  EXPECT_EQ(seno[512], 11863502) << "pi is taken as 1131 / 360, so this is not sin(45 degrees)";
  EXPECT_EQ(seno[1000], 16765869);
  EXPECT_EQ(seno[1023], 16777197);
  EXPECT_EQ(seno[2048 - 512], 11863502);
  EXPECT_EQ(seno[2048 + 512], -11863502);
  EXPECT_EQ(seno[4096 - 1], -25736);
  EXPECT_EQ(coseno[1024 - 256], 6420505);
  EXPECT_EQ(coseno[3072 + 1], 25736);
  EXPECT_EQ(coseno[1024 + 1], -25736);
  EXPECT_EQ(coseno[3072 - 1], -25736);
  EXPECT_EQ(seno[0], 0);
  EXPECT_EQ(seno[2048], 0);
  EXPECT_EQ(seno[4096], 0);
  EXPECT_EQ(seno[1024], 16777216);
  EXPECT_EQ(seno[3072], -16777216);
  EXPECT_EQ(coseno[0], 16777216);
  EXPECT_EQ(coseno[4096], 16777216);
  EXPECT_EQ(coseno[1024], 0);
  EXPECT_EQ(coseno[3072], 0);
  EXPECT_EQ(coseno[2048], -16777216);
}

// Camera at (100, 100), angle 0, distance 64: the eye is at x 36.0, y
// -100.0 (16.16). Window 8 wide: F = 256 * 8 / 320 = 6, half = 4. Height 32:
// h14 = 524288. Horizon 2: rows 2..5 are floor (k = -1, -2, -3, -4).
//   row 2: zd = 524288, sn = 0, cs = 524288 (8.0): u = 36 + 6 * 8 = 84,
//          v = 100 - 4 * 8 = 68, stepping 8.0 down the floor per column;
//   row 3: zd = 262144 (4.0): u = 60, v = 84, step 4;
//   row 4: zd = 174762: u = 3407868 (51.99994), v = 5854552 (89.33), step
//          174762 (2.6666): rows 89, 92, 94, 97, 100, 102, 105 and 107
//          (7077886 is 2 short of 108.0);
//   row 5: zd = 131072 (2.0): u = 48, v = 92, step 2.
TEST_F(Mode7Test, FloorRowsFollowTheFixedPointStepping) {
  Pic floor = make_pic(128, 128, floor_rule);
  start_with_camera(0, 0, 8, 6, 2, floor);
  words(0)[MW_COLOR] = 5;
  clear(0xEE);
  paint(0);
  EXPECT_EQ(row(0, 0, 8), std::vector<int>(8, 0xEE)) << "above the horizon: untouched";
  EXPECT_EQ(row(1, 0, 8), std::vector<int>(8, 0xEE));
  EXPECT_EQ(row(2, 0, 8), floor_at(84, {68, 76, 84, 92, 100, 108, 116, 124}));
  EXPECT_EQ(row(3, 0, 8), floor_at(60, {84, 88, 92, 96, 100, 104, 108, 112}));
  EXPECT_EQ(row(4, 0, 8), floor_at(51, {89, 92, 94, 97, 100, 102, 105, 107}));
  EXPECT_EQ(row(5, 0, 8), floor_at(48, {92, 94, 96, 98, 100, 102, 104, 106}));
  EXPECT_EQ(pixel(8, 3), 0xEE) << "nothing right of the window";
}

// Angle 90000: table entry 1024 (sine 1, cosine 0); the single-precision
// angle 1.5707963705 has sine 1.0f and cosine -4.37e-8, so the eye stands
// 64 pixels behind in y: eye (100.0, -164.0). Row 2 (zd 8.0): sn = 8.0,
// cs = 0: u = 100 - 4 * 8 = 68, v = 164 - 6 * 8 = 116, stepping 8.0 in x.
TEST_F(Mode7Test, FloorTurnsWithTheCamera) {
  Pic floor = make_pic(128, 128, floor_rule);
  int32_t cam = start_with_camera(0, 0, 8, 6, 2, floor);
  mem[cam + P_ANGLE] = 90000;
  paint(0);
  std::vector<int> want;
  for (int32_t c = 0; c < 8; c++) want.push_back(floor_rule(68 + 8 * c, 116));
  EXPECT_EQ(row(2, 0, 8), want);
}

TEST_F(Mode7Test, NegativeHeightPaintsTheRowsAboveTheHorizon) {
  Pic floor = make_pic(128, 128, floor_rule);
  start_with_camera(0, 0, 8, 6, 2, floor);
  words(0)[MW_HEIGHT] = -32;
  clear(0xEE);
  paint(0);
  EXPECT_EQ(row(0, 0, 8), floor_at(84, {68, 76, 84, 92, 100, 108, 116, 124})) << "k = 1: zd = 8.0 again";
  for (int32_t y = 1; y < 6; y++) EXPECT_EQ(row(y, 0, 8), std::vector<int>(8, 0xEE)) << y;
}

// Horizon 35 in a 70-row window: a positive height paints rows 35..69, a
// negative one rows 0..33, height 0 none.
TEST_F(Mode7Test, HorizonAndHeightChooseTheRows) {
  Pic floor = plain(64, 64, 3);
  start_with_camera(10, 0, 4, 70, 35, floor);
  struct Case {
    int32_t height, first, last;
  } cases[] = {{32, 35, 69}, {-32, 0, 33}, {0, 1, 0}};
  for (const Case &c : cases) {
    words(0)[MW_HEIGHT] = c.height;
    clear(0xEE);
    paint(0);
    for (int32_t y = 0; y < 70; y++) {
      bool painted = y >= c.first && y <= c.last;
      ASSERT_EQ(pixel(11, y) != 0xEE, painted) << "height " << c.height << " row " << y;
    }
  }
}

// Beyond the floor graphic: the outer graphic (both sides powers of two)
// repeated, else the low byte of `color`. Row 4 of the stepping test reads
// column 51 and rows 89, 92, 94, 97, 100, 102, 105, 107; the 4 x 4 outer
// graphic (200 + 4y + x) gives 200 + 4 (row & 3) + 3.
TEST_F(Mode7Test, OuterGraphicOrColourBeyondTheFloor) {
  Pic floor = plain(16, 16, 1);
  Pic outer = make_pic(4, 4, [](int32_t x, int32_t y) { return (uint8_t)(200 + 4 * y + x); });
  Pic uneven = plain(64, 48, 2);
  start_with_camera(0, 0, 8, 6, 2, floor, outer.code);
  paint(0);
  EXPECT_EQ(row(4, 0, 8), (std::vector<int>{207, 203, 211, 207, 203, 211, 207, 215}));
  call(bi_start_mode7, {0, 0, floor.code, uneven.code, 1, 2});
  words(0)[MW_COLOR] = 0x105;
  paint(0);
  EXPECT_EQ(row(4, 0, 8), std::vector<int>(8, 5)) << "48 is not a power of two: the colour's low byte";
  call(bi_start_mode7, {0, 0, 0, floor.code, 1, 2});
  EXPECT_EQ(im7[0].map_an, 16) << "only back_graph: it is the floor";
  EXPECT_EQ(im7[0].outer, nullptr);
}

TEST_F(Mode7Test, CameraAngleIsNormalisedAndStored) {
  Pic floor = make_pic(128, 128, floor_rule);
  int32_t cam = start_with_camera(0, 0, 8, 6, 2, floor);
  paint(0);
  std::vector<int> at_zero = row(2, 0, 8);
  struct Case {
    int32_t angle, stored;
  } cases[] = {{370000, 10000}, {360000, 360000}, {720000, 360000}, {-10000, 350000}, {-360000, 0}, {0, 0}};
  for (const Case &c : cases) {
    mem[cam + P_ANGLE] = c.angle;
    paint(0);
    EXPECT_EQ(mem[cam + P_ANGLE], c.stored) << c.angle;
  }
  mem[cam + P_ANGLE] = 360000;  // table entry 4096, the same as entry 0
  paint(0);
  EXPECT_EQ(row(2, 0, 8), at_zero);
}

TEST_F(Mode7Test, WithoutAValidCameraNothingIsPainted) {
  Pic floor = plain(64, 64, 3);
  start_with_camera(0, 0, 8, 6, 2, floor);
  for (int32_t camera : {0, 12345, -7}) {
    words(0)[MW_CAMERA] = camera;
    clear(0xEE);
    paint(0);
    EXPECT_EQ(pixel(3, 4), 0xEE) << camera;
  }
}

// Camera at (100, 100) facing angle 0 (towards +x), window 80 x 60 at the
// origin, horizon 20, focus 256: FF = 256 * 80 / 20 = 1024. The eye in
// sixteenths: px = 576, py = 1600.
// A process at (200, 100): rx = 2624, ry = 0: depth 2624, side 0; with
// A = 32: q1 = (32 - 32 * 1600 / 2624) / 4 = 3, q2 = (1032 - 1032 * 1600 /
// 2624) / 4 = 100: screen (40, 23), scale (100 - 3) * 100 / 1000 = 9.
// A process at (200, 50): rx = 2624, ry = 800: distance 2743, side -799,
// depth 2623: screen x = 40 + (-799 * 1024) / (16 * 2623) = 21.
TEST_F(Mode7Test, ProcessesArePlacedByDistance) {
  Pic floor = plain(512, 512, 1);
  Pic nine = plain(100, 100, 9), seven = plain(100, 100, 7);
  int32_t cam = start_with_camera(0, 0, 80, 60, 20, floor);
  (void)cam;
  int32_t ahead = add_process(2, 0, nine.code, 200, 100);
  int32_t left = add_process(2, 0, seven.code, 200, 50);
  int32_t close = add_process(2, 0, nine.code, 37, 100);  // 16 sixteenths ahead
  int32_t on_eye = add_process(2, 0, nine.code, 36, 100);
  int32_t behind = add_process(2, 0, nine.code, 0, 100);
  int32_t masked = add_process(2, 0, nine.code, 150, 100);
  mem[masked + P_WINDOW_MASK] = 2;
  mem[masked + P_M7_DEPTH] = 77;
  paint(0);
  EXPECT_EQ(mem[ahead + P_M7_DEPTH], 2624);
  EXPECT_EQ(mem[ahead + P_M7_SIDE], 0);
  EXPECT_EQ(mem[left + P_M7_DEPTH], 2623);
  EXPECT_EQ(mem[left + P_M7_SIDE], -799);
  EXPECT_EQ(mem[close + P_M7_DEPTH], 16);
  EXPECT_EQ(mem[on_eye + P_M7_DEPTH], 0);
  // Straight behind: t is pi rounded to single precision, whose cosine is a
  // hair above -1, so the depth truncates to -575.
  EXPECT_EQ(mem[behind + P_M7_DEPTH], -575);
  EXPECT_EQ(mem[masked + P_M7_DEPTH], 0) << "not in window 0";
  EXPECT_EQ(pixel(40, 21), 9) << "standing on (40, 23), 9 pixels tall";
  EXPECT_EQ(pixel(40, 25), 1);
  EXPECT_EQ(pixel(40, 12), 0) << "scaled to 9%: above it, and above the horizon, nothing is painted";
  EXPECT_EQ(pixel(21, 21), 7);
  EXPECT_EQ(pixel(30, 21), 1);
  for (int32_t b : {ahead, left, close, behind}) EXPECT_EQ(mem[b + P_LAYER_DONE], 1) << b;
  EXPECT_EQ(mem[on_eye + P_LAYER_DONE], 0);
  EXPECT_EQ(mem[ahead + P_BOX_X1], -1) << "no box is recorded";
}

TEST_F(Mode7Test, FarFirstThenGreaterZFirst) {
  Pic floor = plain(512, 512, 1);
  Pic a = plain(100, 100, 3), b = plain(100, 100, 4), c = plain(100, 100, 6);
  start_with_camera(0, 0, 80, 60, 20, floor);
  add_process(2, 5, a.code, 200, 100);
  add_process(2, 1, b.code, 200, 100);  // same depth, smaller z: painted later, over a
  paint(0);
  EXPECT_EQ(pixel(40, 21), 4);
  add_process(2, -50, c.code, 300, 100);  // farther: painted first, whatever its z
  paint(0);
  EXPECT_EQ(pixel(40, 21), 4);
}

// Direction tables by the angle relative to the camera: facing the same
// way as the camera gives dir 1024, index ((512 + 1024) * 4) / 4096 = 1;
// facing 90 degrees more gives dir 2048, index 2.
TEST_F(Mode7Test, DirectionTableByRelativeAngle) {
  Pic floor = plain(512, 512, 1);
  start_with_camera(0, 0, 80, 60, 20, floor);
  int32_t table[] = {4, 10, -11, 12, 13};
  memcpy(mem + kTable, table, sizeof table);
  int32_t b = add_process(2, 0, 0, 200, 100);
  mem[b + P_GRAPH_TABLE] = kTable;
  mem[b + P_FLAGS] = 0x102;
  paint(0);
  EXPECT_EQ(mem[b + P_GRAPH], 11);
  EXPECT_EQ(mem[b + P_FLAGS], 3) << "mirrored by the negative entry";
  mem[b + P_ANGLE] = 90000;
  paint(0);
  EXPECT_EQ(mem[b + P_GRAPH], 12);
  EXPECT_EQ(mem[b + P_FLAGS], 2);
  EXPECT_EQ(mem[b + P_ANGLE], 90000) << "a process's own angle is not normalised";
}

TEST_F(Mode7Test, ProcessWithoutPointsStandsOnTheMiddleOfItsBottomRow) {
  Pic floor = plain(512, 512, 1);
  Pic tall = make_pic(100, 100, [](int32_t x, int32_t) { return (uint8_t)(x < 50 ? 8 : 9); });
  start_with_camera(0, 0, 80, 60, 20, floor);
  int32_t b = add_process(2, 0, tall.code, 200, 100);
  mem[b + P_SIZE] = 1000;  // scale 97: about as large as the graphic
  paint(0);
  EXPECT_EQ(pixel(38, 21), 8) << "left half left of sx = 40";
  EXPECT_EQ(pixel(42, 21), 9);
  EXPECT_EQ(pixel(40, 30), 1) << "nothing below sy = 23";
}

int32_t m7_hook_saw;
void m7_peek() { m7_hook_saw = copia[21 * vga_an + 40]; }

TEST_F(Mode7Test, HookRunsAfterTheFloorAndBeforeTheProcesses) {
  Pic floor = plain(512, 512, 1);
  Pic nine = plain(100, 100, 9);
  start_with_camera(0, 0, 80, 60, 20, floor);
  add_process(2, 0, nine.code, 200, 100);
  post_process_m7 = m7_peek;
  paint(0);
  EXPECT_EQ(m7_hook_saw, 1);
  EXPECT_EQ(pixel(40, 21), 9);
}

TEST_F(Mode7Test, StopRestartAndSetModeRemoveProcessesNoWindowShows) {
  Pic floor = plain(64, 64, 1);
  set_region(1, 0, 0, 20, 20);
  call(bi_start_mode7, {0, 0, floor.code, 0, 1, 10});
  call(bi_start_mode7, {1, 0, floor.code, 0, 1, 10});
  int32_t only0 = add_process(2, 0, 0, 0, 0);
  mem[only0 + P_WINDOW_MASK] = 1;
  int32_t any = add_process(2, 0, 0, 0, 0);
  call(bi_start_mode7, {0, 0, floor.code, 0, 1, 10});
  EXPECT_EQ(mem[only0 + P_STATUS], ST_FREE) << "restarting switches the window off first";
  EXPECT_EQ(mem[any + P_STATUS], ST_ALIVE);
  EXPECT_EQ(call(bi_stop_mode7, {1}), 1);
  EXPECT_EQ(mem[any + P_STATUS], ST_ALIVE);
  int32_t in_scroll = add_process(1, 0, 0, 0, 0);
  call(bi_start_scroll, {0, 0, floor.code, 0, 1, 0});
  mode_windows_hook();  // what set_mode does
  EXPECT_EQ(im7[0].on, 0);
  EXPECT_EQ(iscroll[0].on, 0);
  EXPECT_EQ(mem[any + P_STATUS], ST_FREE);
  EXPECT_EQ(mem[in_scroll + P_STATUS], ST_FREE);
}

TEST_F(Mode7Test, UnloadedFloorStopsTheWindow) {
  Pic floor = plain(64, 64, 1);
  start_with_camera(0, 0, 8, 6, 2, floor);
  call(bi_unload_map, {floor.code});
  clear(0xEE);
  paint(0);
  EXPECT_EQ(im7[0].on, 0);
  EXPECT_EQ(pixel(3, 4), 0xEE);
}

TEST_F(Mode7Test, WindowOutsideASmallerScreenIsCut) {
  Pic floor = plain(64, 64, 1);
  start_with_camera(80, 60, 40, 30, 0, floor);
  words(0)[MW_COLOR] = 4;
  clear(0);
  paint(0);  // the sanitizer build catches a write outside the frame
  EXPECT_NE(pixel(95, 71), 0);
  EXPECT_EQ(pixel(79, 71), 0);
}

TEST_F(Mode7Test, ErrorsAndWhatIgnoringThemLeaves) {
  Pic floor = plain(64, 64, 1);
  set_region(1, 0, 0, 20, 10);
  set_region(2, 5, 5, 10, 0);
  struct Case {
    Builtin code;
    std::vector<int32_t> args;
    int error;
  } cases[] = {
      {bi_start_mode7, {10, 0, floor.code, 0, 1, 5}, 131}, {bi_start_mode7, {-1, 0, floor.code, 0, 1, 5}, 131},
      {bi_start_mode7, {0, 0, floor.code, 0, 32, 5}, 108}, {bi_start_mode7, {0, 0, floor.code, 0, 2, 5}, 146},
      {bi_start_mode7, {0, 64, floor.code, 0, 1, 5}, 109}, {bi_start_mode7, {0, 0, -3, 0, 1, 5}, 110},
      {bi_start_mode7, {0, 0, floor.code, 2000, 1, 5}, 110}, {bi_start_mode7, {0, 3, 1, 0, 1, 5}, 111},
      {bi_start_mode7, {0, 0, 0, 0, 1, 5}, 132},           {bi_start_mode7, {0, 0, 9, 1999, 1, 5}, 132},
      {bi_stop_mode7, {10}, 131},                          {bi_stop_mode7, {-1}, 131},
  };
  for (const Case &c : cases) {
    auto args = [&](std::vector<int32_t> a) {
      return a.size() == 6 ? call(c.code, {a[0], a[1], a[2], a[3], a[4], a[5]}) : call(c.code, {a[0]});
    };
    EXPECT_EQ(error_of([&] { args(c.args); }), c.error) << "first argument " << c.args[0];
    omitidos[nomitidos++] = c.error;
    EXPECT_EQ(args(c.args), c.args.size() == 6 ? 0 : c.args[0]);
    nomitidos--;
    EXPECT_EQ(im7[0].on, 0);
    if (c.args[0] == 0) {
      EXPECT_EQ(words(0)[MW_HORIZON], 5) << "the horizon is stored before the checks";
    }
  }
}

// The paint order of window processes is the order of choosing, again and
// again, the unpainted candidate with the greatest depth, then the greatest
// second key, then the first block.
TEST(WindowSprites, SortedOrderMatchesTheRescanningChoice) {
  std::mt19937 rng(77);
  for (int round = 0; round < 500; round++) {
    int n = (int)(rng() % 60);
    std::vector<WindowSprite> items;
    for (int i = 0; i < n; i++) {
      auto key = [&]() -> int32_t { return rng() % 5 == 0 ? (int32_t)rng() : (int32_t)(rng() % 4) - 1; };
      items.push_back({key(), key(), 1000 + 40 * i});
    }
    std::vector<WindowSprite> want, left = items;
    while (!left.empty()) {
      size_t best = 0;
      for (size_t i = 1; i < left.size(); i++) {
        const WindowSprite &a = left[i], &b = left[best];
        if (a.depth > b.depth || (a.depth == b.depth && a.second > b.second)) best = i;
      }
      want.push_back(left[best]);
      left.erase(left.begin() + (long)best);
    }
    sort_window_sprites(items.data(), n);
    for (int i = 0; i < n; i++) ASSERT_EQ(items[(size_t)i].block, want[(size_t)i].block) << round << " " << i;
  }
}

}  // namespace
