// PNG input and output through libpng's simplified API, and quantisation.
#include "image.h"

#include <png.h>

#include <algorithm>
#include <cstring>

#include "files/wholefile.h"

namespace zoxgfx {

// Decodes the whole file from memory as 8-bit RGBA, whatever the PNG's own colour type.
bool read_png(const std::string &path, Rgba &out, std::string &error) {
  std::vector<uint8_t> file;
  if (!read_whole_file(path, file, &error)) return false;
  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, file.data(), file.size())) {
    // The signature check tells a broken PNG apart from a file that is not a PNG at all.
    bool signed_png = file.size() >= 8 && png_sig_cmp(file.data(), 0, 8) == 0;
    error = path + (signed_png ? ": damaged or truncated" : ": not a") + " PNG picture (libpng: " + img.message + ")";
    return false;
  }
  img.format = PNG_FORMAT_RGBA;
  out.width = (int)img.width;
  out.height = (int)img.height;
  // Sides above 65535 are refused because MAP stores width and height as 16-bit values.
  if (img.width > 65535 || img.height > 65535) {
    png_image_free(&img);
    error = path + ": larger than 65535 pixels on a side";
    return false;
  }
  // PNG_IMAGE_SIZE gives width * height * 4 bytes for RGBA. The row stride of 0 in the next call
  // means packed rows.
  out.pixels.assign(PNG_IMAGE_SIZE(img), 0);
  if (!png_image_finish_read(&img, nullptr, out.pixels.data(), 0, nullptr)) {
    error = path + ": damaged or truncated PNG picture (libpng: " + img.message + ")";
    png_image_free(&img);
    return false;
  }
  return true;
}

// Encodes twice. The first call, with no buffer, only reports the size needed; the second encodes
// into a buffer of that size. The file is then resized to the size actually used.
bool write_png(const std::string &path, const Rgba &image, std::string &error) {
  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = (png_uint_32)image.width;
  img.height = (png_uint_32)image.height;
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
    error = path + ": " + img.message;
    return false;
  }
  std::vector<uint8_t> file(size);
  if (!png_image_write_to_memory(&img, file.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
    error = path + ": " + img.message;
    return false;
  }
  file.resize(size);
  return write_whole_file(path, file, &error);
}

namespace {

// One distinct 6-bit colour and the number of opaque pixels that have it.
struct Colour {
  uint8_t c[3];
  uint32_t count;
};

// Drops the low two bits of each channel and packs the three 6-bit values into 18 bits, red
// highest. For example, (255, 128, 4) gives 63, 32, 1, so the key is 63<<12 | 32<<6 | 1 = 260097.
inline uint32_t key6(const uint8_t *px) { return (px[0] >> 2) << 12 | (px[1] >> 2) << 6 | (px[2] >> 2); }

// A box of the median cut: a range of the colour list.
struct Box {
  size_t begin, end;
  int axis;   // channel of the widest spread
  int spread;
};

// Finds each channel's range over the colours in [begin, end). lo starts at 63 and hi at 0 because
// components are 6-bit. On a tie the lower channel wins, red before green before blue.
Box measure(std::vector<Colour> &colours, size_t begin, size_t end) {
  int lo[3] = {63, 63, 63}, hi[3] = {0, 0, 0};
  for (size_t i = begin; i < end; i++)
    for (int k = 0; k < 3; k++) {
      lo[k] = std::min<int>(lo[k], colours[i].c[k]);
      hi[k] = std::max<int>(hi[k], colours[i].c[k]);
    }
  Box b{begin, end, 0, hi[0] - lo[0]};
  for (int k = 1; k < 3; k++)
    if (hi[k] - lo[k] > b.spread) b.axis = k, b.spread = hi[k] - lo[k];
  return b;
}

}  // namespace

