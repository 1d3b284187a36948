// zoxdemoart: draws the demo's graphics procedurally and writes them as
// DIR/demo.fpg (sprites, pointer, title letters, with the demo palette)
// and DIR/back.map (the 640 x 480 background). The output depends on
// nothing but this program, so every build makes the same files.
//
//   zoxdemoart DIR
//
// Palette: 0 black (transparent in sprites), 1..31 a grey ramp, then seven
// hue ramps of 32 shades (32 + 32 * hue + shade), dark to full colour over
// shades 0..23 and on towards white over 24..31.
// Graphics in demo.fpg:
//   1..7    glowing orbs, 32 x 32, one per hue
//   8..10   darts pointing right (angle 0), 32 x 32
//   11      the player's ship, 40 x 40, pointing right
//   15      a ring shaded by angle (its turning shows), 48 x 48
//   16      a four-point sparkle, 24 x 24
//   20      the mouse pointer, a crosshair, 15 x 15
//   30..36  the letters Z O X P L A Y, 35 x 49
//   40      hills with pines over a see-through sky, 1024 x 480, repeating
//           from left to right (the parallax foreground)
//   41      a starry sky, 512 x 480, repeating from left to right
//   42      a tiled floor, 512 x 512
//   43      grass, 64 x 64, repeated around the floor
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/cli.h"
#include "files/wholefile.h"
#include "vm/bytes.h"

namespace {

constexpr int kHues = 7;
const double kHueBase[kHues][3] = {{63, 12, 10}, {63, 38, 6},  {63, 60, 12}, {16, 63, 22},
                                   {10, 56, 63}, {22, 30, 63}, {58, 16, 63}};

enum Hue { RED, ORANGE, YELLOW, GREEN, CYAN, BLUE, MAGENTA };

uint8_t palette[768];

void build_palette() {
  for (int i = 1; i < 32; i++)
    for (int c = 0; c < 3; c++) palette[3 * i + c] = (uint8_t)(i * 63 / 31);
  for (int h = 0; h < kHues; h++)
    for (int k = 0; k < 32; k++) {
      int idx = 32 + 32 * h + k;
      for (int c = 0; c < 3; c++) {
        double v = k < 24 ? kHueBase[h][c] * (k + 1) / 24.0
                          : kHueBase[h][c] + (63 - kHueBase[h][c]) * (k - 23) / 8.0;
        palette[3 * idx + c] = (uint8_t)std::lround(std::min(63.0, v));
      }
    }
}

uint8_t shade(int hue, double t) {  // t in 0..1 -> the hue's ramp
  int k = (int)std::lround(t * 31);
  return (uint8_t)(32 + 32 * hue + std::max(0, std::min(31, k)));
}
uint8_t grey(double t) { return (uint8_t)std::max(1, std::min(31, (int)std::lround(t * 31))); }

struct Graphic {
  int code, w, h;
  int cx = -1, cy = -1;  // control point 0; -1: none (centred)
  std::vector<uint8_t> px;
  Graphic(int code_, int w_, int h_) : code(code_), w(w_), h(h_), px((size_t)w_ * h_, 0) {}
  uint8_t &at(int x, int y) { return px[(size_t)y * w + x]; }
};

Graphic orb(int code, int hue) {
  Graphic g(code, 32, 32);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      double dx = x - 15.5, dy = y - 15.5, d = std::sqrt(dx * dx + dy * dy) / 15.5;
      if (d > 1) continue;
      double hx = x - 11.0, hy = y - 11.0, hl = std::exp(-(hx * hx + hy * hy) / 18.0);
      double t = 0.18 + 0.62 * std::pow(1 - d, 0.7) + 0.4 * hl;
      g.at(x, y) = shade(hue, std::min(1.0, t));
    }
  return g;
}

