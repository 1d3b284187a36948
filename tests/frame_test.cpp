// Frame composition: depth order and its ties, pinta_sprite's direction
// tables and refusals, the boxes kept for the next restore, the restore
// types, kill_invisible, the sorted order against a literal rescanning
// choice, and whole frames of the demo against stored checksums.
#include "render/frame.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/dirty.h"
#include "display/video.h"
#include "files/graphics.h"
#include "input/input.h"
#include "render/sprite.h"
#include "support/process_area.h"
#include "support/run.h"
#include "support/vm_fixture.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/process.h"
#include "vm/scheduler.h"

namespace {

constexpr int32_t kTableAddr = 2500;

// Test doubles for the window, text and drawing layers: per-window state,
// and a log of what was painted.
WindowView scroll_state[10], m7_state[10];
std::vector<std::string> paint_log;
bool texts_used, drawings_used;
uint8_t scroll_colour = 7, text_colour = 6;
int32_t text_box[4];  // what the text stub paints: x, y, width, height

void scroll_view_stub(int n, WindowView *v) { *v = scroll_state[n]; }
void m7_view_stub(int n, WindowView *v) { *v = m7_state[n]; }
void fill(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour) {
  for (int32_t r = y; r < y + h; r++) memset(copia + r * vga_an + x, colour, (size_t)w);
}
void scroll_paint_stub(int n) {
  paint_log.push_back("scroll" + std::to_string(n));
  const WindowView &v = scroll_state[n];
  fill(v.x, v.y, v.an, v.al, scroll_colour);
}
void m7_paint_stub(int n) { paint_log.push_back("m7_" + std::to_string(n)); }
bool texts_in_use() { return texts_used; }
void texts_paint() {
  paint_log.push_back("text");
  fill(text_box[0], text_box[1], text_box[2], text_box[3], text_colour);
}
bool drawings_in_use() { return drawings_used; }
void drawings_paint() { paint_log.push_back("drawing"); }

int put_sprite_calls;
void count_put_sprite(uint8_t *, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                      int32_t) {
  put_sprite_calls++;
}

class FrameTest : public VmFixture {
 protected:
  void SetUp() override {
    VmFixture::SetUp();
    make_process_area();
    vga_an = 64;
    vga_al = 48;
    alloc_frame_buffers();
    graphics_init();
    render_init();
    for (int n = 0; n < 10; n++) {
      scroll_state[n] = m7_state[n] = WindowView{};
      scroll[10 * n] = 512;
      m7[7 * n] = 256;
    }
    scroll_layer = {scroll_view_stub, scroll_paint_stub};
    m7_layer = {m7_view_stub, m7_paint_stub};
    text_layer = {texts_in_use, texts_paint, nullptr};
    drawing_layer = {drawings_in_use, drawings_paint, nullptr};
    texts_used = drawings_used = false;
    paint_log.clear();
    mouse[0] = _mouse_x = 32;
    mouse[1] = _mouse_y = 24;
    mouse[2] = -512;
    mouse[6] = 100;
    mem[W_TEXT_Z] = mem[W_DRAW_Z] = 0;
    mem[W_RESTORE_TYPE] = mem[W_DUMP_TYPE] = 0;
    old_restore_type = 0;
  }
  void TearDown() override {
    scroll_layer = m7_layer = WindowLayer{};
    text_layer = drawing_layer = FlatLayer{};
    putsprite = nullptr;
    graphics_init();
    vga_an = 320;
    vga_al = 200;
    alloc_frame_buffers();
    reset_regions();
    VmFixture::TearDown();
  }

