// Where every painter writes (sprites, glyphs, drawings, scroll planes,
// mode-7 spans): a plain 8-bit buffer with its row pitch and the rectangle
// that may be written. Here, below render/, so that the glyphs of display/
// paint through the same type.
#pragma once
#include <cstdint>

// A rectangle of target pixels, x1 and y1 exclusive.
struct ClipRect {
  int32_t x0, y0, x1, y1;
};
// A box of target pixels, x1 and y1 inclusive; x1 < x0 or y1 < y0: empty.
struct PaintBox {
  int32_t x0, y0, x1, y1;
  bool operator==(const PaintBox &) const = default;
};

// Where a painter writes: pixel (x, y) is pixels[y * pitch + x] for
// 0 <= x < width, 0 <= y < height. Painters write only inside clip cut to
// the target (clip may reach beyond it); a null pixels paints nothing.
struct Target {
  uint8_t *pixels;
  int32_t width, height;
  int32_t pitch;  // bytes from one row to the next, >= width
  ClipRect clip;
};

// A whole buffer of rows back to back, all of it writable.
inline Target buffer_target(uint8_t *pixels, int32_t width, int32_t height) {
  return {pixels, width, height, width, {0, 0, width, height}};
}
