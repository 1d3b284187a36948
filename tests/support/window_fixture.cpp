/*
 * Extends ResourceFixture with a 96 x 72 frame, a hand-made process area, and all ten scroll and
 * mode-7 window records reset to fixed values. TearDown resets scroll and mode7, clears the window
 * layers and post-process hooks, restores the 320 x 200 frame and resets regions before the base
 * teardown. Pic keeps the test's own copy of a registered graphic's pixels, so drawn results can
 * be checked against it with wrapped coordinates.
 */
#include "support/window_fixture.h"

#include <cstring>

#include "display/video.h"
#include "engine/subsystems.h"
#include "files/graphics.h"
#include "render/frame.h"
#include "render/mode7.h"
#include "render/scroll.h"
#include "render/sprite.h"
#include "vm/mem.h"
#include "vm/process.h"

uint8_t Pic::at(int64_t col, int64_t row) const {
  // Adding the size after % keeps negative coordinates in range. With w = 4, col -1 gives ((-1 %
  // 4) + 4) % 4 = 3.
  int64_t c = ((col % w) + w) % w, r = ((row % h) + h) % h;
  return px[(size_t)(r * w + c)];
}

void WindowFixture::SetUp() {
  ResourceFixture::SetUp();
  make_process_area();
  // The sizes are set before alloc_frame_buffers, so the buffers match the test frame.
  vga_an = kScreenW;
  vga_al = kScreenH;
  alloc_frame_buffers();
  for (const char *name : {"render", "scroll", "mode7"}) ASSERT_TRUE(reset_subsystem(name));
  // Each of the 10 windows is zeroed and then given the values below. Both region fields of a
  // scroll window are set to -1.
  for (int n = 0; n < 10; n++) {
    int32_t *s = scroll + SCROLL_WORDS * n;
    memset(s, 0, SCROLL_WORDS * 4);
    s[SW_Z] = 512;
    s[SW_RATIO] = 200;
    s[SW_REGION1] = s[SW_REGION2] = -1;
    int32_t *m = m7 + M7_WORDS * n;
    memset(m, 0, M7_WORDS * 4);
    m[MW_Z] = 256;
    m[MW_HEIGHT] = 32;
    m[MW_DISTANCE] = 64;
    m[MW_FOCUS] = 256;
  }
}

void WindowFixture::TearDown() {
  reset_subsystem("scroll");
  reset_subsystem("mode7");
  scroll_layer = m7_layer = WindowLayer{};
  post_process_scroll = post_process_m7 = nullptr;
  // Puts back the 320 x 200 frame and reallocates the buffers to match, for the tests that follow.
  vga_an = 320;
  vga_al = 200;
  alloc_frame_buffers();
  reset_regions();
  ResourceFixture::TearDown();
}

void WindowFixture::set_region(int r, int32_t x, int32_t y, int32_t w, int32_t h) {
  region[r][0] = x;
  // Regions hold edges, not sizes: set_region(1, 4, 6, 10, 8) stores 4, 14, 6, 14.
  region[r][1] = x + w;
  region[r][2] = y;
  region[r][3] = y + h;
}

Pic WindowFixture::register_pic(int32_t w, int32_t h, std::vector<uint8_t> px, int32_t px0, int32_t py0) {
  // Asks for one control point only when px0 is non-negative.
  uint8_t *gr = alloc_loose_graphic(w, h, px0 >= 0 ? 1 : 0);
  if (px0 >= 0) {
    // Point 0 is stored as two 16-bit little-endian values at GR_POINTS; for example, px0 = 300
    // gives the bytes 44 and 1.
    uint8_t pt[4] = {(uint8_t)px0, (uint8_t)(px0 >> 8), (uint8_t)py0, (uint8_t)(py0 >> 8)};
    memcpy(gr + GR_POINTS, pt, 4);
  }
  // Copies px.size() bytes, which make_pic sizes to w * h.
  memcpy(graphic_pixels(gr), px.data(), px.size());
  // px is moved into Pic only after the copy, so the test's pixels are separate from the
  // graphic's.
  return Pic{register_loose_graphic(gr), w, h, std::move(px)};
}