// Is (x, y) inside the polygon (even-odd rule)?
bool inside(const std::vector<std::pair<double, double>> &poly, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    auto [xi, yi] = poly[i];
    auto [xj, yj] = poly[j];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

// An arrow pointing right, brighter along its spine, with a hot engine glow.
Graphic dart(int code, int size, int hue) {
  Graphic g(code, size, size);
  double s = size / 32.0, mid = size / 2.0 - 0.5;
  std::vector<std::pair<double, double>> poly = {
      {31 * s, mid}, {3 * s, 3 * s}, {10 * s, mid}, {3 * s, size - 3 * s}};
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      if (!inside(poly, x + 0.5, y + 0.5)) continue;
      double spine = 1 - std::min(1.0, std::fabs(y - mid) / (10 * s));
      double along = (double)x / size;
      g.at(x, y) = shade(hue, 0.3 + 0.45 * spine + 0.25 * along);
    }
  for (int y = 0; y < size; y++)  // engine flame behind the notch
    for (int x = 0; x < size; x++) {
      double dx = x - 9 * s, dy = y - mid, d = std::sqrt(dx * dx * 0.5 + dy * dy) / (3.5 * s);
      if (d < 1 && g.at(x, y) == 0) g.at(x, y) = shade(ORANGE, 1 - 0.6 * d);
    }
  return g;
}

Graphic ring(int code) {
  Graphic g(code, 48, 48);
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 48; x++) {
      double dx = x - 23.5, dy = y - 23.5, d = std::sqrt(dx * dx + dy * dy);
      if (d < 16 || d > 23) continue;
      double a = std::atan2(dy, dx), edge = 1 - std::fabs(d - 19.5) / 3.5;
      double t = 0.25 + 0.45 * (0.5 + 0.5 * std::cos(3 * a)) + 0.3 * edge;
      g.at(x, y) = shade(std::cos(a) > 0 ? CYAN : MAGENTA, t);
    }
  return g;
}

Graphic sparkle(int code) {
  Graphic g(code, 24, 24);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 24; x++) {
      double dx = std::fabs(x - 11.5), dy = std::fabs(y - 11.5);
      double t = 1.05 - (std::sqrt(dx * dy) * 0.42 + std::sqrt(dx * dx + dy * dy) * 0.065);
      if (t > 0.15) g.at(x, y) = shade(YELLOW, std::min(1.0, t));
    }
  return g;
}

Graphic crosshair(int code) {
  Graphic g(code, 15, 15);
  for (int i = 0; i < 15; i++) {
    if (i >= 5 && i <= 9) continue;
    g.at(i, 7) = g.at(7, i) = 31;
    g.at(i, 6) = g.at(6, i) = 2;  // dark edge so it shows on bright sprites
  }
  for (int y = 0; y < 15; y++)
    for (int x = 0; x < 15; x++) {
      double d = std::hypot(x - 7.0, y - 7.0);
      if (std::fabs(d - 5.5) < 0.6) g.at(x, y) = shade(YELLOW, 0.9);
    }
  g.cx = g.cy = 7;
  return g;
}

