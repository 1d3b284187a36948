// Text entries and glyph drawing: write, write_int, move_text, delete_text,
// the text layer of frame composition (pinta_textos and the boxes it
// leaves for the next restore), write_in_map and text_out.
//
// Choices:
// - A string text whose value is below 256 shows that single character,
//   as a string argument does everywhere else; a string or variable outside
//   the program's memory shows nothing (the entry stays in use), and a
//   string without a NUL ends at the end of memory.
// - Alignment codes outside 0..8, negative ones included, are error 117.
// - Box coordinates are computed in 64 bits; the box kept in the entry
//   saturates to the int32 range (the dirty-span list clips it anyway).
// - write_in_map with a bad font number or alignment goes on with font 0
//   and alignment 0 once the error is ignored, as write does; a glyph that
//   would reach outside the new graphic (a negative y_offset) is cut.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "display/dirty.h"
#include "display/text.h"
#include "display/video.h"
#include "files/fnt.h"
#include "files/graphics.h"
#include "vm/builtins.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/mem.h"
#include "vm/strvalue.h"

Text texto[MAX_TEXTS];

static int32_t saturate32(int64_t v) { return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

// ---------------------------------------------------------------------------
// Glyphs

void align_box(int64_t x, int64_t y, int32_t align, int64_t w, int64_t h, int64_t *left, int64_t *top) {
  int col = align % 3, row = align / 3;
  *left = col == 0 ? x : col == 1 ? x - (w >> 1) : x - w;
  *top = row == 0 ? y : row == 1 ? y - (h >> 1) : y - h;
}

Target screen_target() { return copia ? buffer_target(copia, vga_an, vga_al) : buffer_target(nullptr, 0, 0); }

// Bytes of n-byte vectors: a select of source over target where the source
// is not colour 0, a few vector instructions per row of a glyph.
template <int N>
struct Lanes {
  typedef uint8_t v __attribute__((vector_size(N)));
  static void over(uint8_t *dst, const uint8_t *src) {
    v s, d;
    __builtin_memcpy(&s, src, N);
    __builtin_memcpy(&d, dst, N);
    v keep = (v)(s == 0);
    d = (d & keep) | (s & ~keep);
    __builtin_memcpy(dst, &d, N);
  }
};

// One row of n glyph pixels over the target, colour 0 keeping the target.
static inline void glyph_row(uint8_t *dst, const uint8_t *src, int32_t n) {
  int32_t i = 0;
  for (; i + 16 <= n; i += 16) Lanes<16>::over(dst + i, src + i);
  if (i + 8 <= n) Lanes<8>::over(dst + i, src + i), i += 8;
  if (i + 4 <= n) Lanes<4>::over(dst + i, src + i), i += 4;
  for (; i < n; i++)
    if (src[i]) dst[i] = src[i];
}

// Whole glyph rows of a width known when compiling (1..16, the common
// sizes of bitmap fonts): the chunks of glyph_row are chosen once, and
// widths that divide 16 take 16 / N rows at a time in one vector (the
// glyph's rows are contiguous; the target's are gathered and scattered).
template <int N>
static void glyph_rows(uint8_t *dst, int32_t pitch, const uint8_t *src, int64_t rows) {
  int64_t r = 0;
  if constexpr (N >= 2 && N <= 8 && 16 % N == 0) {
    constexpr int K = 16 / N;
    for (; r + K <= rows; r += K, src += 16, dst += K * (int64_t)pitch) {
      uint8_t d[16];
      for (int k = 0; k < K; k++) __builtin_memcpy(d + k * N, dst + k * (int64_t)pitch, N);
      Lanes<16>::over(d, src);
      for (int k = 0; k < K; k++) __builtin_memcpy(dst + k * (int64_t)pitch, d + k * N, N);
    }
  }
  for (; r < rows; r++, src += N, dst += pitch) glyph_row(dst, src, N);
}
using RowsFn = void (*)(uint8_t *, int32_t, const uint8_t *, int64_t);
template <int... N>
static constexpr std::array<RowsFn, sizeof...(N) + 1> rows_table(std::integer_sequence<int, N...>) {
  return {nullptr, glyph_rows<N + 1>...};
}
static constexpr auto kRowsByWidth = rows_table(std::make_integer_sequence<int, 16>());

// The target with its clip cut to it (empty without pixels): what texc and
// draw_text may write, worked out once per call.
static Target writable(const Target &t) {
  Target w = t;
  w.clip = t.pixels ? ClipRect{std::max(t.clip.x0, 0), std::max(t.clip.y0, 0), std::min(t.clip.x1, t.width),
                               std::min(t.clip.y1, t.height)}
                    : ClipRect{0, 0, 0, 0};
  return w;
}

// One glyph into a target whose clip lies inside it.
static void paint_glyph(const Target &t, const uint8_t *glyph, int64_t x, int64_t y, int32_t w, int32_t h) {
  int64_t x0 = std::max<int64_t>(x, t.clip.x0), x1 = std::min<int64_t>(x + w, t.clip.x1);
  int64_t y0 = std::max<int64_t>(y, t.clip.y0), y1 = std::min<int64_t>(y + h, t.clip.y1);
  if (x0 >= x1 || y0 >= y1) return;
  int32_t n = (int32_t)(x1 - x0);
  const uint8_t *src = glyph + (y0 - y) * w + (x0 - x);
  uint8_t *dst = t.pixels + y0 * t.pitch + x0;
  if (n == w && w < (int32_t)kRowsByWidth.size()) return kRowsByWidth[w](dst, t.pitch, src, y1 - y0);
  for (int64_t r = y0; r < y1; r++, src += w, dst += t.pitch) glyph_row(dst, src, n);
}

void texc(const Target &t, const uint8_t *g, int64_t x, int64_t y, int32_t w, int32_t h) {
  paint_glyph(writable(t), g, x, y, w, h);
}

int64_t text_width(int n, const uint8_t *s, size_t len) {
  const uint8_t *font = fonts[n];
  int64_t w = 0;
  for (size_t i = 0; i < len; i++) {
    int32_t cw = fnt_char(font, s[i]).width;
    w += cw ? cw : f_i[n].space_width;
  }
  return w;
}

size_t draw_text(const Target &target, int n, const uint8_t *s, size_t len, int64_t x, int64_t top) {
  const Target t = writable(target);
  const uint8_t *font = fonts[n];
  int64_t pen = x;
  for (size_t i = 0; i < len; i++) {
    if (pen >= t.width) return i;
    FntChar ch = fnt_char(font, s[i]);
    if (ch.width == 0) {
      pen += f_i[n].space_width;
      continue;
    }
    paint_glyph(t, font + ch.offset, pen, top + ch.y_offset, ch.width, ch.height);
    pen += ch.width;
  }
  return len;
}

// ---------------------------------------------------------------------------
// The text of an entry

// The bytes of a string value: a character below 256 lives in buf; null
// when the address lies outside memory.
static const uint8_t *string_chars(int32_t v, uint8_t buf[2], size_t *len) {
  if (is_char_value(v)) {
    buf[0] = (uint8_t)v;
    *len = 1;
    return buf;
  }
  if (!mem_word_ok(v)) return nullptr;
  const uint8_t *start = memb + 4 * (int64_t)v;
  size_t room = 4 * ((size_t)mem_words - (size_t)v);
  const void *nul = memchr(start, 0, room);
  *len = nul ? (size_t)(static_cast<const uint8_t *>(nul) - start) : room;
  return start;
}

// What an entry shows: its string, or its variable in decimal ("-" first
// when negative). Null when that lies outside memory.
static const uint8_t *entry_chars(const Text &t, char num[16], size_t *len) {
  if (t.kind == 0) return string_chars(t.content, reinterpret_cast<uint8_t *>(num), len);
  if (!mem_word_ok(t.content)) return nullptr;
  *len = (size_t)snprintf(num, 16, "%d", mem[t.content]);
  return reinterpret_cast<const uint8_t *>(num);
}

// The font number of an entry: the loaded font with its address and serial; -1 when it was unloaded.
static int entry_font(const Text &t) {
  for (int n = 0; n < MAX_FONTS; n++)
    if (fonts[n] == t.font && font_serial[n] == t.font_serial) return n;
  return -1;
}

static void paint_entry(Text &t) {
  char num[16];
  size_t len = 0;
  const uint8_t *s = entry_chars(t, num, &len);
  t.drawn_width = 0;
  int n = entry_font(t);
  if (!s || n < 0) return;
  checkpal_font(n);
  int64_t w = text_width(n, s, len), h = f_i[n].char_height, left, top;
  align_box(t.x, t.y, t.align, w, h, &left, &top);
  if (top >= vga_al || top + h <= 0) return;
  t.drawn_x = saturate32(left);
  t.drawn_y = saturate32(top);
  t.drawn_width = saturate32(w);
  t.drawn_height = saturate32(h);
  draw_text(screen_target(), n, s, len, left, top);
}

void pinta_textos(int first) {
  for (int i = std::max(first, 0); i < MAX_TEXTS; i++)
    if (texto[i].font) paint_entry(texto[i]);
}

int text_out(const char *text, int x, int y) {
  const uint8_t *s = reinterpret_cast<const uint8_t *>(text);
  size_t len = strlen(text);
  return s[draw_text(screen_target(), 0, s, len, x, y)];
}

// ---------------------------------------------------------------------------
// The text layer

bool texts_in_use() {
  for (const Text &t : texto)
    if (t.font) return true;
  return false;
}

void record_text_boxes() {
  for (const Text &t : texto)
    if (t.font && t.drawn_width != 0) volcado_parcial(t.drawn_x, t.drawn_y, t.drawn_width, t.drawn_height);
}

void text_init() {
  fonts_init();
  memset(texto, 0, sizeof texto);
}

// ---------------------------------------------------------------------------
// Built-ins

static bool font_ok(int32_t n) { return n >= 0 && n < MAX_FONTS && fonts[n]; }
static bool align_ok(int32_t a) { return a >= 0 && a <= 8; }

// The entry a new text takes: the first free one, or the entry after an
// occupied one when it has the same position and alignment (free or not);
// 0 when none (the scan reached 255).
static int choose_entry(int32_t x, int32_t y, int32_t align) {
  for (int i = 1;; i++) {
    if (!texto[i].font) return i;
    if (i == MAX_TEXTS - 1) return 0;
    const Text &next = texto[i + 1];
    if (next.x == x && next.y == y && next.align == align) return i + 1;
  }
}

// write (kind 0) and write_int (kind 1): font, x, y, alignment, content.
static void new_text(int32_t kind) {
  int32_t n = arg(5, 0), x = arg(5, 1), y = arg(5, 2), align = arg(5, 3), content = arg(5, 4);
  ret(5, 0);
  if (!font_ok(n)) {
    e(116);
    n = 0;
  }
  int i = choose_entry(x, y, align);
  if (!i) {
    e(118);
    return;
  }
  Text &t = texto[i];
  t.kind = kind;
  t.content = content;
  if (!align_ok(align)) {
    e(117);
    align = 0;
  }
  t.align = align;
  t.x = x;
  t.y = y;
  t.font = fonts[n];
  t.font_serial = font_serial[n];
  pila[sp] = i;
}

static void _write() { new_text(0); }
static void _write_int() { new_text(1); }

static void _delete_text() {
  int32_t n = arg(1, 0);
  ret(1, n);
  if (n == 0) {
    for (int i = 1; i < MAX_TEXTS; i++) texto[i].font = nullptr;
  } else if (n >= 1 && n < MAX_TEXTS) {
    texto[n].font = nullptr;
  } else {
    e(119);
  }
}

static void _move_text() {
  int32_t n = arg(3, 0), x = arg(3, 1), y = arg(3, 2);
  ret(3, n);
  if (n < 1 || n >= MAX_TEXTS) {
    e(119);
    return;
  }
  texto[n].x = x;
  texto[n].y = y;
}

// The control point of a w x h text graphic for an alignment.
static void align_point(int32_t align, int32_t w, int32_t h, int32_t *px, int32_t *py) {
  int col = align % 3, row = align / 3;
  *px = col == 0 ? 0 : col == 1 ? w / 2 : w - 1;
  *py = row == 0 ? 0 : row == 1 ? h / 2 : h - 1;
}

// write_in_map(font, string, alignment): a new loose graphic holding the
// text; its code, or 0 when it could not be made.
static void _write_in_map() {
  int32_t n = arg(3, 0), value = arg(3, 1), align = arg(3, 2);
  ret(3, 0);
  if (!font_ok(n)) {
    e(116);
    n = 0;
  }
  if (!align_ok(align)) {
    e(117);
    align = 0;
  }
  checkpal_font(n);
  uint8_t buf[2];
  size_t len = 0;
  const uint8_t *s = string_chars(value, buf, &len);
  if (!s) len = 0;
  int64_t w = text_width(n, s, len), h = f_i[n].char_height;
  uint8_t *gr = w <= INT32_MAX ? alloc_loose_graphic((int32_t)w, h, 1) : nullptr;
  if (!gr) {
    e(100);
    return;
  }
  int32_t px, py;
  align_point(align, (int32_t)w, h, &px, &py);
  const uint16_t point[2] = {(uint16_t)px, (uint16_t)py};
  memcpy(gr + GR_POINTS, point, sizeof point);
  int32_t code = store_loose(gr);
  if (!code) return;
  int32_t gw = (int32_t)w, gh = (int32_t)h;
  draw_text(buffer_target(graphic_pixels(gr), gw, gh), n, s, len, 0, 0);
  pila[sp] = code;
}

void register_text_builtins() {
  static const BuiltinRow rows[] = {
      {bi_write, _write},
      {bi_write_int, _write_int},
      {bi_delete_text, _delete_text},
      {bi_move_text, _move_text},
      {bi_write_in_map, _write_in_map},
  };
  register_builtins(own_display, rows);
}
