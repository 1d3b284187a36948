// The start-up picture, drawn by code into a BMP file image so that the
// engine carries no binary asset. Every colour is one that an 8-bit screen
// with SDL's default palette (3 bits red, 3 green, 2 blue) shows exactly,
// because the picture is up before the program's palette is uploaded.
#include "display/splash.h"

#include <cstring>

namespace {

constexpr uint32_t BACKGROUND = 0x000055;  // navy
constexpr uint32_t STRIPE = 0xffb600;      // orange
constexpr uint32_t SMALL_TEXT = 0xffffff;  // white
constexpr uint32_t TITLE = 0xffdb00;       // gold
constexpr uint32_t SHADOW = 0x000000;

// 5 x 7 capitals, one string per row, '#' = ink.
struct Glyph {
  char c;
  const char *rows[7];
};
const Glyph FONT[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
};

const Glyph *glyph(char c) {
  for (const Glyph &g : FONT)
    if (g.c == c) return &g;
  return nullptr;  // a space
}

struct Canvas {
  uint32_t px[SPLASH_HEIGHT][SPLASH_WIDTH];

  void fill(int x0, int y0, int w, int h, uint32_t colour) {
    for (int y = y0; y < y0 + h; y++)
      for (int x = x0; x < x0 + w; x++)
        if (x >= 0 && x < SPLASH_WIDTH && y >= 0 && y < SPLASH_HEIGHT) px[y][x] = colour;
  }
  // Text centred horizontally (then moved by dx), each font pixel drawn
  // as a scale x scale block.
  void text(const char *s, int y, int scale, uint32_t colour, int dx = 0) {
    int advance = 6 * scale;
    int width = (int)strlen(s) * advance - scale;
    int x = (SPLASH_WIDTH - width) / 2 + dx;
    for (; *s; s++, x += advance) {
      const Glyph *g = glyph(*s);
      if (!g) continue;
      for (int r = 0; r < 7; r++)
        for (int c = 0; c < 5; c++)
          if (g->rows[r][c] == '#') fill(x + c * scale, y + r * scale, scale, scale, colour);
    }
  }
};

const Canvas &picture() {
  static const Canvas *canvas = [] {
    Canvas *k = new Canvas;
    k->fill(0, 0, SPLASH_WIDTH, SPLASH_HEIGHT, BACKGROUND);
    k->fill(0, 40, SPLASH_WIDTH, 4, STRIPE);
    k->fill(0, 156, SPLASH_WIDTH, 4, STRIPE);
    k->text("MADE WITH", 58, 3, SMALL_TEXT);
    k->text("ZOXPLAY", 95, 6, SHADOW, 3);
    k->text("ZOXPLAY", 92, 6, TITLE);
    return k;
  }();
  return *canvas;
}

void put16(std::vector<uint8_t> &b, uint32_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
void put32(std::vector<uint8_t> &b, uint32_t v) {
  put16(b, v & 0xffff);
  put16(b, v >> 16);
}

// File header (14 bytes) and a version-5 information header (124 bytes):
// 32 bits per pixel with bit fields red 0x00ff0000, green 0x0000ff00, blue
// 0x000000ff, rows stored bottom-up.
std::vector<uint8_t> build_file() {
  std::vector<uint8_t> b;
  b.reserve(SPLASH_FILE_BYTES);
  b.push_back('B');
  b.push_back('M');
  put32(b, SPLASH_FILE_BYTES);
  put32(b, 0);                    // reserved
  put32(b, SPLASH_HEADER_BYTES);  // offset of the pixels
  put32(b, 124);                  // information header size
  put32(b, SPLASH_WIDTH);
  put32(b, SPLASH_HEIGHT);
  put16(b, 1);   // planes
  put16(b, 32);  // bits per pixel
  put32(b, 3);   // bit fields
  put32(b, SPLASH_WIDTH * SPLASH_HEIGHT * 4);
  put32(b, 2835);  // 72 dots per inch, both ways
  put32(b, 2835);
  put32(b, 0);  // colours used
  put32(b, 0);  // important colours
  put32(b, 0x00ff0000);
  put32(b, 0x0000ff00);
  put32(b, 0x000000ff);
  put32(b, 0xff000000);  // alpha
  put32(b, 0x73524742);  // colour space "sRGB"
  b.resize(b.size() + 36 + 12, 0);  // end points and gamma, unused for sRGB
  put32(b, 4);                      // rendering intent: pictures
  put32(b, 0);                      // no profile
  put32(b, 0);
  put32(b, 0);  // reserved
  for (int y = SPLASH_HEIGHT - 1; y >= 0; y--)
    for (int x = 0; x < SPLASH_WIDTH; x++) put32(b, 0xff000000u | picture().px[y][x]);
  return b;
}

}  // namespace

const std::vector<uint8_t> &madewithsplash() {
  static const std::vector<uint8_t> file = build_file();
  return file;
}

uint32_t splash_pixel(int x, int y) { return picture().px[y][x]; }
