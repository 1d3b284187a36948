// The screen without a real display (SDL's dummy video driver): the
// dirty-span list, the enlarged copy, the mode list and set_mode, the
// palette upload, the frame limit and screenshots; then whole runs of the
// engine for the automated-run settings and the no-window case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/palette.h"
#include "display/platform.h"
#include "display/video.h"
#include "files/graphics.h"
#include "files/pcx.h"
#include "files/wholefile.h"
#include "input/input.h"
#include "support/run.h"
#include "support/vm_fixture.h"
#include "vm/bytes.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/scheduler.h"

namespace {

struct Span {
  // Start column and width of one dirty run of pixels on a row; a width of 0 means none.
  int x, w;
  bool operator==(const Span &o) const { return x == o.x && w == o.w; }
};
std::ostream &operator<<(std::ostream &os, const Span &s) { return os << "(" << s.x << "," << s.w << ")"; }

// scan holds four values per row: span A as x and width, then span B.
Span span_a(int row) { return {scan[4 * row], scan[4 * row + 1]}; }
Span span_b(int row) { return {scan[4 * row + 2], scan[4 * row + 3]}; }

struct Rect {
  int x, y, w, h;
};

TEST(DirtySpans, MergeRules) {
  // The spans are cut to the screen held in vga_an (width) and vga_al (height).
  vga_an = 320;
  vga_al = 200;
  const struct {
    const char *what;
    std::vector<Rect> rects;
    Span a, b;  // row 0 afterwards
  } cases[] = {
      {"one span", {{10, 0, 5, 1}}, {10, 5}, {0, 0}},
      {"a second one to the right becomes B", {{10, 0, 5, 1}, {30, 0, 5, 1}}, {10, 5}, {30, 5}},
      {"nearer to A (gap 5 against 8)", {{10, 0, 5, 1}, {30, 0, 5, 1}, {20, 0, 2, 1}}, {10, 12}, {30, 5}},
      {"a span that only meets A is merged", {{10, 0, 5, 1}, {15, 0, 5, 1}}, {10, 10}, {0, 0}},
      {"meeting from the left", {{10, 0, 5, 1}, {5, 0, 5, 1}}, {5, 10}, {0, 0}},
      {"overlap", {{10, 0, 5, 1}, {12, 0, 10, 1}}, {10, 12}, {0, 0}},
      {"left of A: A moves to B", {{30, 0, 5, 1}, {10, 0, 5, 1}}, {10, 5}, {30, 5}},
      {"touching both joins all", {{10, 0, 5, 1}, {30, 0, 5, 1}, {15, 0, 15, 1}}, {10, 25}, {0, 0}},
      {"covering both joins all", {{10, 0, 5, 1}, {30, 0, 5, 1}, {0, 0, 50, 1}}, {0, 50}, {0, 0}},
      {"touching B only", {{10, 0, 5, 1}, {30, 0, 5, 1}, {35, 0, 3, 1}}, {10, 5}, {30, 8}},
      {"touching B from its left", {{10, 0, 5, 1}, {30, 0, 5, 1}, {27, 0, 3, 1}}, {10, 5}, {27, 8}},
      {"right of B goes to B", {{10, 0, 5, 1}, {30, 0, 5, 1}, {50, 0, 2, 1}}, {10, 5}, {30, 22}},
      {"left of A goes to A", {{20, 0, 5, 1}, {40, 0, 5, 1}, {5, 0, 2, 1}}, {5, 20}, {40, 5}},
      {"nearer to B", {{10, 0, 5, 1}, {30, 0, 5, 1}, {24, 0, 2, 1}}, {10, 5}, {24, 11}},
      {"equal gaps: A wins", {{10, 0, 5, 1}, {30, 0, 5, 1}, {21, 0, 3, 1}}, {10, 14}, {30, 5}},
      {"negative x is cut", {{-5, 0, 10, 1}}, {0, 5}, {0, 0}},
      {"cut at the right edge", {{315, 0, 10, 1}}, {315, 5}, {0, 0}},
      {"negative y is cut", {{40, -3, 4, 4}}, {40, 4}, {0, 0}},
      {"exactly the whole screen records nothing", {{0, 0, 320, 200}}, {0, 0}, {0, 0}},
      {"a row short of the whole screen records", {{0, 0, 320, 199}}, {0, 320}, {0, 0}},
      {"zero width", {{10, 0, 0, 1}}, {0, 0}, {0, 0}},
      {"negative height", {{10, 0, 5, -1}}, {0, 0}, {0, 0}},
      {"x beyond the screen", {{320, 0, 5, 1}}, {0, 0}, {0, 0}},
      {"entirely left of the screen", {{-10, 0, 10, 1}}, {0, 0}, {0, 0}},
      {"huge values", {{-2147483647, 0, 2147483647, 1}, {2147483647, 0, 2147483647, 1}}, {0, 0}, {0, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Clears every row's spans, so each case starts with none.
    init_volcado();
    for (const Rect &r : c.rects) volcado_parcial(r.x, r.y, r.w, r.h);
    EXPECT_EQ(span_a(0), c.a);
    EXPECT_EQ(span_b(0), c.b);
  }
}

TEST(DirtySpans, RowsCoveredAndRestore) {
  vga_an = 320;
  vga_al = 200;
  init_volcado();
  // Rows 2 and 3 get the span (5,3); the second box is cut to rows 198 and 199.
  volcado_parcial(5, 2, 3, 2);
  volcado_parcial(100, 198, 4, 10);  // cut at the bottom
  for (int row = 0; row < 200; row++) {
    bool first = row == 2 || row == 3, second = row >= 198;
    Span expected = first ? Span{5, 3} : second ? Span{100, 4} : Span{0, 0};
    EXPECT_EQ(span_a(row), expected) << "row " << row;
  }
  // Rows past the screen's height, up to SCAN_ROWS, must stay empty.
  for (int row = 200; row < SCAN_ROWS; row++) ASSERT_EQ(span_a(row), (Span{0, 0})) << "row " << row;

  std::vector<uint8_t> frame(320 * 200, 1), background(320 * 200, 2);
  // Copies background pixels into the frame only where a row has a dirty span; everything else
  // keeps its 1.
  restore(frame.data(), background.data());
  for (int y = 0; y < 200; y++)
    for (int x = 0; x < 320; x++) {
      bool in = ((y == 2 || y == 3) && x >= 5 && x < 8) || (y >= 198 && x >= 100 && x < 104);
      ASSERT_EQ(frame[y * 320 + x], in ? 2 : 1) << x << "," << y;
    }
}

// A box registered at once must leave every row as registering it one row
// at a time does (a row at a time never reuses an earlier row's result).
TEST(DirtySpans, BoxesMatchRowByRowRegistration) {
  vga_an = 320;
  vga_al = 200;
  // A fixed seed makes each run draw the same random boxes.
  srand(7);
  std::vector<int16_t> by_box(SCAN_ROWS * 4);
  for (int round = 0; round < 200; round++) {
    init_volcado();
    std::vector<Rect> rects;
    for (int i = 0; i < 12; i++)
      rects.push_back({rand() % 360 - 20, rand() % 240 - 20, rand() % 90 + 1, rand() % 60 + 1});
    for (const Rect &r : rects) volcado_parcial(r.x, r.y, r.w, r.h);
    // by_box is int16_t and gets every value of scan.
    std::copy(scan, scan + SCAN_ROWS * 4, by_box.begin());
    init_volcado();
    for (const Rect &r : rects)
      for (int row = 0; row < r.h; row++) volcado_parcial(r.x, r.y + row, r.w, 1);
    ASSERT_TRUE(std::equal(by_box.begin(), by_box.end(), scan)) << "round " << round;
  }
}

TEST(VideoSettings, ScaleFromEnvironmentText) {
  const struct {
    const char *text;
    int scale;
  } cases[] = {{nullptr, 1}, {"", 1}, {"1", 1}, {"2", 2}, {"4", 4}, {"5", 4}, {"99999999999999999999", 4},
               {"0", 1}, {"-2", 1}, {"two", 1}, {"2x", 1}};
  // Only 1 to 4 is kept as given. Any number past 4, even a huge one, gives 4, while anything else
  // (unset, empty, zero, negative, text or trailing letters) gives 1.
  for (const auto &c : cases) EXPECT_EQ(parse_scale(c.text), c.scale) << (c.text ? c.text : "(unset)");
}

TEST(VideoSettings, EnlargementKeepsTheWindowWithin4096Pixels) {
  const struct {
    int asked, w, h, scale;
  } cases[] = {{1, 320, 200, 1},  {4, 320, 200, 4},   {4, 1024, 768, 4}, {4, 1025, 768, 3},
               {3, 2048, 999, 2}, {4, 4096, 999, 1}, {2, 2049, 10, 1},  {4, 100, 999, 4}};
  // The largest scale up to the one asked that keeps width times scale and height times scale at
  // 4096 or less: 1025 * 4 is 4100, so 1025 wide gets 3; 2049 * 2 is 4098, so it gets 1.
  for (const auto &c : cases)
    EXPECT_EQ(fitting_scale(c.asked, c.w, c.h), c.scale) << c.asked << " for " << c.w << "x" << c.h;
}

TEST(VideoSettings, EnlargedCopy) {
  const uint8_t src[] = {1, 2, 9,  // 2 x 2 picture with a source pitch of 3
                         3, 4, 9};
  const struct {
    int scale, dst_w, dst_h;
    std::vector<uint8_t> expected;  // dst_w x dst_h, 0 where nothing is written
  } cases[] = {
      {1, 2, 2, {1, 2, 3, 4}},
      {2, 4, 4, {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}},
      {3, 5, 4, {1, 1, 1, 2, 2, 1, 1, 1, 2, 2, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4}},
      {2, 3, 3, {1, 1, 2, 1, 1, 2, 3, 3, 4}},
      {2, 5, 5, {1, 1, 2, 2, 0, 1, 1, 2, 2, 0, 3, 3, 4, 4, 0, 3, 3, 4, 4, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    std::vector<uint8_t> dst((size_t)(c.dst_w * c.dst_h), 0);
    // Arguments: source, its pitch 3, 2 x 2 picture, destination, its pitch and size, the scale,
    // and 2 * scale output rows. The copy is cut to the destination, and unused destination pixels
    // keep 0.
    scale_copy(src, 3, 2, 2, dst.data(), c.dst_w, c.dst_w, c.dst_h, c.scale, 2 * c.scale);
    EXPECT_EQ(dst, c.expected) << "scale " << c.scale << " into " << c.dst_w << "x" << c.dst_h;
  }
}

TEST(VideoSettings, AspectFromEnvironmentText) {
  // Only the exact text "4:3" turns on the correction; spaces, other ratios or trailing text leave
  // it off.
  EXPECT_TRUE(parse_aspect("4:3"));
  for (const char *text : {(const char *)nullptr, "", "4:4", "16:9", "4:3x", " 4:3", "43"})
    EXPECT_FALSE(parse_aspect(text)) << (text ? text : "(unset)");
}

// The 4:3 correction repeats frame rows: frame row r starts on window row
// ceil(r * rows / h), worked by hand below. 200 rows on 240 (or 400 on
// 480): every fifth row, from row 0, is shown twice. Enlarged twice, 200
// rows on 480 (2.4 each): 3, 2, 3, 2, 2 window rows in turn; three times,
// 200 on 720 (3.6 each): 4, 4, 3, 4, 3. Other sizes, or no correction:
// every row `scale` times. The mouse maps each window row back to the frame
// row shown on it.
TEST(VideoSettings, AspectRepeatsRowsAndTheMouseFollows) {
  const struct {
    int w, h, scale;
    bool aspect;
    int rows;
    std::vector<int> repeats;  // window rows of frame rows 0, 1, ... (the pattern recurs)
  } cases[] = {
      {320, 200, 1, true, 240, {2, 1, 1, 1, 1}}, {640, 400, 1, true, 480, {2, 1, 1, 1, 1}},
      {320, 200, 2, true, 480, {3, 2, 3, 2, 2}}, {320, 200, 3, true, 720, {4, 4, 3, 4, 3}},
      {320, 240, 1, true, 240, {1}},             {640, 480, 2, true, 960, {2}},
      {360, 240, 1, true, 240, {1}},             {320, 200, 2, false, 400, {2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " x" + std::to_string(c.scale) +
                 (c.aspect ? " 4:3" : ""));
    // shown_rows and window_to_frame_row read these globals, so each case sets them first.
    video_aspect = c.aspect;
    vga_an = c.w;
    vga_al = c.h;
    screen_scale = c.scale;
    ASSERT_EQ(shown_rows(c.w, c.h, c.scale), c.rows);
    // A two-pixel-wide frame whose row r holds r (low byte, high byte).
    std::vector<uint8_t> frame(2 * (size_t)c.h);
    for (int r = 0; r < c.h; r++) frame[2 * r] = (uint8_t)r, frame[2 * r + 1] = (uint8_t)(r >> 8);
    int out_w = 2 * c.scale;
    std::vector<uint8_t> window((size_t)(out_w * c.rows), 0xee);
    // The last argument is the number of window rows the frame's rows are spread over.
    scale_copy(frame.data(), 2, 2, c.h, window.data(), out_w, out_w, c.rows, c.scale, c.rows);
    // Walks the window rows while counting down the repeats of the frame row in view: for 200 on
    // 480, frame row r starts at ceil(2.4 * r), which is 0, 3, 5, 8, 10, giving 3, 2, 3, 2, 2.
    int expected_row = 0, left = c.repeats[0], wrong = 0;
    for (int y = 0; y < c.rows; y++) {
      if (left == 0) {
        expected_row++;
        left = c.repeats[expected_row % c.repeats.size()];
      }
      left--;
      const uint8_t *px = &window[(size_t)y * out_w];
      for (int x = 0; x < out_w; x++) wrong += px[x] != frame[2 * expected_row + x / c.scale];
      // The mouse mapping must name the same frame row as the pixels shown on that window row.
      wrong += window_to_frame_row(y) != expected_row;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(expected_row, c.h - 1) << "the last window row shows the last frame row";
    EXPECT_EQ(left, 0);
  }
  // These are global, and this test has no fixture to put them back.
  video_aspect = false;
  vga_an = 320;
  vga_al = 200;
  screen_scale = 1;
}

// The screen on SDL's dummy driver, with a program memory for the built-ins.
class VideoTest : public VmFixture {
 protected:
  void SetUp() override {
    VmFixture::SetUp();
    // The variables are set before platform_start, so SDL opens its dummy drivers and needs no
    // real screen or sound.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform_start();
    fast_mode = true;
    // A start-up picture time of 0 keeps set_dac from holding back the palette, as
    // PaletteReachesTheSurfaceTimesFour shows.
    splashtime = 0;
    video_scale = 1;
    vga_an = 320;
    vga_al = 200;
    alt_x = 0;
    register_video_builtins();
    alloc_frame_buffers();
    // The mode list is filled during setup, and svmode then opens the 320 x 200 screen.
    detectar_vesa();
    svmode();
  }
  void TearDown() override {
    // The hooks are global and the lambdas use pointers to one test's locals, so they are cleared
    // for later tests.
    mode_fade_out_hook = mode_fade_stop_hook = mode_windows_hook = mode_region_hook = mode_fade_in_hook = nullptr;
    fast_mode = false;
    video_scale = 1;
    // The frame limit and frame count are global too; a leftover limit would set alt_x in a later
    // test.
    max_frames = frames_shown = 0;
    alt_x = 0;
    VmFixture::TearDown();
  }
  static ScreenInfo screen() {
    ScreenInfo s{};
    // A failed query fails the test but still returns the zeroed info.
    EXPECT_TRUE(screen_info(&s));
    return s;
  }
};

TEST_F(VideoTest, ModeList) {
  // Six modes of three words each: width, height and the code width * 1000 + height.
  EXPECT_EQ(mem[W_NUM_VIDEO_MODES], 6);
  const int32_t expected[] = {320, 200, 320200, 320, 240, 320240, 320, 400, 320400,
                              360, 240, 360240, 360, 360, 360360, 376, 282, 376282};
  for (int i = 0; i < 18; i++) EXPECT_EQ(video_modes[i], expected[i]) << "word " << i;
}

// The hooks are set to lambdas without captures, so the step log is reached through this global
// pointer.
std::vector<std::string> *mode_steps;
void note(const char *step) {
  mode_steps->push_back(std::string(step) + " " + std::to_string(vga_an) + "x" + std::to_string(vga_al));
}

TEST_F(VideoTest, SetModeResizesBuffersScreenAndRegion) {
  std::vector<std::string> steps;
  mode_steps = &steps;
  mode_fade_out_hook = [] { note("fade out"); };
  mode_fade_stop_hook = [] { note("fade stop"); };
  mode_windows_hook = [] { note("windows"); };
  mode_region_hook = [] { note("region"); };
  mode_fade_in_hook = [] { note("fade in"); };
  const struct {
    int32_t code, w, h;
  } cases[] = {{640480, 640, 480}, {320240, 320, 240}, {376282, 376, 282}, {1024768, 1024, 768}, {1001, 1, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.code);
    steps.clear();
    // A dirty span from the old mode, which set_mode must drop.
    volcado_parcial(3, 3, 10, 10);
    EXPECT_EQ(call(bi_set_mode, {c.code}), 0);
    EXPECT_EQ(vga_an, c.w);
    EXPECT_EQ(vga_al, c.h);
    ScreenInfo s = screen();
    EXPECT_EQ(s.width, c.w);
    EXPECT_EQ(s.height, c.h);
    size_t size = (size_t)c.w * c.h;
    EXPECT_TRUE(std::all_of(copia, copia + size, [](uint8_t p) { return p == 0; }));
    EXPECT_TRUE(std::all_of(copia2, copia2 + size, [](uint8_t p) { return p == 0; }));
    EXPECT_EQ(span_a(3), (Span{0, 0})) << "the dirty spans of the old screen are dropped";
    std::string size_text = " " + std::to_string(c.w) + "x" + std::to_string(c.h);
    // Five hook steps come in this order, and every one already sees the new width and height.
    EXPECT_EQ(steps, (std::vector<std::string>{"fade out" + size_text, "fade stop" + size_text,
                                               "windows" + size_text, "region" + size_text,
                                               "fade in" + size_text}));
  }
}

TEST_F(VideoTest, SetModeRefusesBadCodes) {
  ASSERT_EQ(call(bi_set_mode, {640480}), 0);
  bool hook_called = false;
  // Static so the lambda without captures can reach the local flag.
  static bool *called;
  called = &hook_called;
  mode_fade_out_hook = [] { *called = true; };
  // Among these, 640000 has height 0 and 4097100 has width 4097; the negative and extreme values
  // are refused as well.
  for (int32_t code : {0, -1, -320200, 640000, 4097100, 2147483647, -2147483647 - 1}) {
    SCOPED_TRACE(code);
    sp = 0;
    // Without ignore_errors a bad code ends the engine by throwing EngineExit.
    EXPECT_THROW(call(bi_set_mode, {code}), EngineExit);
    sp = 0;
    ignore_errors = true;
    // With ignore_errors the call answers 0 and leaves the 640 x 480 mode and screen in place, and
    // no hook runs.
    EXPECT_EQ(call(bi_set_mode, {code}), 0);
    ignore_errors = false;
    EXPECT_EQ(vga_an, 640);
    EXPECT_EQ(vga_al, 480);
    EXPECT_EQ(screen().width, 640);
    EXPECT_FALSE(hook_called);
  }
}

TEST_F(VideoTest, PaletteReachesTheSurfaceTimesFour) {
  const struct {
    int index;
    uint8_t r, g, b;  // 6-bit components in dac
  } cases[] = {{0, 0, 0, 0}, {5, 63, 1, 32}, {255, 63, 63, 63}, {128, 10, 20, 30}};
  for (const auto &c : cases) {
    dac[3 * c.index] = c.r;
    dac[3 * c.index + 1] = c.g;
    dac[3 * c.index + 2] = c.b;
  }
  set_dac();
  uint8_t shown[768];
  ASSERT_TRUE(screen_palette(shown));
  for (const auto &c : cases) {
    // Six-bit palette values are multiplied by four for the surface: 63 becomes 252.
    EXPECT_EQ(shown[3 * c.index], c.r * 4) << "colour " << c.index;
    EXPECT_EQ(shown[3 * c.index + 1], c.g * 4) << "colour " << c.index;
    EXPECT_EQ(shown[3 * c.index + 2], c.b * 4) << "colour " << c.index;
  }
  // While the start-up picture is up the palette is not sent.
  splashtime = 5000;
  dac[3 * 5] = 0;
  set_dac();
  splashtime = 0;
  ASSERT_TRUE(screen_palette(shown));
  EXPECT_EQ(shown[3 * 5], 252);
}

TEST_F(VideoTest, FramesReachTheSurfaceEnlarged) {
  for (int scale : {1, 2, 3}) {
    SCOPED_TRACE(scale);
    video_scale = scale;
    // svmode applies video_scale, so the surface becomes 320 * scale by 200 * scale.
    svmode();
    ScreenInfo s = screen();
    ASSERT_EQ(s.width, 320 * scale);
    ASSERT_EQ(s.height, 200 * scale);
    for (int i = 0; i < 320 * 200; i++) copia[i] = (uint8_t)(i % 320 + 3 * (i / 320));
    volcadosdl(copia);
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(screen_pixels(&pixels));
    int wrong = 0;
    for (int y = 0; y < s.height; y++)
      for (int x = 0; x < s.width; x++)
        wrong += pixels[(size_t)y * s.width + x] != copia[(y / scale) * 320 + x / scale];
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(VideoTest, SetModeKeepsTheEnlargementWithinBounds) {
  video_scale = 4;
  const struct {
    int32_t code;
    int window_w, window_h;
  } cases[] = {{640480, 2560, 1920}, {2048768, 4096, 1536}, {4096999, 4096, 999}, {320200, 1280, 800}};
  for (const auto &c : cases) {
    ASSERT_EQ(call(bi_set_mode, {c.code}), 0);
    ScreenInfo s = screen();
    EXPECT_EQ(s.width, c.window_w) << c.code;
    EXPECT_EQ(s.height, c.window_h) << c.code;
    // screen_scale holds the scale actually used, not the one asked for.
    EXPECT_EQ(screen_scale * vga_an, s.width) << c.code;
  }
}

// ZOXPLAY_ASPECT=4:3: the window of a 320 x 200 or 640 x 400 mode has 6/5
// as many rows, other modes stay square; the frame reaches it with rows
// repeated (window row y shows frame row y * 5 / 6, rounded down).
TEST_F(VideoTest, AspectCorrectedWindows) {
  video_aspect = true;
  const struct {
    int scale;
    int32_t code;
    int window_w, window_h;
  } cases[] = {{1, 320200, 320, 240}, {1, 640400, 640, 480}, {1, 320240, 320, 240}, {1, 640480, 640, 480},
               {1, 360240, 360, 240}, {2, 320200, 640, 480}, {4, 640400, 2560, 1920}};
  for (const auto &c : cases) {
    video_scale = c.scale;
    ASSERT_EQ(call(bi_set_mode, {c.code}), 0);
    ScreenInfo s = screen();
    EXPECT_EQ(s.width, c.window_w) << c.code;
    EXPECT_EQ(s.height, c.window_h) << c.code;
  }
  video_scale = 1;
  ASSERT_EQ(call(bi_set_mode, {320200}), 0);
  // Every pixel of frame row r holds r, so a window pixel shows which frame row reached it.
  for (int i = 0; i < 320 * 200; i++) copia[i] = (uint8_t)(i / 320);
  volcadosdl(copia);
  std::vector<uint8_t> pixels;
  ASSERT_TRUE(screen_pixels(&pixels));
  ASSERT_EQ(pixels.size(), 320u * 240u);
  int wrong = 0;
  for (int y = 0; y < 240; y++)
    for (int x = 0; x < 320; x += 7) wrong += pixels[(size_t)y * 320 + x] != y * 5 / 6;
  EXPECT_EQ(wrong, 0);
  for (int y : {0, 1}) EXPECT_EQ(pixels[(size_t)y * 320], 0);
  EXPECT_EQ(pixels[7 * 320], 5);
  EXPECT_EQ(pixels[239 * 320], 199);
  video_aspect = false;
}

TEST_F(VideoTest, DumpEmptiesSpansAndCountsTowardsTheFrameLimit) {
  // A limit of three frames: alt_x must stay 0 on frames 1 and 2 and become 1 on the third.
  max_frames = 3;
  frames_shown = 0;
  for (int frame = 1; frame <= 3; frame++) {
    volcado_parcial(10, 10, 5, 5);
    volcado(copia);
    // volcado empties the dirty spans it has shown.
    EXPECT_EQ(span_a(10), (Span{0, 0})) << "frame " << frame;
    EXPECT_EQ(alt_x, frame == 3 ? 1 : 0) << "frame " << frame;
  }
}

TEST_F(VideoTest, ScreenshotsTakeTheNextFreeNumber) {
  std::string dir = temp_dir();
  char old_dir[4096];
  ASSERT_NE(getcwd(old_dir, sizeof old_dir), nullptr);
  // The screenshot goes to the working directory, so the test moves into a fresh one.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  write_file(dir, "SNAP0000.PCX", "keep");
  copia[0] = 7;
  // SNAP0000.PCX exists, so two shots take 0001 and then 0002.
  screenshot(copia);
  screenshot(copia);
  ASSERT_EQ(chdir(old_dir), 0);
  EXPECT_EQ(read_file(dir + "/SNAP0000.PCX"), "keep") << "an existing file is never overwritten";
  for (const char *name : {"SNAP0001.PCX", "SNAP0002.PCX"}) {
    std::string file = read_file(dir + "/" + name);
    PcxInfo info;
    ASSERT_TRUE(parse_pcx((const uint8_t *)file.data(), file.size(), &info, nullptr)) << name;
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 200);
    std::vector<uint8_t> pixels(320 * 200);
    descomprime_PCX((const uint8_t *)file.data(), file.size(), info, pixels.data(), nullptr);
    EXPECT_EQ(pixels[0], 7);
  }
}

// Whole runs, headless.

const char COUNT_TO_TEN[] = R"(; exits with status 10 in its tenth frame
.global count
process main
loop:
    push count
    pre_inc
    push 10
    eq
    jump_false wait
    push "ten"
    push 10
    builtin exit
wait:
    frame
    jump loop
)";

// count is 1 in the first frame and reaches 10 after nine frames, when the program exits with 10.
TEST(VideoRuns, FrameLimitEndsTheRunAsAClosedWindow) {
  std::string dir = temp_dir();
  std::string prog = assemble(dir, "count", COUNT_TO_TEN);
  ASSERT_FALSE(prog.empty());
  const struct {
    const char *env;
    int status;
  } cases[] = {{"", 10}, {"ZOXPLAY_MAX_FRAMES=9", 26}, {"ZOXPLAY_MAX_FRAMES=10", 10},
               {"ZOXPLAY_MAX_FRAMES=1", 26}, {"ZOXPLAY_MAX_FRAMES=0", 10}, {"ZOXPLAY_MAX_FRAMES=x", 10}};
  for (const auto &c : cases) {
    RunResult r = run_engine(dir, prog, {}, c.env);
    EXPECT_EQ(r.status, c.status) << c.env << "\n" << r.out;
    // Ending by the frame limit must not print an error line.
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << c.env << "\n" << r.out;
  }
}

TEST(VideoRuns, SnapshotOnEveryWayOut) {
  const struct {
    const char *what, *source, *env;
    int status, width, height;
  } cases[] = {
      {"frame limit", "process main\nloop:\n frame\n jump loop\n", "ZOXPLAY_MAX_FRAMES=3", 26, 320, 200},
      {"exit built-in", "process main\n frame\n push \"bye\"\n push 7\n builtin exit\n", "", 7, 320, 200},
      {"run-time error", "process main\n frame\n push 0\n builtin key\n frame\n", "", 26, 320, 200},
      {"no process left", "process main\n frame\n end\n", "", 26, 320, 200},
      {"after set_mode", "process main\n push 640480\n builtin_drop set_mode\n frame\n end\n", "", 26, 640, 480},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = temp_dir();
    std::string prog = assemble(dir, "prog", c.source);
    ASSERT_FALSE(prog.empty());
    RunResult r = run_engine(dir, prog, {}, std::string("ZOXPLAY_SNAPSHOT=shot.pcx ") + c.env);
    EXPECT_EQ(r.status, c.status) << r.out;
    std::string file = read_file(dir + "/shot.pcx");
    PcxInfo info;
    ASSERT_TRUE(parse_pcx((const uint8_t *)file.data(), file.size(), &info, nullptr)) << r.out;
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
  }
}

// The snapshot is the frame shown: a 320 x 200 picture put on the
// background comes back pixel for pixel, with the picture's palette.
TEST(VideoRuns, SnapshotHoldsTheFrameAndItsPalette) {
  const int w = 320, h = 200;
  std::vector<uint8_t> map(MAP_HEADER_BYTES, 0), palette(768);
  // Header layout: magic bytes at the start, width and height as 16-bit values at bytes 8 and 10,
  // and the 768-byte palette from byte 48; the pixels follow the header.
  memcpy(map.data(), MAP_MAGIC, 7);
  put_u16(&map[8], w);
  put_u16(&map[10], h);
  // Every value is below 64, as six-bit palette values are.
  for (int i = 0; i < 768; i++) palette[i] = (uint8_t)((i * 37 + i / 3) % 64);
  memcpy(&map[48], palette.data(), 768);
  std::vector<uint8_t> pixels(w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) pixels[y * w + x] = (uint8_t)((x * 7 + y * 13) % 256);
  map.insert(map.end(), pixels.begin(), pixels.end());
  std::string dir = temp_dir();
  ASSERT_TRUE(write_whole_file(dir + "/back.map", map));
  // restore_type (word 1546) 1: the whole background is copied every frame,
  // from the frame after the one where it is set.
  std::string prog = assemble(dir, "prog",
                              "process main\n push 1546\n push 1\n store_drop\n push \"back.map\"\n"
                              " builtin_drop load_screen\n frame\n frame\n push \"bye\"\n push 7\n builtin exit\n");
  ASSERT_FALSE(prog.empty());
  RunResult r = run_engine(dir, prog, {}, "ZOXPLAY_SNAPSHOT=shot.pcx");
  EXPECT_EQ(r.status, 7) << r.out;
  std::string file = read_file(dir + "/shot.pcx");
  PcxInfo info;
  ASSERT_TRUE(parse_pcx((const uint8_t *)file.data(), file.size(), &info, nullptr)) << r.out;
  ASSERT_EQ(info.width, w);
  ASSERT_EQ(info.height, h);
  std::vector<uint8_t> shot(w * h), shot_palette(768);
  ASSERT_TRUE(descomprime_PCX((const uint8_t *)file.data(), file.size(), info, shot.data(), shot_palette.data()));
  // The snapshot must give back both the pixels and the palette as they were stored.
  EXPECT_EQ(shot, pixels);
  EXPECT_EQ(shot_palette, palette);
}

TEST(VideoRuns, NoSnapshotUnlessAsked) {
  std::string dir = temp_dir();
  std::string prog = assemble(dir, "prog", "process main\n frame\n end\n");
  ASSERT_FALSE(prog.empty());
  RunResult r = run_engine(dir, prog);
  EXPECT_EQ(r.status, 26) << r.out;
  // The listing, less any name starting with "prog" in any case, must be empty.
  EXPECT_EQ(system(("test -z \"$(ls -A " + shell_quote(dir) + " | grep -iv '^prog')\"").c_str()), 0)
      << "the run wrote files of its own";
}

TEST(VideoRuns, NoWindowAtAllIsAClearError) {
  std::string dir = temp_dir();
  std::string prog = assemble(dir, "prog", "process main\nloop:\n frame\n jump loop\n");
  ASSERT_FALSE(prog.empty());
  // A display number where no X server runs, so SDL cannot open a window.
  RunResult r = run_engine(dir, prog, {}, "SDL_VIDEODRIVER=x11 DISPLAY=:4999");
  EXPECT_EQ(r.status, 26) << r.out;
  // The run ends with status 26 and a line naming the 320 x 200 screen it could not open.
  EXPECT_NE(r.out.find("Error: cannot open a 320 x 200 screen"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// Without a display and without a driver asked for by name, SDL would draw
// the game as text art in the terminal: the engine refuses that and ends
// with the no-screen line instead.
TEST(VideoRuns, NoDisplayIsRefusedRatherThanDrawnAsTextArt) {
  std::string dir = temp_dir();
  std::string prog = assemble(dir, "prog", "process main\nloop:\n frame\n jump loop\n");
  ASSERT_FALSE(prog.empty());
  // env -u removes the driver and display variables, so no driver is named and no display is
  // found.
  RunResult r = run_engine(dir, prog, {}, "env -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm");
  EXPECT_EQ(r.status, 26) << r.out;
  EXPECT_NE(r.out.find("Error: cannot open a 320 x 200 screen: no display"), std::string::npos) << r.out;
  // An escape sequence in the output would mean the game was drawn in the terminal.
  EXPECT_EQ(r.out.find("\x1b["), std::string::npos) << "nothing drawn in the terminal";
}

}  // namespace
