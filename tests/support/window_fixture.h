// In-process fixture for scroll and mode-7 windows: a 96 x 72 frame, a
// small process area, the window and resource built-ins, every window
// inactive with the system block's defaults, and helpers to make graphics
// (the test keeps its own copy of the pixels) and processes.
#pragma once
#include <cstdint>
#include <vector>

#include "display/video.h"
#include "support/process_area.h"
#include "support/resource_fixture.h"

// A graphic of file 0 with the test's copy of its pixels.
struct Pic {
  int32_t code, w, h;
  std::vector<uint8_t> px;
  // The pixel at (col, row), both taken modulo the size (never negative).
  uint8_t at(int64_t col, int64_t row) const;
};

class WindowFixture : public ResourceFixture {
 protected:
  static constexpr int32_t kScreenW = 96, kScreenH = 72;

  void SetUp() override;
  void TearDown() override;

  void set_region(int r, int32_t x, int32_t y, int32_t w, int32_t h);
  // A graphic from a pixel rule (x, y) -> colour, with point 0 at (px0,
  // py0) when px0 >= 0.
  template <class F>
  Pic make_pic(int32_t w, int32_t h, F rule, int32_t px0 = -1, int32_t py0 = 0) {
    std::vector<uint8_t> px((size_t)w * h);
    for (int32_t y = 0; y < h; y++)
      for (int32_t x = 0; x < w; x++) px[(size_t)(y * w + x)] = rule(x, y);
    return register_pic(w, h, std::move(px), px0, py0);
  }
  Pic plain(int32_t w, int32_t h, uint8_t colour) {
    return make_pic(w, h, [colour](int32_t, int32_t) { return colour; });
  }
  Pic register_pic(int32_t w, int32_t h, std::vector<uint8_t> px, int32_t px0, int32_t py0);
  uint8_t pixel(int32_t x, int32_t y) { return copia[y * vga_an + x]; }
};
