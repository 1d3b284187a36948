// PCX pictures: 8-bit run-length-encoded images with a 256-colour palette.
// The writer serves screenshots, save_pcx and the tools; the decoder serves
// load_map, load_pal and load_screen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "files/parse.h"

// Writes a w x h 8-bit picture with a palette of 6-bit components as a PCX
// file. Returns false when the file cannot be written.
bool graba_PCX(const uint8_t *pixels, int w, int h, const uint8_t *palette, const char *path);

// The whole PCX file of a w x h picture (1..65536 on each side): header,
// run-length data, the 0C marker and the palette with its components times 4
// (mod 256). Empty when memory is short or the size cannot be stored.
std::vector<uint8_t> encode_pcx(const uint8_t *pixels, int w, int h, const uint8_t *palette);
// The same written to an open stream. 0 on success, 1 when memory is short,
// 2 when the stream refused the bytes.
int graba_PCX_stream(const uint8_t *pixels, int w, int h, const uint8_t *palette, FILE *out);

// Whether a file starts with an accepted PCX header (run-length encoding,
// 8 bits per pixel, one plane).
bool pcx_accepted(const uint8_t *data, size_t len);

struct PcxInfo {
  int32_t width = 0, height = 0;  // xmax - xmin + 1, ymax - ymin + 1
  int32_t bytes_per_line = 0;
};
// Reads and checks the header: false with a reason when the file is no PCX,
// another variant (PARSE_UNSUPPORTED, naming it), has a side below 1 or
// lines shorter than its width, or is too short for the picture its
// header claims and a palette.
bool parse_pcx(const uint8_t *data, size_t len, PcxInfo *info, ParseWhy *why);

// Decodes the picture into pixels (width * height bytes, zero-filled first)
// and, when palette is not null, stores the palette that follows the image
// data with its components shifted right by 2. Runs never cross scanlines;
// the bytes of a scanline beyond the width are dropped. Returns false when
// the file ends before the image data or before a full palette after it:
// nothing is read past data + len either way, and what was decoded stays.
bool descomprime_PCX(const uint8_t *data, size_t len, const PcxInfo &info, uint8_t *pixels,
                     uint8_t *palette);
