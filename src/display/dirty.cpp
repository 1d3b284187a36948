// The dirty-span list.
#include "display/dirty.h"

#include <algorithm>
#include <cstring>

#include "display/video.h"

int16_t scan[SCAN_ROWS * 4];

void init_volcado() { memset(scan, 0, sizeof scan); }

// Merges [x, x + w) into one row's two spans.
static void merge_span(int16_t *s, int32_t x, int32_t w) {
  int32_t end = x + w;
  int32_t ax = s[0], aw = s[1], bx = s[2], bw = s[3];
  auto set = [](int16_t *span, int32_t from, int32_t to) {
    span[0] = (int16_t)from;
    span[1] = (int16_t)(to - from);
  };
  if (aw == 0) {
    set(s, x, end);
    return;
  }
  int32_t a_end = ax + aw;
  // Two intervals touch when they overlap or meet.
  bool touch_a = x <= a_end && ax <= end;
  if (bw == 0) {
    if (touch_a) {
      set(s, std::min(ax, x), std::max(a_end, end));
    } else if (x > a_end) {
      set(s + 2, x, end);
    } else {
      s[2] = s[0];
      s[3] = s[1];
      set(s, x, end);
    }
    return;
  }
  int32_t b_end = bx + bw;
  bool touch_b = x <= b_end && bx <= end;
  if (touch_a && touch_b) {
    set(s, std::min(ax, x), std::max(b_end, end));
    s[2] = s[3] = 0;
  } else if (touch_a) {
    set(s, std::min(ax, x), std::max(a_end, end));
  } else if (touch_b) {
    set(s + 2, std::min(bx, x), std::max(b_end, end));
  } else {
    // Neither: widen the nearer span over the gap; A wins ties.
    int32_t gap_a = x >= a_end ? x - a_end : ax - end;
    int32_t gap_b = end <= bx ? bx - end : x - b_end;
    if (gap_a <= gap_b)
      set(s, std::min(ax, x), std::max(a_end, end));
    else
      set(s + 2, std::min(bx, x), std::max(b_end, end));
  }
}

void volcado_parcial(int32_t x, int32_t y, int32_t an, int32_t al) {
  if (x == 0 && y == 0 && an == vga_an && al == vga_al) return;
  if (al <= 0 || x >= vga_an || an <= 0 || y >= vga_al) return;
  // 64-bit while clipping: the program's coordinates may be anything.
  int64_t x0 = x, y0 = y, w = an, h = al;
  if (x0 < 0) {
    w += x0;
    x0 = 0;
  }
  if (y0 < 0) {
    h += y0;
    y0 = 0;
  }
  w = std::min<int64_t>(w, vga_an - x0);
  h = std::min<int64_t>(h, vga_al - y0);
  if (w <= 0 || h <= 0) return;
  int64_t last = std::min<int64_t>(y0 + h, SCAN_ROWS);
  // The merge depends only on the row's spans and the new span, and the
  // rows of a box usually hold the same spans: a row equal to the one
  // before it gets that row's result without merging again.
  uint64_t before = 0, after = 0;
  bool known = false;
  for (int64_t row = y0; row < last; row++) {
    int16_t *spans = scan + 4 * row;
    uint64_t now;
    memcpy(&now, spans, sizeof now);
    if (known && now == before) {
      memcpy(spans, &after, sizeof after);
      continue;
    }
    merge_span(spans, (int32_t)x0, (int32_t)w);
    before = now;
    memcpy(&after, spans, sizeof after);
    known = true;
  }
}

// Copies one span of a row, cut to the row so that a stale span can never
// reach outside the buffers.
static void copy_span(uint8_t *frame, const uint8_t *background, int32_t x, int32_t w) {
  if (w <= 0 || x < 0 || x >= vga_an) return;
  memcpy(frame + x, background + x, (size_t)std::min(w, vga_an - x));
}

void restore(uint8_t *frame, const uint8_t *background) {
  int32_t rows = std::min(vga_al, SCAN_ROWS);
  for (int32_t r = 0; r < rows; r++) {
    const int16_t *s = scan + 4 * r;
    size_t at = (size_t)r * (size_t)vga_an;
    copy_span(frame + at, background + at, s[0], s[1]);
    copy_span(frame + at, background + at, s[2], s[3]);
  }
}
