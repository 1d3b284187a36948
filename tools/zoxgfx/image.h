// Pictures as the tool handles them: 8-bit RGBA read from and written to
// PNG files, and the quantisation of several pictures to one shared
// 256-colour palette of 6-bit components whose colour 0 is transparent.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zoxgfx {

struct Rgba {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes
};

bool read_png(const std::string &path, Rgba &out, std::string &error);
bool write_png(const std::string &path, const Rgba &image, std::string &error);

// A pixel with alpha below 128 is transparent.
inline bool opaque(const uint8_t *px) { return px[3] >= 128; }

// A palette for the opaque pixels of all the pictures: colour 0 is black
// and stands for transparency; the colours are 1..255. When the pictures
// hold at most 255 different 6-bit colours each gets its own entry;
// otherwise median cut picks 255 representatives. Returns the number of
// different 6-bit colours the pictures hold.
size_t build_palette(const std::vector<const Rgba *> &images, uint8_t palette[768]);
// Palette indices of a picture: 0 for transparent pixels, else the nearest
// of colours 1..255 (the first one at the smallest distance).
std::vector<uint8_t> index_pixels(const Rgba &image, const uint8_t palette[768]);
// The picture of indexed pixels, colour 0 transparent.
Rgba to_rgba(const uint8_t *indices, int width, int height, const uint8_t palette[768]);

}  // namespace zoxgfx
