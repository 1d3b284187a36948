// PCX pictures: the run-length writer and the decoder.
#include "files/pcx.h"

#include <cstring>

#include "vm/bytes.h"


constexpr size_t HEADER_BYTES = 128;
constexpr size_t PALETTE_BYTES = 768;

// Appends one scanline as runs of at most 63 equal bytes. A lone byte below
// 64 stands for itself; every other lone byte is written as a run of one.
static uint8_t *encode_row(const uint8_t *row, int w, uint8_t *out) {
  int x = 0;
  while (x < w) {
    uint8_t v = row[x];
    int n = 1;
    while (x + n < w && n < 63 && row[x + n] == v) n++;
    if (n == 1 && v < 64) {
      *out++ = v;
    } else {
      *out++ = (uint8_t)(192 + n);
      *out++ = v;
    }
    x += n;
  }
  return out;
}

std::vector<uint8_t> encode_pcx(const uint8_t *pixels, int w, int h, const uint8_t *palette) {
  std::vector<uint8_t> file;
  if (w < 1 || h < 1 || w > 65536 || h > 65536) return file;
  size_t area = (size_t)w * (size_t)h;
  try {
    file.resize(HEADER_BYTES + 2 * area + 1 + PALETTE_BYTES);
  } catch (...) {
    return std::vector<uint8_t>();
  }
  uint8_t *hd = file.data();
  hd[0] = 0x0A;
  hd[1] = 5;
  hd[2] = 1;
  hd[3] = 8;
  put_u16(hd + 8, (uint32_t)(w - 1));
  put_u16(hd + 10, (uint32_t)(h - 1));
  put_u16(hd + 12, (uint32_t)w);
  put_u16(hd + 14, (uint32_t)h);
  hd[65] = 1;
  put_u16(hd + 66, (uint32_t)w);
  put_u16(hd + 70, (uint32_t)w);
  put_u16(hd + 72, (uint32_t)h);
  uint8_t *out = hd + HEADER_BYTES;
  for (int y = 0; y < h; y++) out = encode_row(pixels + (size_t)y * w, w, out);
  *out++ = 0x0C;
  for (size_t i = 0; i < PALETTE_BYTES; i++) *out++ = (uint8_t)(palette[i] * 4);
  file.resize((size_t)(out - file.data()));
  return file;
}

int graba_PCX_stream(const uint8_t *pixels, int w, int h, const uint8_t *palette, FILE *out) {
  std::vector<uint8_t> file = encode_pcx(pixels, w, h, palette);
  if (file.empty()) return 1;
  return fwrite(file.data(), 1, file.size(), out) == file.size() ? 0 : 2;
}

bool graba_PCX(const uint8_t *pixels, int w, int h, const uint8_t *palette, const char *path) {
  FILE *f = fopen(path, "wb");
  if (!f) return false;
  int r = graba_PCX_stream(pixels, w, h, palette, f);
  return fclose(f) == 0 && r == 0;
}

bool pcx_accepted(const uint8_t *data, size_t len) {
  return len >= HEADER_BYTES && data[2] == 1 && data[3] == 8 && data[65] == 1;
}

// The refusal of a PCX variant other than 8-bit, one plane, run-length.
static const char *unsupported_pcx(const uint8_t *data) {
  if (data[2] != 1) return "not supported: uncompressed PCX (only run-length encoded)";
  if (data[3] == 8 && data[65] == 3) return "not supported: 24-bit PCX (only 8-bit, one plane)";
  if (data[3] == 8 && data[65] == 4) return "not supported: 32-bit PCX (only 8-bit, one plane)";
  if (data[65] == 4) return "not supported: 4-plane PCX (only 8-bit, one plane)";
  return "not supported: PCX of fewer than 8 bits per pixel (only 8-bit, one plane)";
}

// Fewest bytes that can encode h scanlines of bpl bytes (runs of at most
// 63), plus the marker and the palette: a cheap bound that keeps a short
// file from claiming a huge picture.
static uint64_t pcx_min_bytes(const PcxInfo &info) {
  uint64_t bpl = (uint64_t)info.bytes_per_line;
  uint64_t line = 2 * (bpl / 63) + (bpl % 63 ? 1 : 0);
  return HEADER_BYTES + (uint64_t)info.height * line + 1 + PALETTE_BYTES;
}

bool parse_pcx(const uint8_t *data, size_t len, PcxInfo *info, ParseWhy *why) {
  if (!pcx_accepted(data, len)) {
    if (len >= HEADER_BYTES && data[0] == 0x0A) return parse_fail(why, PARSE_UNSUPPORTED, unsupported_pcx(data));
    return parse_fail(why, PARSE_WRONG_KIND, "not a PCX file");
  }
  info->width = get_s16(data + 8) - get_s16(data + 4) + 1;
  info->height = get_s16(data + 10) - get_s16(data + 6) + 1;
  info->bytes_per_line = (int32_t)get_u16(data + 66);
  if (info->width < 1 || info->height < 1) return parse_fail(why, PARSE_BAD_SIZE, "PCX of no width or height");
  // A scanline shorter than the picture could never fill it.
  if (info->bytes_per_line < info->width)
    return parse_fail(why, PARSE_BAD_SIZE, "PCX whose lines are shorter than the picture");
  if (pcx_min_bytes(*info) > len) return parse_fail(why, PARSE_TRUNCATED, "PCX shorter than its picture and palette");
  return true;
}

bool descomprime_PCX(const uint8_t *data, size_t len, const PcxInfo &info, uint8_t *pixels,
                     uint8_t *palette) {
  const size_t w = (size_t)info.width, h = (size_t)info.height, bpl = (size_t)info.bytes_per_line;
  memset(pixels, 0, w * h);
  size_t p = HEADER_BYTES, row = 0, col = 0;
  while (row < h) {
    if (p >= len) return false;
    size_t count = 1;
    uint8_t value = data[p++];
    if (value >= 192) {
      if (p >= len) return false;
      count = value & 63;
      value = data[p++];
    }
    // A run ends at the end of its scanline: what is beyond it is dropped.
    if (count > bpl - col) count = bpl - col;
    if (col < w) {
      size_t shown = count < w - col ? count : w - col;
      memset(pixels + row * w + col, value, shown);
    }
    col += count;
    if (col == bpl) {
      col = 0;
      row++;
    }
  }
  // One byte (the 0C marker) separates the image data from the palette.
  if (len - p < 1 + PALETTE_BYTES) return false;
  if (palette)
    for (size_t i = 0; i < PALETTE_BYTES; i++) palette[i] = data[p + 1 + i] >> 2;
  return true;
}