// 5 x 7 glyphs of the title.
const char *const kGlyphs[7][7] = {
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"},  // Z
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // O
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"},  // X
    {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."},  // P
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"},  // L
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // A
    {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."},  // Y
};

Graphic letter(int code, int index) {
  constexpr int kCell = 7;
  Graphic g(code, 5 * kCell, 7 * kCell);
  int hue = (int[]){RED, ORANGE, YELLOW, GREEN, CYAN, BLUE, MAGENTA}[index];
  auto set = [&](int cx, int cy) {
    return cx >= 0 && cy >= 0 && cx < 5 && cy < 7 && kGlyphs[index][cy][cx] == '#';
  };
  for (int y = 0; y < g.h; y++)
    for (int x = 0; x < g.w; x++) {
      int cx = x / kCell, cy = y / kCell, u = x % kCell, v = y % kCell;
      if (!set(cx, cy)) continue;
      double t = 0.5 + 0.4 * (1.0 - (double)y / g.h);
      // A bevel on the outline of the whole glyph: lit from the top left.
      if ((u == 0 && !set(cx - 1, cy)) || (v == 0 && !set(cx, cy - 1))) t = 1.0;
      if ((u == kCell - 1 && !set(cx + 1, cy)) || (v == kCell - 1 && !set(cx, cy + 1))) t = 0.22;
      g.at(x, y) = shade(hue, t);
    }
  return g;
}

// Deterministic pseudo-random numbers (the same on every machine).
uint32_t rng_state = 12345;
double rnd() {
  rng_state = rng_state * 1664525u + 1013904223u;
  return (rng_state >> 8) / 16777216.0;
}

std::vector<uint8_t> background(int w, int h) {
  std::vector<uint8_t> px((size_t)w * h);
  static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  struct Blob {
    double x, y, r, s;
  };
  std::vector<Blob> blobs;
  for (int i = 0; i < 9; i++) blobs.push_back({rnd() * w, rnd() * h, 60 + rnd() * 140, 0.5 + rnd() * 0.6});
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      double neb = 0;
      for (const Blob &b : blobs) {
        double dx = x - b.x, dy = y - b.y;
        neb += b.s * std::exp(-(dx * dx + dy * dy) / (b.r * b.r));
      }
      neb += 0.08 * std::sin(x * 0.031 + y * 0.017) * std::sin(y * 0.043 - x * 0.011);
      double dither = (bayer[y & 3][x & 3] + 0.5) / 16.0;
      // Pink where the nebula is dense, blending into the blue through the
      // dither pattern; both ramps stay dark so that the sprites stand out.
      double pinkness = std::min(1.0, std::max(0.0, (neb - 0.35) / 0.5));
      bool pink = pinkness > (bayer[x & 3][y & 3] + 0.5) / 16.0;
      double level = 0.6 + 3.0 * (double)y / h + 5.0 * std::max(0.0, neb);
      int k = std::min((int)(level + dither - 0.5), 9);
      px[(size_t)y * w + x] = (uint8_t)(32 + 32 * (pink ? MAGENTA : BLUE) + k);
    }
  for (int i = 0; i < 700; i++) {  // stars, a few with a small cross of light
    int x = (int)(rnd() * w), y = (int)(rnd() * h);
    double b = rnd();
    px[(size_t)y * w + x] = grey(0.4 + 0.6 * b);
    if (b > 0.93 && x > 0 && y > 0 && x < w - 1 && y < h - 1) {
      uint8_t c = grey(0.45 + 0.3 * b);
      px[(size_t)y * w + x - 1] = px[(size_t)y * w + x + 1] = c;
      px[(size_t)(y - 1) * w + x] = px[(size_t)(y + 1) * w + x] = c;
    }
  }
  return px;
}


// Noise in 0..1 from a hash of (x, y, seed). The scenery graphics use it
// rather than rnd(), so that the other graphics stay exactly as they were.
double noise(int x, int y, int seed) {
  uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u + (uint32_t)seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return ((h ^ (h >> 16)) & 0xFFFFFF) / 16777216.0;
}

// Hills whose outline and pines repeat every 1024 pixels, sky left at 0.
Graphic hills(int code) {
  Graphic g(code, 1024, 480);
  const double turn = 2 * M_PI / g.w;
  for (int x = 0; x < g.w; x++) {
    double t = x * turn;
    int top = (int)(230 + 40 * std::sin(2 * t) + 18 * std::sin(5 * t + 1) + 7 * std::sin(13 * t + 2));
    // One pine per 64 columns: a triangle 40..80 pixels tall, 24 wide at its foot.
    int pine = std::abs(x % 64 - 32), tall = 40 + (int)(40 * noise(x / 64, 0, 7)), pine_top = top - tall + 10;
    for (int y = 0; y < g.h; y++) {
      double depth = (y - top) / 160.0;
      if (y >= top)
        g.at(x, y) = shade(GREEN, std::max(0.08, 0.55 - 0.45 * depth + 0.06 * noise(x, y, 1)));
      else if (y >= pine_top && pine * tall <= 12 * (y - pine_top))
        g.at(x, y) = shade(GREEN, 0.22 + 0.1 * noise(x, y, 2));
    }
  }
  return g;
}

// Night sky: dark blue growing lighter towards the horizon, with stars.
Graphic sky(int code) {
  Graphic g(code, 512, 480);
  for (int y = 0; y < g.h; y++)
    for (int x = 0; x < g.w; x++) {
      double n = noise(x, y, 3);
      g.at(x, y) = n > 0.996 ? grey(0.5 + 60 * (n - 0.996)) : shade(BLUE, 0.05 + 0.35 * y / g.h + 0.04 * noise(x, y, 4));
    }
  return g;
}

// Floor tiles of 64 pixels, two colours in a checker, with grey joints.
Graphic tiles(int code) {
  Graphic g(code, 512, 512);
  for (int y = 0; y < g.h; y++)
    for (int x = 0; x < g.w; x++) {
      bool joint = x % 64 < 2 || y % 64 < 2;
      bool odd = ((x / 64) + (y / 64)) & 1;
      g.at(x, y) = joint ? grey(0.55) : shade(odd ? ORANGE : RED, 0.35 + 0.15 * noise(x, y, 5));
    }
  return g;
}

Graphic grass(int code) {
  Graphic g(code, 64, 64);
  for (int y = 0; y < g.h; y++)
    for (int x = 0; x < g.w; x++) g.at(x, y) = shade(GREEN, 0.2 + 0.25 * noise(x, y, 6));
  return g;
}

// The colour-range block: 16 records of 36 bytes (16, 0, 0, 0, then 32
// bytes of 16 * i); the engine does not interpret it.
void colour_ranges(std::vector<uint8_t> &out) {
  for (int i = 0; i < 16; i++) {
    out.push_back(16);
    out.insert(out.end(), 3, 0);
    out.insert(out.end(), 32, (uint8_t)(16 * i));
  }
}

std::vector<uint8_t> fpg_file(const std::vector<Graphic> &graphics) {
  std::vector<uint8_t> out = {'f', 'p', 'g', 0x1a, 0x0d, 0x0a, 0x00, 0};
  out.insert(out.end(), palette, palette + 768);
  colour_ranges(out);
  for (const Graphic &g : graphics) {
    int points = g.cx >= 0 ? 1 : 0;
    append_u32(out, (uint32_t)(g.code));
    append_u32(out, (uint32_t)(64 + 4 * points + g.w * g.h));
    char text[44] = {};
    snprintf(text, 32, "demo %d", g.code);
    snprintf(text + 32, 12, "demo%d.map", g.code);
    out.insert(out.end(), text, text + 44);
    append_u32(out, (uint32_t)(g.w));
    append_u32(out, (uint32_t)(g.h));
    append_u32(out, (uint32_t)(points));
    if (points) {
      append_u16(out, (uint32_t)(g.cx));
      append_u16(out, (uint32_t)(g.cy));
    }
    out.insert(out.end(), g.px.begin(), g.px.end());
  }
  return out;
}

std::vector<uint8_t> map_file(const std::vector<uint8_t> &px, int w, int h) {
  std::vector<uint8_t> out = {'m', 'a', 'p', 0x1a, 0x0d, 0x0a, 0x00, 0};
  append_u16(out, (uint32_t)(w));
  append_u16(out, (uint32_t)(h));
  append_u32(out, (uint32_t)(1));
  out.insert(out.end(), 32, 0);
  out.insert(out.end(), palette, palette + 768);
  colour_ranges(out);
  append_u16(out, (uint32_t)(0));
  out.insert(out.end(), px.begin(), px.end());
  return out;
}

const char USAGE[] = "usage: zoxdemoart DIR   (writes DIR/demo.fpg and DIR/back.map)\n";

}  // namespace