  // A process in screen coordinates at (0, 0).
  int32_t add_process(int32_t z = 0, int32_t graph = 0) { return ::add_process(0, z, graph, 0, 0); }
  // A w x h graphic of one colour in file 0, centred on its middle.
  int32_t make_graphic(int32_t w, int32_t h, uint8_t colour) {
    uint8_t *gr = alloc_loose_graphic(w, h, 0);
    memset(graphic_pixels(gr), colour, (size_t)w * h);
    return register_loose_graphic(gr);
  }
  uint8_t pixel(int32_t x, int32_t y) { return copia[y * vga_an + x]; }
  // The dirty spans of row r: (x, width) of span A and span B.
  std::vector<int> spans(int r) { return {scan[4 * r], scan[4 * r + 1], scan[4 * r + 2], scan[4 * r + 3]}; }
};

TEST_F(FrameTest, ScrollWindowIsPaintedBeforeAProcessOfEqualDepth) {
  scroll_state[3] = {1, 0, 0, 64, 48, 0, 0};
  scroll[30] = 100;
  int32_t b = add_process(100, make_graphic(4, 4, 3));
  mem[b + P_X] = 10;
  mem[b + P_Y] = 10;
  paint_elements();
  EXPECT_EQ(paint_log, std::vector<std::string>{"scroll3"});
  EXPECT_EQ(pixel(10, 10), 3) << "the process lies over the window";
  EXPECT_EQ(pixel(20, 20), 7);
  EXPECT_EQ(mem[b + P_FRAME_DONE], 1);
}

TEST_F(FrameTest, EqualDepthProcessesPaintInBlockOrderAndDeeperFirst) {
  int32_t a = add_process(0, make_graphic(4, 4, 1));
  int32_t b = add_process(0, make_graphic(4, 4, 2));
  int32_t c = add_process(5, make_graphic(4, 4, 9));  // deeper: painted first, so covered
  for (int32_t q : {a, b, c}) mem[q + P_X] = mem[q + P_Y] = 20;
  paint_elements();
  EXPECT_EQ(pixel(20, 20), 2) << "the later block is painted over the earlier one";
  std::vector<Element> order(40);
  int32_t n = paint_order(order.data());
  std::vector<int32_t> procs;
  for (int i = 0; i < n; i++)
    if (order[i].kind == EL_PROCESS) procs.push_back(order[i].n);
  EXPECT_EQ(procs, (std::vector<int32_t>{c, a, b}));
}

TEST_F(FrameTest, PointerIsPaintedBeforeTextsOfEqualDepth) {
  mouse[2] = mem[W_TEXT_Z] = 7;
  mem[W_DRAW_Z] = 7;
  mouse[4] = make_graphic(6, 6, 5);
  texts_used = drawings_used = true;
  text_box[0] = 30, text_box[1] = 22, text_box[2] = 2, text_box[3] = 2;
  paint_elements();
  EXPECT_EQ(paint_log, (std::vector<std::string>{"drawing", "text"}));
  EXPECT_EQ(pixel(31, 23), 6) << "the texts cover the pointer";
  EXPECT_EQ(pixel(33, 25), 5) << "the pointer is shown";
  record_spans();
  EXPECT_EQ(spans(21), (std::vector<int>{29, 6, 0, 0})) << "the pointer's box is kept for the restore";
  EXPECT_EQ(spans(27), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(FrameTest, DirectionTableChoosesTheGraphicByAngle) {
  int32_t b = add_process();
  int32_t table[] = {4, 10, -11, 12, 13};
  memcpy(mem + kTableAddr, table, sizeof table);
  mem[b + P_GRAPH_TABLE] = kTableAddr;
  mem[b + P_ANGLE] = 80000;
  mem[b + P_FLAGS] = 0x104;
  ide = b;
  pinta_sprite();
  EXPECT_EQ(mem[b + P_GRAPH], 11);
  EXPECT_EQ(mem[b + P_FLAGS], 5) << "mirrored; bits above 7 cleared";
  mem[b + P_ANGLE] = -10000;
  pinta_sprite();
  EXPECT_EQ(mem[b + P_ANGLE], 350000);
  EXPECT_EQ(mem[b + P_GRAPH], 10) << "index 4 wraps to 0";
  EXPECT_EQ(mem[b + P_FLAGS], 4);
}

TEST_F(FrameTest, ProcessWithoutGraphicOrTableIsMarkedButNotPainted) {
  int32_t b = add_process(0, 0);
  mem[b + P_BOX_X1] = 7;
  putsprite = count_put_sprite;
  paint_elements();
  EXPECT_EQ(put_sprite_calls, 0);
  EXPECT_EQ(mem[b + P_FRAME_DONE], 1);
  EXPECT_EQ(mem[b + P_BOX_X1], -1);
}

TEST_F(FrameTest, FileOutsideTheTablePaintsNothingWithoutError) {
  int32_t b = add_process(0, make_graphic(4, 4, 3));
  mem[b + P_FILE] = 64;
  mem[b + P_X] = mem[b + P_Y] = 10;
  paint_elements();  // an error would end the run with an exception
  EXPECT_EQ(pixel(10, 10), 0);
  EXPECT_EQ(mem[b + P_BOX_X1], -1);
  EXPECT_EQ(mem[b + P_FRAME_DONE], 1);
}

TEST_F(FrameTest, BoxIsCutToTheRegionAndRestoredNextFrame) {
  region[1][0] = 10, region[1][1] = 30, region[1][2] = 5, region[1][3] = 20;
  int32_t b = add_process(0, make_graphic(8, 8, 4));
  mem[b + P_REGION] = 1;
  mem[b + P_X] = 28;  // covers columns 24..31, rows 6..13
  mem[b + P_Y] = 10;
  paint_elements();
  EXPECT_EQ(pixel(29, 6), 4);
  EXPECT_EQ(pixel(30, 6), 0) << "the region ends before column 30";
  // The exclusive limit is taken as it is: the box reaches column 30.
  EXPECT_EQ(std::vector<int32_t>(mem + b + P_BOX_X0, mem + b + P_BOX_Y1 + 1),
            (std::vector<int32_t>{24, 6, 30, 13}));
  record_spans();
  EXPECT_EQ(spans(6), (std::vector<int>{24, 7, 0, 0}));
  EXPECT_EQ(spans(14), (std::vector<int>{0, 0, 0, 0}));
  memset(copia2, 9, (size_t)vga_an * vga_al);
  restore_background();
  EXPECT_EQ(pixel(24, 6), 9);
  EXPECT_EQ(pixel(30, 13), 9);
  EXPECT_EQ(pixel(23, 6), 0) << "only the recorded spans are restored";
}

TEST_F(FrameTest, RestoreTypes) {
  memset(copia2, 9, (size_t)vga_an * vga_al);
  copia[0] = 1;
  mem[W_RESTORE_TYPE] = 2;
  old_restore_type = 1;
  restore_background();
  EXPECT_EQ(copia[0], 1) << "restore_type 2 leaves the old pixels";
  mem[W_RESTORE_TYPE] = -1;
  restore_background();
  EXPECT_EQ(copia[0], 1);
  mem[W_RESTORE_TYPE] = 1;
  scroll_state[0] = {2, 0, 0, 64, 48, 0, 0};
  restore_background();
  EXPECT_EQ(copia[0], 1) << "a two-plane window 0 over the whole screen needs no restore";
  scroll_state[0].an = 63;
  restore_background();
  EXPECT_EQ(copia[0], 9) << "complete restore when the frame started with a non-zero restore_type";
}

TEST_F(FrameTest, KillInvisibleRemovesProcessesNoWindowShows) {
  scroll_state[0].on = 1;
  int32_t masked = add_process(), any = add_process(), floor = add_process(), screen = add_process();
  mem[masked + P_COORD_TYPE] = 1;
  mem[masked + P_WINDOW_MASK] = 4;
  mem[any + P_COORD_TYPE] = 1;
  mem[floor + P_COORD_TYPE] = 2;
  mem[screen + P_WINDOW_MASK] = 4;
  kill_invisible();
  EXPECT_EQ(mem[masked + P_STATUS], ST_FREE) << "window 2 is not active";
  EXPECT_EQ(mem[any + P_STATUS], ST_ALIVE) << "mask 0: shown in every window";
  EXPECT_EQ(mem[floor + P_STATUS], ST_FREE) << "no mode-7 window";
  EXPECT_EQ(mem[screen + P_STATUS], ST_ALIVE);
  EXPECT_EQ(procesos, 2);
  scroll_state[2].on = 1;
  m7_state[5].on = 1;
  int32_t later = add_process(), ground = add_process();
  mem[later + P_COORD_TYPE] = 1;
  mem[later + P_WINDOW_MASK] = 4;
  mem[ground + P_COORD_TYPE] = 2;
  mem[ground + P_WINDOW_MASK] = 1 << 5;
  kill_invisible();
  EXPECT_EQ(mem[later + P_STATUS], ST_ALIVE);
  EXPECT_EQ(mem[ground + P_STATUS], ST_ALIVE);
}

int dumps;
void count_dump() { dumps++; }

TEST_F(FrameTest, SkippedFrameDrawsNothingAndAHookCanReplaceTheDump) {
  int32_t b = add_process(0, make_graphic(4, 4, 3));
  mem[b + P_X] = mem[b + P_Y] = 10;
  mouse[0] = 5;  // the program moved the pointer
  saltar_volcado = 1;
  buffer_to_video = count_dump;
  dumps = 0;
  compose_frame();
  EXPECT_EQ(dll_loaded, 1) << "hooks are resolved at the first frame, drawn or not";
  EXPECT_EQ(pixel(10, 10), 0);
  EXPECT_EQ(dumps, 0);
  saltar_volcado = 0;
  compose_frame();
  EXPECT_EQ(pixel(10, 10), 3);
  EXPECT_EQ(dumps, 1);
  EXPECT_EQ(spans(8), (std::vector<int>{0, 0, 0, 0})) << "the hook also replaces the recording";
  buffer_to_video = nullptr;
}

// The choice as a literal rescan: each time, the deepest unpainted element,
// looking at processes (strictly deeper wins), mode-7 windows and scroll
// windows 0..9, the text layer, then the pointer and the drawing layer
// (deeper or equal wins), until nothing is left.
std::vector<Element> rescanning_order() {
  std::vector<Element> out;
  std::vector<bool> done((size_t)(id_end - id_start) / kBlockLen + 1);
  bool m7_done[10] = {}, scroll_done[10] = {}, text_done = false, pointer_done = false, drawing_done = false;
  for (;;) {
    int32_t best = INT_MIN;
    Element chosen{EL_PROCESS, 0};
    bool found = false;
    for (int32_t b = id_start; b <= id_end; b += kBlockLen) {
      const int32_t *p = mem + b;
      if ((p[P_STATUS] == 2 || p[P_STATUS] == 4) && p[P_COORD_TYPE] == 0 &&
          !done[(size_t)(b - id_start) / kBlockLen] && p[P_Z] > best) {
        best = p[P_Z], chosen = {EL_PROCESS, b}, found = true;
      }
    }
    for (int n = 0; n < 10; n++)
      if (m7_state[n].on && !m7_done[n] && m7[7 * n] >= best)
        best = m7[7 * n], chosen = {EL_M7, n}, found = true;
    for (int n = 0; n < 10; n++)
      if (scroll_state[n].on && !scroll_done[n] && scroll[10 * n] >= best)
        best = scroll[10 * n], chosen = {EL_SCROLL, n}, found = true;
    if (!text_done && mem[W_TEXT_Z] >= best) best = mem[W_TEXT_Z], chosen = {EL_TEXT, 0}, found = true;
    if (!pointer_done && mouse[2] >= best) {
      chosen = !drawing_done && mem[W_DRAW_Z] >= mouse[2] ? Element{EL_DRAWING, 0} : Element{EL_POINTER, 0};
      found = true;
    } else if (!drawing_done && mem[W_DRAW_Z] >= best) {
      chosen = {EL_DRAWING, 0}, found = true;
    }
    if (!found) return out;
    out.push_back(chosen);
    switch (chosen.kind) {
      case EL_PROCESS:
        done[(size_t)(chosen.n - id_start) / kBlockLen] = true;
        break;
      case EL_M7:
        m7_done[chosen.n] = true;
        break;
      case EL_SCROLL:
        scroll_done[chosen.n] = true;
        break;
      case EL_TEXT:
        text_done = true;
        break;
      case EL_POINTER:
        pointer_done = true;
        break;
      case EL_DRAWING:
        drawing_done = true;
        break;
    }
  }
}

TEST_F(FrameTest, SortedOrderMatchesTheRescanningChoice) {
  std::mt19937 rng(2024);
  // Depths from a small set, so that ties are frequent, plus the extremes.
  auto depth = [&]() -> int32_t {
    switch (rng() % 8) {
      case 0:
        return INT_MIN;
      case 1:
        return INT_MAX;
      case 2:
        return (int32_t)rng();
      default:
        return (int32_t)(rng() % 5) - 2;
    }
  };
  for (int round = 0; round < 3000; round++) {
    procesos = 0;
    int blocks = (int)(rng() % (round % 4 == 1 ? 400 : 60));  // long lists take the radix sort
    for (int i = 0; i < blocks; i++) {
      int32_t b = add_process(depth());
      mem[b + P_STATUS] = (int32_t)(rng() % 6);
      mem[b + P_COORD_TYPE] = rng() % 4 == 0 ? (int32_t)(rng() % 3) : 0;
      // Sorted runs are common in games; make some rounds sorted.
      if (round % 3 == 0) mem[b + P_Z] = -i / 3;
    }
    if (blocks == 0) id_end = id_start, mem[id_start + P_STATUS] = ST_FREE;
    for (int n = 0; n < 10; n++) {
      scroll_state[n].on = rng() % 3 == 0;
      m7_state[n].on = rng() % 3 == 0;
      scroll[10 * n] = depth();
      m7[7 * n] = depth();
    }
    mem[W_TEXT_Z] = depth();
    mem[W_DRAW_Z] = depth();
    mouse[2] = depth();
    std::vector<Element> want = rescanning_order();
    std::vector<Element> got((size_t)blocks + 23 + 1);
    got.resize((size_t)paint_order(got.data()));
    ASSERT_EQ(got.size(), want.size()) << "round " << round;
    for (size_t i = 0; i < want.size(); i++) {
      ASSERT_EQ(got[i].kind, want[i].kind) << "round " << round << " element " << i;
      ASSERT_EQ(got[i].n, want[i].n) << "round " << round << " element " << i;
    }
  }
}

// 64-bit FNV-1a of a file's bytes.
uint64_t fnv1a(const std::string &bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The demo run headless without input is the same every time: a few whole
// frames, saved as the screenshot of the last frame of a run limited to N
// frames (indices and palette), keep their checksums. A mismatch means the
// composed picture changed; after an intended change of the demo, its
// graphics or a painter, the new values printed by the failure go here.
TEST(DemoFrames, MatchStoredChecksums) {
  std::string dir = temp_dir();
  std::string tools = std::string(ZOX_ASM).substr(0, std::string(ZOX_ASM).rfind('/'));
  RunResult art = run_command(dir, std::string(ZOX_SOURCE_DIR) + "/demo/art.sh " + tools + " .");
  ASSERT_EQ(art.status, 0) << art.out;
  ASSERT_FALSE(assemble(dir, "demo.zox", read_file(std::string(ZOX_SOURCE_DIR) + "/demo/demo.zasm")).empty());
  const struct {
    int frames;
    uint64_t checksum;
  } expected[] = {
      {2, 14356107060453681823ull},  // the first frame with the whole background
      {95, 9620827260820445591ull},
      {240, 12244136802399436573ull},
  };
  for (const auto &e : expected) {
    std::string snap = "snap" + std::to_string(e.frames) + ".pcx";
    RunResult r = run_engine(dir, "demo.zox", {},
                             "ZOXPLAY_MAX_FRAMES=" + std::to_string(e.frames) + " ZOXPLAY_SNAPSHOT=" + snap);
    EXPECT_EQ(r.status, 26) << r.out;
    std::string picture = read_file(dir + "/" + snap);
    ASSERT_FALSE(picture.empty()) << "no snapshot after " << e.frames << " frames";
    EXPECT_EQ(fnv1a(picture), e.checksum) << "frame " << e.frames;
  }
}

}  // namespace
