// Text drawing speed: 255 texts of 20 characters each in a loaded font of
// 8 x 12 glyphs with holes, redrawn as a frame does (pinta_textos) into a
// 640 x 480 frame, against the same glyphs drawn by SDL 1.2 one glyph at a
// time with a colour-keyed SDL_BlitSurface onto an 8-bit 640 x 480 surface
// at the same places, in the same run. Prints the ratio of the CPU times
// per frame, medians of five repetitions (goal: at least 4).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/text.h"
#include "display/video.h"
#include "files/fnt.h"
#include "vm/mem.h"
#include "support/times.h"

namespace {

constexpr int kW = 640, kH = 480, kGlyphW = 8, kGlyphH = 12, kChars = 20;
constexpr int32_t kStrings = 4000;  // word address of the first text's characters

// Glyph pixels of code c: a frame with a hole pattern that differs per code.
uint8_t glyph_pixel(int c, int x, int y) {
  bool ink = ((x * 3 + y * 5 + c) % 7) < 4 && !(x == 0 || y == kGlyphH - 1);
  return ink ? (uint8_t)(1 + (c + x + y) % 200) : 0;
}

std::vector<uint8_t> make_font() {
  std::vector<uint8_t> f(FNT_HEADER_BYTES, 0);
  memcpy(f.data(), FNT_MAGIC, FNT_MAGIC_BYTES);
  for (int c = 32; c < 127; c++) {
    int32_t entry[4] = {kGlyphW, kGlyphH, c % 3, (int32_t)f.size()};
    memcpy(&f[FNT_CHARS + FNT_CHAR_ENTRY * c], entry, sizeof entry);
    for (int y = 0; y < kGlyphH; y++)
      for (int x = 0; x < kGlyphW; x++) f.push_back(glyph_pixel(c, x, y));
  }
  return f;
}

struct Setup {
  SDL_Surface *screen = nullptr;
  SDL_Surface *glyphs[256] = {};
  std::vector<SDL_Rect> places;  // every glyph of every text, in drawing order
  std::vector<int> codes;

  Setup() {
    mem_reserve(65536);
    mem_layout_runtime_area();
    mem_point_system_block();
    vga_an = kW;
    vga_al = kH;
    alloc_frame_buffers();
    text_init();
    std::vector<uint8_t> font = make_font();
    int32_t n = load_fnt_bytes(font.data(), font.size(), "bench.fnt");
    for (int i = 1; i < MAX_TEXTS; i++) {
      int32_t at = kStrings + 8 * i;
      char *s = reinterpret_cast<char *>(memb + 4 * at);
      for (int k = 0; k < kChars; k++) s[k] = (char)(33 + (i * 7 + k * 3) % 90);
      s[kChars] = 0;
      Text &t = texto[i];
      t = Text{};
      t.font = fonts[n];
      t.font_serial = font_serial[n];
      t.content = at;
      t.x = (i % 4) * 160;
      t.y = (i / 4) * 7;
      for (int k = 0; k < kChars; k++) {
        FntChar ch = fnt_char(fonts[n], (uint8_t)s[k]);
        places.push_back(SDL_Rect{(Sint16)(t.x + k * kGlyphW), (Sint16)(t.y + ch.y_offset), 0, 0});
        codes.push_back((uint8_t)s[k]);
      }
    }
    screen = SDL_CreateRGBSurface(SDL_SWSURFACE, kW, kH, 8, 0, 0, 0, 0);
    for (int c = 32; c < 127; c++) {
      SDL_Surface *g = SDL_CreateRGBSurface(SDL_SWSURFACE, kGlyphW, kGlyphH, 8, 0, 0, 0, 0);
      for (int y = 0; y < kGlyphH; y++)
        for (int x = 0; x < kGlyphW; x++) static_cast<uint8_t *>(g->pixels)[y * g->pitch + x] = glyph_pixel(c, x, y);
      SDL_SetColorKey(g, SDL_SRCCOLORKEY, 0);
      glyphs[c] = g;
    }
  }
};

Setup &bench_setup() {
  static Setup s;
  return s;
}

void BM_PintaTextos(benchmark::State &state) {
  bench_setup();
  for (auto _ : state) {
    pinta_textos(0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (MAX_TEXTS - 1) * kChars);
}
BENCHMARK(BM_PintaTextos)->MinTime(0.5);

void BM_SdlGlyphBlits(benchmark::State &state) {
  Setup &s = bench_setup();
  for (auto _ : state) {
    for (size_t i = 0; i < s.places.size(); i++) {
      SDL_Rect at = s.places[i];
      SDL_BlitSurface(s.glyphs[s.codes[i]], nullptr, s.screen, &at);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)s.places.size());
}
BENCHMARK(BM_SdlGlyphBlits)->MinTime(0.5);

}  // namespace

int main(int argc, char **argv) {
  bench_init(argc, argv, true);
  bench_setup();
  bench_run();
  bench_print_speedup("255 texts of 20 glyphs at 640x480 vs SDL_BlitSurface per glyph", "BM_PintaTextos",
                      "BM_SdlGlyphBlits", "(goal >= 4)");
  return 0;
}