int main(int argc, char **argv) {
  int info = tool_info(argc, argv, "zoxdemoart", USAGE);
  if (info >= 0) return info;
  if (argc != 2) {
    fputs(USAGE, stderr);
    return 2;
  }
  std::string dir = argv[1];
  build_palette();
  std::vector<Graphic> graphics;
  for (int h = 0; h < kHues; h++) graphics.push_back(orb(1 + h, h));
  graphics.push_back(dart(8, 32, GREEN));
  graphics.push_back(dart(9, 32, CYAN));
  graphics.push_back(dart(10, 32, RED));
  graphics.push_back(dart(11, 40, YELLOW));
  graphics.push_back(ring(15));
  graphics.push_back(sparkle(16));
  graphics.push_back(crosshair(20));
  for (int i = 0; i < 7; i++) graphics.push_back(letter(30 + i, i));
  graphics.push_back(hills(40));
  graphics.push_back(sky(41));
  graphics.push_back(tiles(42));
  graphics.push_back(grass(43));
  std::string error;
  bool ok = write_whole_file(dir + "/demo.fpg", fpg_file(graphics), &error) &&
            write_whole_file(dir + "/back.map", map_file(background(640, 480), 640, 480), &error);
  if (!ok) {
    fprintf(stderr, "zoxdemoart: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
