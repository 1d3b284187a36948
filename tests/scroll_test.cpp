// Scroll windows: moves worked by hand for each plane kind, the camera
// with its regions, speed and ratio, processes inside a window, the hook,
// every error, the choices where the design leaves room, and the property
// that any sequence of small and large moves shows exactly what a fresh
// draw of the same positions shows (checked against a literal
// transcription of the map addressing and the run lists).
#include "render/scroll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "display/video.h"
#include "files/graphics.h"
#include "render/frame.h"
#include "render/sprite.h"
#include "support/window_fixture.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/process.h"

namespace {


class ScrollTest : public WindowFixture {
 protected:
  int32_t *words(int n) { return scroll + SCROLL_WORDS * n; }
  Pic numbered(int32_t w, int32_t h) {
    return make_pic(w, h, [w](int32_t x, int32_t y) { return (uint8_t)(y * w + x + 1); });
  }
  // The window's pixels as the frame shows them, row by row.
  std::vector<std::vector<int>> window_pixels(int n) {
    const ScrollWindow &w = iscroll[n];
    std::vector<std::vector<int>> rows;
    for (int32_t r = 0; r < w.al; r++) {
      rows.emplace_back();
      for (int32_t c = 0; c < w.an; c++) rows.back().push_back(pixel(w.x + c, w.y + r));
    }
    return rows;
  }
  void paint(int n) {
    snum = n;
    scroll_layer.paint(n);
  }
  // A process in the window's coordinates.
  int32_t add_process(int32_t z, int32_t graph, int32_t x, int32_t y) { return ::add_process(1, z, graph, x, y); }
  // A process in screen coordinates at (x, y), made window 0's camera.
  int32_t camera_at(int32_t x, int32_t y) {
    int32_t cam = ::add_process(0, 0, 0, x, y);
    words(0)[SW_CAMERA] = cam;
    return cam;
  }
  // Window 0, 20 x 10 at the corner, over a numbered w x 40 graphic.
  Pic small_window(int32_t w) {
    Pic pic = numbered(w, 40);
    set_region(1, 0, 0, 20, 10);
    call(bi_start_scroll, {0, 0, pic.code, 0, 1, 0});
    return pic;
  }
};

// ---------------------------------------------------------------------------
// Moves worked by hand

// A 10 x 8 graphic numbered row by row from 1 (pixel (x, y) = 10y + x + 1),
// a 7 x 6 window; the program writes x0 = 3, y0 = -3 and the frame is drawn.
TEST_F(ScrollTest, ThreePixelMoveOfEachPlaneKind) {
  Pic pic = numbered(10, 8);
  set_region(1, 2, 1, 7, 6);
  struct Case {
    int32_t flags;
    int32_t x0, y0;                   // where the plane ends
    std::vector<int> first_row, last_row;
  } cases[] = {
      // Wrapping both ways: rows 5, 6, 7, 0, 1, 2 and columns 3..9.
      {3, 3, -3, {54, 55, 56, 57, 58, 59, 60}, {24, 25, 26, 27, 28, 29, 30}},
      // Stopping: x0 = min(3, 10 - 7) = 3, y0 = -3 becomes 0.
      {0, 3, 0, {4, 5, 6, 7, 8, 9, 10}, {54, 55, 56, 57, 58, 59, 60}},
      // Wrapping only vertically.
      {2, 3, -3, {54, 55, 56, 57, 58, 59, 60}, {24, 25, 26, 27, 28, 29, 30}},
  };
  for (const Case &c : cases) {
    call(bi_start_scroll, {0, 0, pic.code, 0, 1, c.flags});
    paint(0);
    EXPECT_EQ(window_pixels(0)[0], (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    words(0)[SW_X0] = 3;
    words(0)[SW_X0 + 1] = -3;
    paint(0);
    EXPECT_EQ(words(0)[SW_X0], c.x0) << "flags " << c.flags;
    EXPECT_EQ(words(0)[SW_X0 + 1], c.y0);
    std::vector<std::vector<int>> got = window_pixels(0);
    EXPECT_EQ(got[0], c.first_row) << "flags " << c.flags;
    EXPECT_EQ(got[5], c.last_row) << "flags " << c.flags;
    EXPECT_EQ(pixel(1, 1), 0) << "nothing outside the window";
    EXPECT_EQ(pixel(9, 1), 0);
  }
}

// Two planes: the foreground (colour 0 on even columns of rows 0..1, its
// column number + 100 elsewhere) over a numbered background. A
// see-through run of the foreground crosses the window's right edge.
TEST_F(ScrollTest, TwoPlanesMoveByThreePixels) {
  Pic back = numbered(10, 8);
  Pic fore = make_pic(12, 8, [](int32_t x, int32_t y) {
    if (x >= 8) return (uint8_t)0;  // columns 8.. are a hole
    return (uint8_t)(y < 2 && x % 2 == 0 ? 0 : 100 + x);
  });
  set_region(1, 0, 0, 7, 6);
  call(bi_start_scroll, {0, 0, fore.code, back.code, 1, 0});
  paint(0);
  EXPECT_EQ(window_pixels(0)[0], (std::vector<int>{1, 101, 3, 103, 5, 105, 7}));
  EXPECT_EQ(window_pixels(0)[2], (std::vector<int>{100, 101, 102, 103, 104, 105, 106}));
  // Foreground x0 = 3 (columns 3..9: 103 104 105 106 107 then the hole),
  // background x1 = 2, y1 = 1.
  words(0)[SW_X0] = 3;
  words(0)[SW_X0 + 2] = 2;
  words(0)[SW_X0 + 3] = 1;
  paint(0);
  std::vector<std::vector<int>> got = window_pixels(0);
  EXPECT_EQ(got[0], (std::vector<int>{103, 14, 105, 16, 107, 18, 19}));
  EXPECT_EQ(got[2], (std::vector<int>{103, 104, 105, 106, 107, 38, 39}));
  EXPECT_EQ(got[5], (std::vector<int>{103, 104, 105, 106, 107, 68, 69}));
}

// A row alternating colour 0 and colour 5 has more than 32 runs and is
// composed pixel by pixel with the same picture.
TEST_F(ScrollTest, RowWithTooManyRunsIsComposedPixelByPixel) {
  Pic back = make_pic(80, 4, [](int32_t, int32_t) { return (uint8_t)9; });
  Pic fore = make_pic(80, 4, [](int32_t x, int32_t y) { return (uint8_t)(y == 1 && x % 2 ? 5 : y == 1 ? 0 : 7); });
  set_region(1, 0, 0, 70, 4);
  call(bi_start_scroll, {0, 0, fore.code, back.code, 1, 0});
  paint(0);
  EXPECT_GE(scroll_runs(iscroll[0], 1).count, MAX_RUNS);
  for (int32_t x = 0; x < 70; x++) ASSERT_EQ(pixel(x, 1), x % 2 ? 5 : 9) << x;
  EXPECT_EQ(pixel(3, 0), 7);
  words(0)[SW_X0] = 1;
  paint(0);
  for (int32_t x = 0; x < 70; x++) ASSERT_EQ(pixel(x, 1), x % 2 ? 9 : 5) << x;
}

TEST_F(ScrollTest, SmallGraphicWrapsAndStoppingPlaneClamps) {
  Pic small = numbered(20, 10);
  set_region(1, 0, 0, 32, 16);
  call(bi_start_scroll, {0, 0, small.code, 0, 1, 0});
  EXPECT_EQ(iscroll[0].flags, WRAP_X0 | WRAP_Y0) << "smaller than the window: wraps both ways";
  paint(0);
  EXPECT_EQ(pixel(20, 10), small.at(0, 0));
  Pic wide = make_pic(100, 40, [](int32_t x, int32_t) { return (uint8_t)x; });
  call(bi_start_scroll, {0, 0, wide.code, 0, 1, 0});
  words(0)[SW_X0] = -5;
  paint(0);
  EXPECT_EQ(words(0)[SW_X0], 0);
  words(0)[SW_X0] = 90;
  paint(0);
  EXPECT_EQ(words(0)[SW_X0], 68);
  EXPECT_EQ(pixel(31, 0), 99);
}

TEST_F(ScrollTest, StartTakesPointZeroAsThePosition) {
  Pic pic = make_pic(100, 50, [](int32_t x, int32_t) { return (uint8_t)x; }, 30, 7);
  set_region(1, 0, 0, 20, 10);
  call(bi_start_scroll, {0, 0, pic.code, 0, 1, 0});
  EXPECT_EQ(words(0)[SW_X0], 30);
  EXPECT_EQ(words(0)[SW_X0 + 1], 7);
}

// Half the window moves incrementally; one more pixel redraws. Either way
// the picture is the graphic at the new position.
TEST_F(ScrollTest, HalfTheWindowIsTheLimitOfIncrementalMoves) {
  Pic pic = make_pic(1000, 20, [](int32_t x, int32_t y) { return (uint8_t)(x * 7 + y); });
  set_region(1, 0, 0, 32, 20);
  call(bi_start_scroll, {0, 0, pic.code, 0, 1, 0});
  for (int32_t step : {16, 17}) {
    int32_t origin_before = iscroll[0].plane[0].origin;
    words(0)[SW_X0] += step;
    paint(0);
    bool redrawn = iscroll[0].plane[0].origin == 0;
    EXPECT_EQ(redrawn, step == 17) << step << " (origin was " << origin_before << ")";
    for (int32_t x = 0; x < 32; x++) ASSERT_EQ(pixel(x, 3), pic.at(words(0)[SW_X0] + x, 3));
  }
}

// ---------------------------------------------------------------------------
// Camera

TEST_F(ScrollTest, CameraEntersAndLeavesItsRegions) {
  Pic pic = make_pic(300, 100, [](int32_t x, int32_t) { return (uint8_t)x; });
  set_region(1, 0, 0, 40, 30);  // the window
  set_region(2, 10, 10, 20, 10);  // region1: x 10..29
  set_region(3, 5, 5, 30, 20);    // region2: x 5..34
  call(bi_start_scroll, {0, 0, pic.code, 0, 1, 0});
  int32_t cam = camera_at(20, 15);
  words(0)[SW_REGION1] = 2;
  words(0)[SW_REGION2] = 3;
  words(0)[SW_SPEED] = 2;
  struct Step {
    int32_t camera_x, x0;
  } steps[] = {
      {20, 0},   // inside region1: no move
      {31, 2},   // u = 31: past region1 by 2 (31 - 30 + 1), within the speed
      {36, 4},   // u = 34: 5 wanted, speed 2
      {60, 26},  // u = 56, outside region2: catch up to its edge at once (56 - 35 + 1)
      {60, 28},  // u = 34, inside region2 again: 5 wanted, speed 2
      {40, 28},  // u = 12, inside region1
  };
  for (const Step &s : steps) {
    mem[cam + P_X] = s.camera_x;
    paint(0);
    EXPECT_EQ(words(0)[SW_X0], s.x0) << "camera at " << s.camera_x;
  }
  mem[cam + P_X] = 20;  // u = -8: left of region2 (5): catch up by -13
  paint(0);
  EXPECT_EQ(words(0)[SW_X0], 15);
  EXPECT_EQ(pixel(0, 0), 15);
  // Without region1 the camera process is kept at the window's centre.
  words(0)[SW_REGION1] = -1;
  words(0)[SW_REGION2] = -1;
  mem[cam + P_X] = 100;
  paint(0);
  EXPECT_EQ(words(0)[SW_X0], 80);
  EXPECT_EQ(words(0)[SW_X0 + 1], 0) << "y 15 - 15 = 0";
  // Positions written by the program are not applied while a camera is set.
  words(0)[SW_X0] = 3;
  paint(0);
  EXPECT_EQ(words(0)[SW_X0], 80);
  EXPECT_EQ(pixel(0, 0), 80);
}

TEST_F(ScrollTest, RatioMovesTheBackground) {
  Pic fore = make_pic(400, 40, [](int32_t x, int32_t) { return (uint8_t)(x % 3 ? x : 0); });
  Pic back = make_pic(400, 40, [](int32_t x, int32_t) { return (uint8_t)(x + 1); });
  set_region(1, 0, 0, 40, 20);
  call(bi_start_scroll, {0, 0, fore.code, back.code, 1, 0});
  int32_t cam = camera_at(20, 10);  // centred: x0 = camera x - 20
  words(0)[SW_RATIO] = 200;
  paint(0);
  EXPECT_EQ(words(0)[SW_X0 + 2], 0);
  mem[cam + P_X] = 21;  // one pixel: 100 / 200 = 0
  paint(0);
  EXPECT_EQ(words(0)[SW_X0], 1);
  EXPECT_EQ(words(0)[SW_X0 + 2], 0);
  mem[cam + P_X] = 23;  // two pixels: 1
  paint(0);
  EXPECT_EQ(words(0)[SW_X0], 3);
  EXPECT_EQ(words(0)[SW_X0 + 2], 1);
  EXPECT_EQ(pixel(0, 0), 2) << "column 0 of the foreground is see-through: background column 1";
  words(0)[SW_RATIO] = 50;  // the background moves twice as far
  mem[cam + P_X] = 28;
  paint(0);
  EXPECT_EQ(words(0)[SW_X0 + 2], 11);
}

TEST_F(ScrollTest, CameraThatNamesNoProcessLeavesThePlanes) {
  small_window(100);
  words(0)[SW_CAMERA] = 12345;
  words(0)[SW_X0] = 7;
  paint(0);
  EXPECT_EQ(iscroll[0].plane[0].x, 0);
  EXPECT_EQ(words(0)[SW_X0], 7) << "nothing at all happens";
}

// ---------------------------------------------------------------------------
// The choices where the design leaves room

TEST_F(ScrollTest, RemovedCameraStillInTheProcessAreaIsFollowed) {
  small_window(200);
  int32_t cam = camera_at(50, 5);
  add_process(0, 0, 0, 0);  // keeps the area's end after the camera
  paint(0);
  EXPECT_EQ(words(0)[SW_X0], 40);
  elimina_proceso(cam);
  mem[cam + P_X] = 60;  // the freed block's words still say where to look
  paint(0);
  EXPECT_EQ(words(0)[SW_X0], 50);
}

TEST_F(ScrollTest, CameraDividesByItsResolutionOnlyWhenAboveZero) {
  small_window(400);
  int32_t cam = camera_at(1000, 5);
  mem[cam + P_RESOLUTION] = 10;
  paint(0);
  EXPECT_EQ(words(0)[SW_X0], 90) << "1000 / 10 - 10";
  mem[cam + P_X] = 200;
  mem[cam + P_RESOLUTION] = -10;  // drawn at 200, so followed at 200
  paint(0);
  EXPECT_EQ(words(0)[SW_X0], 190);
  mem[cam + P_X] = INT32_MIN;
  mem[cam + P_RESOLUTION] = -1;  // no division, so no overflow trap
  paint(0);
  // The move INT32_MIN - 10 - 190 wraps around to a large positive one.
  EXPECT_EQ(words(0)[SW_X0], 380);
}

TEST_F(ScrollTest, LargeMoveOfPlaneZeroKeepsAMoveOfPlaneOneWrittenInTheSameFrame) {
  Pic fore = make_pic(400, 40, [](int32_t x, int32_t) { return (uint8_t)(x % 2 ? x : 0); });
  Pic back = make_pic(400, 40, [](int32_t x, int32_t) { return (uint8_t)(x + 1); });
  set_region(1, 0, 0, 20, 10);
  call(bi_start_scroll, {0, 0, fore.code, back.code, 1, 0});
  words(0)[SW_X0] = 100;  // more than half the window: redrawn
  words(0)[SW_X0 + 2] = 5;
  paint(0);
  EXPECT_EQ(words(0)[SW_X0], 100);
  EXPECT_EQ(words(0)[SW_X0 + 2], 5);
  EXPECT_EQ(iscroll[0].plane[1].x, 5);
  EXPECT_EQ(pixel(0, 0), 6) << "column 100 of the foreground is see-through";
}

TEST_F(ScrollTest, RefreshRedrawsWithoutTouchingTheWords) {
  Pic pic = small_window(100);
  graphic_pixels(g[0].grf[pic.code])[0] = 77;
  words(0)[SW_X0] = 4;
  EXPECT_EQ(call(bi_refresh_scroll, {0}), 0);
  EXPECT_EQ(words(0)[SW_X0], 4) << "a pending write survives";
  EXPECT_EQ(iscroll[0].plane[0].x, 0);
  EXPECT_EQ(scroll_row(iscroll[0], iscroll[0].plane[0], 0)[0], 77);
  paint(0);
  EXPECT_EQ(pixel(0, 0), 5);
  EXPECT_EQ(call(bi_refresh_scroll, {10}), 10) << "no error outside 0..9";
  EXPECT_EQ(call(bi_refresh_scroll, {3}), 3) << "nor for an inactive window";
}

TEST_F(ScrollTest, MoveScrollOnASpeedLimitedCameraStepsAgainWhenPainted) {
  Pic pic = numbered(400, 40);
  set_region(1, 0, 0, 20, 10);
  set_region(2, 0, 0, 20, 10);  // region2 = the whole window: speed applies
  call(bi_start_scroll, {0, 0, pic.code, 0, 1, 0});
  int32_t cam = camera_at(10, 5);
  words(0)[SW_REGION2] = 2;
  words(0)[SW_SPEED] = 1;
  mem[cam + P_X] = 15;  // 5 pixels right of the centre
  EXPECT_EQ(call(bi_move_scroll, {0}), 0);
  EXPECT_EQ(words(0)[SW_X0], 1) << "the built-in steps at once";
  paint(0);
  EXPECT_EQ(words(0)[SW_X0], 2) << "and the frame steps again";
}

TEST_F(ScrollTest, UnloadedGraphicStopsTheWindow) {
  Pic pic = small_window(100);
  int32_t b = add_process(0, 0, 0, 0);
  call(bi_unload_map, {pic.code});
  paint(0);
  EXPECT_EQ(iscroll[0].on, 0);
  EXPECT_EQ(mem[b + P_STATUS], ST_FREE);
  EXPECT_FALSE(scroll_active(0));
}

// ---------------------------------------------------------------------------
// Processes inside a window

TEST_F(ScrollTest, ProcessesAreDrawnInWindowCoordinatesByDepthAndClipped) {
  Pic floor = make_pic(200, 100, [](int32_t, int32_t) { return (uint8_t)1; });
  Pic red = make_pic(4, 4, [](int32_t, int32_t) { return (uint8_t)2; });
  Pic blue = make_pic(4, 4, [](int32_t, int32_t) { return (uint8_t)3; });
  set_region(1, 10, 5, 30, 20);
  call(bi_start_scroll, {0, 0, floor.code, 0, 1, 0});
  words(0)[SW_X0] = 7;
  words(0)[SW_X0 + 1] = 3;
  int32_t deep = add_process(5, red.code, 20, 10);   // screen (23, 12)
  int32_t near = add_process(1, blue.code, 21, 11);  // over it
  int32_t edge = add_process(0, blue.code, 7, 3);    // centre on the window's corner
  int32_t other = add_process(0, red.code, 30, 15);
  mem[other + P_WINDOW_MASK] = 2;  // only window 1
  paint(0);
  EXPECT_EQ(pixel(21, 10), 2) << "centre (2, 2) of the 4 x 4 graphic";
  EXPECT_EQ(pixel(22, 11), 3) << "the nearer process covers the deeper one";
  EXPECT_EQ(pixel(10, 5), 3);
  EXPECT_EQ(pixel(9, 5), 0) << "cut to the window";
  EXPECT_EQ(pixel(33, 17), 1) << "not shown in window 0";
  for (int32_t b : {deep, near, edge}) EXPECT_EQ(mem[b + P_LAYER_DONE], 1);
  EXPECT_EQ(mem[other + P_LAYER_DONE], 0);
  EXPECT_EQ(mem[deep + P_BOX_X1], -1) << "no box for the next restore";
}

int32_t hook_saw;
void peek_hook() { hook_saw = copia[12 * 96 + 23]; }

TEST_F(ScrollTest, HookRunsAfterThePlanesAndBeforeTheProcesses) {
  Pic floor = make_pic(200, 100, [](int32_t, int32_t) { return (uint8_t)1; });
  Pic red = make_pic(4, 4, [](int32_t, int32_t) { return (uint8_t)2; });
  set_region(1, 10, 5, 30, 20);
  call(bi_start_scroll, {0, 0, floor.code, 0, 1, 0});
  add_process(0, red.code, 13, 7);
  post_process_scroll = peek_hook;
  paint(0);
  EXPECT_EQ(hook_saw, 1);
  EXPECT_EQ(pixel(23, 12), 2);
}

TEST_F(ScrollTest, StoppingAndRestartingRemoveProcessesNoWindowShows) {
  Pic pic = small_window(100);
  call(bi_start_scroll, {1, 0, pic.code, 0, 1, 0});
  int32_t any = add_process(0, 0, 0, 0);
  int32_t only0 = add_process(0, 0, 0, 0);
  mem[only0 + P_WINDOW_MASK] = 1;
  int32_t screen = add_process(0, 0, 0, 0);
  mem[screen + P_COORD_TYPE] = 0;
  call(bi_start_scroll, {0, 0, pic.code, 0, 1, 0});  // restart: stopped first
  EXPECT_EQ(mem[only0 + P_STATUS], ST_FREE);
  EXPECT_EQ(mem[any + P_STATUS], ST_ALIVE);
  words(1)[SW_X0] = 9;
  EXPECT_EQ(call(bi_stop_scroll, {1}), 1);
  EXPECT_EQ(words(1)[SW_X0], 0) << "words 6..9 are zeroed";
  EXPECT_EQ(mem[any + P_STATUS], ST_ALIVE) << "window 0 still shows it";
  call(bi_stop_scroll, {0});
  EXPECT_EQ(mem[any + P_STATUS], ST_FREE);
  EXPECT_EQ(mem[screen + P_STATUS], ST_ALIVE);
  EXPECT_EQ(call(bi_stop_scroll, {0}), 0) << "stopping an inactive window is allowed";
}

TEST_F(ScrollTest, WindowOutsideASmallerScreenIsCut) {
  Pic pic = numbered(200, 100);
  set_region(1, 80, 60, 40, 30);  // reaches past a 96 x 72 screen
  call(bi_start_scroll, {0, 0, pic.code, 0, 1, 0});
  memset(copia, 0, (size_t)vga_an * vga_al);
  paint(0);  // the sanitizer build catches a write outside the frame
  EXPECT_EQ(pixel(95, 71), pic.at(15, 11));
  EXPECT_EQ(pixel(79, 59), 0);
}

// ---------------------------------------------------------------------------
// Errors

TEST_F(ScrollTest, ErrorsAndWhatIgnoringThemLeaves) {
  Pic pic = numbered(50, 20);
  set_region(1, 0, 0, 20, 10);
  set_region(2, 5, 5, 0, 10);
  struct Case {
    Builtin code;
    std::vector<int32_t> args;
    int error;
  } cases[] = {
      {bi_start_scroll, {10, 0, pic.code, 0, 1, 0}, 107},   {bi_start_scroll, {-1, 0, pic.code, 0, 1, 0}, 107},
      {bi_start_scroll, {0, 0, pic.code, 0, 32, 0}, 108},   {bi_start_scroll, {0, 0, pic.code, 0, 2, 0}, 146},
      {bi_start_scroll, {0, 64, pic.code, 0, 1, 0}, 109},   {bi_start_scroll, {0, -1, pic.code, 0, 1, 0}, 109},
      {bi_start_scroll, {0, 0, 2000, 0, 1, 0}, 110},        {bi_start_scroll, {0, 0, pic.code, -1, 1, 0}, 110},
      {bi_start_scroll, {0, 5, 1, 0, 1, 0}, 111},           {bi_start_scroll, {0, 0, 0, 0, 1, 0}, 112},
      {bi_start_scroll, {0, 0, 7, 1999, 1, 0}, 112},        {bi_stop_scroll, {10}, 107},
      {bi_move_scroll, {-1}, 107},
  };
  for (const Case &c : cases) {
    auto run = [&] {
      if (c.args.size() == 6)
        call(c.code, {c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5]});
      else
        call(c.code, {c.args[0]});
    };
    EXPECT_EQ(error_of(run), c.error) << "built-in " << c.code << " first argument " << c.args[0];
    int32_t result = c.args.size() == 6 ? ignoring(c.error, c.code, {c.args[0], c.args[1], c.args[2], c.args[3],
                                                                      c.args[4], c.args[5]})
                                        : ignoring(c.error, c.code, {c.args[0]});
    EXPECT_EQ(result, c.args.size() == 6 ? 0 : c.args[0]);
    EXPECT_EQ(iscroll[0].on, 0) << "the window stays inactive";
  }
}

// ---------------------------------------------------------------------------
// The property

// The runs of a row of pixels, literally: alternating see-through and solid
// from a see-through run that may be empty; count is the index of the last.
std::vector<int> literal_runs(const std::vector<uint8_t> &row) {
  std::vector<int> runs{0};
  for (uint8_t p : row) {
    bool solid = p != 0;
    if (solid != (runs.size() % 2 == 0)) runs.push_back(0);
    runs.back()++;
  }
  return runs;
}

// Graphic contents that exercise the run lists: blocks of colour 0 and
// colour, noisy rows, and plain areas.
uint8_t texture(std::mt19937 &rng, int kind, int32_t x, int32_t y) {
  switch (kind) {
    case 0:
      return (uint8_t)((x / 3 + y / 2) % 3 == 0 ? 0 : 1 + (x + y) % 200);
    case 1:
      return (uint8_t)(y % 5 == 2 ? (x % 2 ? 9 : 0) : (rng() % 4 ? 1 + rng() % 250 : 0));
    default:
      return (uint8_t)((x * x + y) % 7 < 2 ? 0 : 1 + (x ^ y) % 250);
  }
}

TEST_F(ScrollTest, AnyMoveSequenceShowsWhatAFreshDrawShows) {
  std::mt19937 rng(1717);
  for (int round = 0; round < 250; round++) {
    graphics_init();
    for (int n = 0; n < MAX_SCROLLS; n++) words(n)[SW_CAMERA] = 0;
    bool two = round % 3 != 0;
    int32_t an = 1 + (int32_t)(rng() % (round % 5 == 0 ? 90 : 24)), al = 1 + (int32_t)(rng() % (round % 7 == 0 ? 70 : 17));
    int32_t wx = (int32_t)(rng() % (97 - an)), wy = (int32_t)(rng() % (73 - al));
    set_region(1, wx, wy, an, al);
    auto make = [&](int kind) {
      int32_t w = 1 + (int32_t)(rng() % 140), h = 1 + (int32_t)(rng() % 110);
      return make_pic(w, h, [&](int32_t x, int32_t y) { return texture(rng, kind, x, y); });
    };
    Pic fore = make((int)(rng() % 3)), back = make(2);
    int32_t flags = (int32_t)(rng() % 16);
    call(bi_start_scroll, {0, 0, fore.code, two ? back.code : 0, 1, flags});
    ASSERT_EQ(iscroll[0].on, two ? 2 : 1);
    const ScrollWindow &w = iscroll[0];
    int32_t cam = 0;
    for (int step = 0; step < 30; step++) {
      int kind = (int)(rng() % 5);
      int32_t want[2][2] = {{0, 0}, {0, 0}};
      bool check_want = false;
      if (kind <= 1) {  // the program writes the words: small or large moves
        words(0)[SW_CAMERA] = 0;
        int32_t span = kind == 0 ? 4 : 400;
        for (int k = 0; k < (two ? 2 : 1); k++)
          for (int a = 0; a < 2; a++) {
            int32_t &word = words(0)[SW_X0 + 2 * k + a];
            word = kind == 0 ? word + (int32_t)(rng() % (2 * span + 1)) - span : (int32_t)(rng() % 800) - 400;
            bool wraps = w.flags & ((k ? WRAP_X1 : WRAP_X0) << a);
            int32_t limit = (a ? (k ? back.h : fore.h) - al : (k ? back.w : fore.w) - an);
            want[k][a] = wraps ? word : word < 0 ? 0 : std::min(word, limit);
          }
        check_want = true;
      } else if (kind == 2) {  // internal moves
        int k = two ? (int)(rng() % 2) : 0;
        move_scroll(0, k, (int32_t)(rng() % 41) - 20, (int32_t)(rng() % 41) - 20);
        for (int a = 0; a < 2; a++) words(0)[SW_X0 + 2 * (1 - k) + a] = a ? w.plane[1 - k].y : w.plane[1 - k].x;
      } else {  // a camera wandering about, with and without regions
        if (!cam) cam = add_process(0, 0, 0, 0), mem[cam + P_COORD_TYPE] = 0;
        words(0)[SW_CAMERA] = cam;
        mem[cam + P_X] += (int32_t)(rng() % 61) - 30;
        mem[cam + P_Y] += (int32_t)(rng() % 61) - 30;
        set_region(2, wx + an / 4, wy + al / 4, an / 2, al / 2);
        words(0)[SW_REGION1] = rng() % 2 ? 2 : -1;
        words(0)[SW_REGION2] = rng() % 2 ? 1 : -1;
        words(0)[SW_SPEED] = (int32_t)(rng() % 4);
        words(0)[SW_RATIO] = (int32_t)(rng() % 400) - 100;
      }
      memset(copia, 0xEE, (size_t)vga_an * vga_al);
      paint(0);
      SCOPED_TRACE(testing::Message() << "round " << round << " step " << step << " window " << an << "x" << al
                                      << " flags " << w.flags << " graphics " << fore.w << "x" << fore.h << ", "
                                      << back.w << "x" << back.h);
      for (int k = 0; k < w.on; k++) {
        const ScrollPlane &p = w.plane[k];
        const Pic &pic = k ? back : fore;
        ASSERT_EQ(words(0)[SW_X0 + 2 * k], p.x);
        ASSERT_EQ(words(0)[SW_X0 + 2 * k + 1], p.y);
        if (check_want) {
          ASSERT_EQ(p.x, want[k][0]);
          ASSERT_EQ(p.y, want[k][1]);
        }
        bool x_free = w.flags & (k ? WRAP_X1 : WRAP_X0), y_free = w.flags & (k ? WRAP_Y1 : WRAP_Y0);
        ASSERT_TRUE(x_free || (p.x >= 0 && p.x <= pic.w - an)) << p.x;
        ASSERT_TRUE(y_free || (p.y >= 0 && p.y <= pic.h - al)) << p.y;
      }
      for (int32_t r = 0; r < al; r++) {
        std::vector<uint8_t> fore_row;
        for (int32_t c = 0; c < an; c++) {
          uint8_t f = fore.at((int64_t)w.plane[0].x + c, (int64_t)w.plane[0].y + r);
          uint8_t want_px = f;
          if (two && f == 0) want_px = back.at((int64_t)w.plane[1].x + c, (int64_t)w.plane[1].y + r);
          fore_row.push_back(f);
          ASSERT_EQ(pixel(wx + c, wy + r), want_px) << "pixel " << c << ", " << r;
        }
        if (!two) continue;
        std::vector<int> runs = literal_runs(fore_row);
        const ScrollRuns &e = scroll_runs(w, r);
        ASSERT_EQ(e.count, (int32_t)runs.size() - 1) << "row " << r;
        for (int j = 0; j <= e.count && j < MAX_RUNS; j++) ASSERT_EQ(e.run[j], runs[(size_t)j]) << "row " << r;
      }
      ASSERT_TRUE(wx + an == 96 || pixel(wx + an, wy) == 0xEE) << "nothing right of the window";
    }
    call(bi_stop_scroll, {0});
  }
}

}  // namespace