// Counts opaque pixels of every picture in an 18-bit histogram; transparent pixels take no part.
// The distinct colours then come out in key order.
size_t build_palette(const std::vector<const Rgba *> &images, uint8_t palette[768]) {
  std::vector<uint32_t> histogram(1 << 18, 0);
  for (const Rgba *im : images)
    for (size_t i = 0; i + 3 < im->pixels.size(); i += 4)
      if (opaque(&im->pixels[i])) histogram[key6(&im->pixels[i])]++;
  std::vector<Colour> colours;
  for (uint32_t k = 0; k < histogram.size(); k++)
    if (histogram[k]) colours.push_back(Colour{{(uint8_t)(k >> 12), (uint8_t)(k >> 6 & 63), (uint8_t)(k & 63)}, histogram[k]});

  memset(palette, 0, 768);
  // With 255 colours or fewer, each gets its own entry 1..n in key order, and the rest of the
  // palette stays black.
  if (colours.size() <= 255) {
    for (size_t i = 0; i < colours.size(); i++) memcpy(palette + 3 * (i + 1), colours[i].c, 3);
    return colours.size();
  }
  std::vector<Box> boxes = {measure(colours, 0, colours.size())};
  // Each round splits one box into two non-empty boxes. The loop ends at 255 boxes, or earlier
  // once no box holds two colours.
  while (boxes.size() < 255) {
    // Split the box with the widest spread at the median of its pixels.
    size_t pick = boxes.size();
    for (size_t i = 0; i < boxes.size(); i++)
      if (boxes[i].end - boxes[i].begin > 1 && (pick == boxes.size() || boxes[i].spread > boxes[pick].spread)) pick = i;
    if (pick == boxes.size()) break;
    Box b = boxes[pick];
    int axis = b.axis;
    std::sort(colours.begin() + (long)b.begin, colours.begin() + (long)b.end,
              [axis](const Colour &x, const Colour &y) { return x.c[axis] < y.c[axis]; });
    uint64_t total = 0, half = 0;
    for (size_t i = b.begin; i < b.end; i++) total += colours[i].count;
    // The cut is the first point where the pixels before it reach half the box's total, and it
    // never passes end - 1. For example, counts 1, 1, 10 (total 12) reach 2 at cut 2, giving boxes
    // {1, 1} and {10}.
    size_t cut = b.begin + 1;
    for (size_t i = b.begin; i < b.end - 1; i++) {
      half += colours[i].count;
      cut = i + 1;
      if (2 * half >= total) break;
    }
    boxes[pick] = measure(colours, b.begin, cut);
    boxes.push_back(measure(colours, cut, b.end));
  }
  // Each entry is the pixel-weighted mean of its box, rounded to nearest. n is never 0, because
  // every box holds at least one colour with a count of at least 1.
  for (size_t i = 0; i < boxes.size(); i++) {
    uint64_t sum[3] = {0, 0, 0}, n = 0;
    for (size_t j = boxes[i].begin; j < boxes[i].end; j++) {
      for (int k = 0; k < 3; k++) sum[k] += (uint64_t)colours[j].c[k] * colours[j].count;
      n += colours[j].count;
    }
    for (int k = 0; k < 3; k++) palette[3 * (i + 1) + k] = (uint8_t)((sum[k] + n / 2) / n);
  }
  return colours.size();
}

// Compares in 6-bit space, the same scale as the palette entries. The chosen index is cached per
// 18-bit key, so each distinct colour is searched only once. The picture must hold width * height
// * 4 bytes.
std::vector<uint8_t> index_pixels(const Rgba &image, const uint8_t palette[768]) {
  std::vector<uint8_t> out((size_t)image.width * image.height, 0);
  std::vector<int16_t> cache(1 << 18, -1);
  for (size_t i = 0; i < out.size(); i++) {
    const uint8_t *px = &image.pixels[4 * i];
    if (!opaque(px)) continue;
    uint32_t k = key6(px);
    if (cache[k] < 0) {
      int r = (int)(k >> 12), g = (int)(k >> 6 & 63), b = (int)(k & 63);
      int best = 1 << 30, col = 1;
      // Starts at colour 1, so the transparent entry 0 is never chosen. The strict comparison
      // keeps the lowest index among equal distances.
      for (int c = 1; c < 256; c++) {
        int dr = r - palette[3 * c], dg = g - palette[3 * c + 1], db = b - palette[3 * c + 2];
        int d = dr * dr + dg * dg + db * db;
        if (d < best) best = d, col = c;
      }
      cache[k] = (int16_t)col;
    }
    out[i] = (uint8_t)cache[k];
  }
  return out;
}

// Index 0 stays all zero, which is transparent black; every other index becomes opaque.
Rgba to_rgba(const uint8_t *indices, int width, int height, const uint8_t palette[768]) {
  Rgba im;
  im.width = width;
  im.height = height;
  im.pixels.assign((size_t)width * height * 4, 0);
  for (size_t i = 0; i < (size_t)width * height; i++) {
    uint8_t v = indices[i];
    if (v == 0) continue;
    for (int k = 0; k < 3; k++) {
      // Widens 6 bits to 8 by repeating the top bits: 63 gives 252 | 3 = 255, and 32 gives 128 | 2
      // = 130. The mask keeps palette bytes within 0..63.
      uint8_t c = palette[3 * v + k] & 63;
      im.pixels[4 * i + k] = (uint8_t)(c << 2 | c >> 4);
    }
    im.pixels[4 * i + 3] = 255;
  }
  return im;
}

}  // namespace zoxgfx
