// The table of loaded graphics `g`, the in-memory graphic record, loose
// graphics (codes 1000..1999 of file 0) and the FPG and MAP formats.
//
// A graphic is addressed by a pointer to its record:
//   byte 0 code, 4 length (both used only inside FPG files), 8 description
//   (32 bytes), 40 file name (12 bytes), 52 width, 56 height, 60 number of
//   control points n (all int32, little-endian), 64 the points (n x int16 x,
//   int16 y), then width * height pixel bytes, row-major, colour 0
//   transparent.
// Records inside an FPG may sit at any byte offset: read the fields with
// the accessors below, never by casting to int32_t *.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vm/bytes.h"

constexpr int MAX_FPG = 64;
constexpr int FILE0_CODES = 2000;  // codes 0..1999 of file 0
constexpr int FPG_CODES = 1000;    // codes 0..999 of an FPG
constexpr int FIRST_LOOSE_CODE = 1000;
// Error raised when all 1000 loose codes are taken (a number of the engine's own).
constexpr int ERR_NO_LOOSE_CODE = 253;
constexpr int LOOSE_GAP = 1330;  // bytes in front of a loose graphic's record (a MAP file's layout)

constexpr int GR_CODE = 0, GR_LENGTH = 4, GR_DESCRIPTION = 8, GR_FILENAME = 40, GR_WIDTH = 52,
              GR_HEIGHT = 56, GR_NUM_POINTS = 60, GR_POINTS = 64;

struct GraphicFile {
  uint8_t *fpg;   // the whole FPG file; null = entry free
  uint8_t **grf;  // graphic records by code; null = no graphic file here
};
extern GraphicFile g[MAX_FPG];
extern int32_t max_grf;        // codes of the file last checked: 2000 for file 0, else 1000
extern int32_t next_map_code;  // where the search for a free loose code starts

// Hooks set by plug-ins: called with the whole file right after its magic
// was recognised, before any palette handling.
extern void (*process_fpg)(char *buffer, int length);
extern void (*process_map)(char *buffer, int length);

// Hooks of the layers above, set when they start; null ones are skipped.
// The palette's part in loading a graphic file: takes the file's palette
// `pal` when no palette was loaded yet and, while the palette is forced,
// fills `table` with the remapping of the file's colours and answers true.
extern bool (*file_palette_hook)(const uint8_t *pal, uint8_t table[256]);
// The palette written into saved graphics: the program's palette once the
// palette layer has started, black until then.
extern const uint8_t *program_palette;
// load_screen's painting: the background cleared to colour 0, then loose
// graphic `code` put with its centre (point 0) at the top-left corner.
extern void (*load_screen_hook)(int32_t code);

inline int32_t gr_get32(const uint8_t *gr, int at) { return get_s32(gr + at); }
inline void gr_set32(uint8_t *gr, int at, int32_t v) { put_u32(gr + at, (uint32_t)v); }
inline int32_t graphic_width(const uint8_t *gr) { return gr_get32(gr, GR_WIDTH); }
inline int32_t graphic_height(const uint8_t *gr) { return gr_get32(gr, GR_HEIGHT); }
inline int32_t graphic_num_points(const uint8_t *gr) { return gr_get32(gr, GR_NUM_POINTS); }
// Control point i as unsigned 16-bit values (i < num_points).
inline void graphic_point(const uint8_t *gr, int i, int32_t *x, int32_t *y) {
  const uint8_t *p = gr + GR_POINTS + 4 * i;
  *x = (int32_t)get_u16(p);
  *y = (int32_t)get_u16(p + 2);
}
inline uint8_t *graphic_pixels(uint8_t *gr) { return gr + GR_POINTS + 4 * (size_t)graphic_num_points(gr); }
inline const uint8_t *graphic_pixels(const uint8_t *gr) {
  return gr + GR_POINTS + 4 * (size_t)graphic_num_points(gr);
}
// The centre: point 0, unless there are no points or point 0's x is FFFF,
// in which case (width / 2, height / 2).
void graphic_center(const uint8_t *gr, int32_t *cx, int32_t *cy);

// 0 when graphic (file, code) exists, else the error it raises: 109 (file
// not 0..63), 110 (code outside 1..max_grf - 1), 111 (no graphic file
// there) or 121 (no such graphic), checked in that order. Sets max_grf.
int32_t graphic_fault(int32_t file, int32_t code);
// The graphic (file, code), or null after raising its graphic_fault.
uint8_t *graphic_check(int32_t file, int32_t code);
// The same without raising errors.
uint8_t *graphic_find(int32_t file, int32_t code);

// Loose graphics. alloc_loose_graphic makes a zeroed record of the given
// size with n control points (null when memory is short or the size does
// not fit); register_loose_graphic stores it under a free code of file 0
// and returns the code, or 0 when all 1000 loose codes are taken (the record
// is then not stored and still belongs to the caller). free_loose_graphic
// releases a record made by alloc_loose_graphic or by load_map.
uint8_t *alloc_loose_graphic(int32_t width, int32_t height, int32_t num_points);
int32_t register_loose_graphic(uint8_t *gr);
void free_loose_graphic(uint8_t *gr);
// Takes a loose code for gr, or frees its block and raises ERR_NO_LOOSE_CODE
// (result 0).
int32_t store_loose(uint8_t *gr);

// Clears `g` and allocates the permanent code array of file 0 (start-up);
// frees whatever was loaded before (tests).
void graphics_init();

// Loaders working on bytes already in memory; the built-ins read the file
// and do the same. Each raises the loader's errors; the data is copied.
// load_fpg_bytes returns the file number, or -1 after an error;
// load_map_bytes (MAP or PCX) returns the loose code, or 0 after an error.
int32_t load_fpg_bytes(const uint8_t *data, size_t len);
int32_t load_map_bytes(const uint8_t *data, size_t len);

// The MAP file of a graphic with the current palette (no control points).
// Empty when memory is short or a side does not fit in 16 bits.
std::vector<uint8_t> encode_map(const uint8_t *pixels, int32_t w, int32_t h);
// Writes it to a stream: 0 on success, 1 when memory is short, 2 when the
// stream refused the bytes.
int graba_MAP(const uint8_t *pixels, int32_t w, int32_t h, FILE *out);

void register_graphics_builtins();

// Sizes and magics of the file formats.
constexpr int FPG_HEADER_BYTES = 1352;  // magic, palette, colour ranges
constexpr int MAP_HEADER_BYTES = 1394;  // up to and including the point count
constexpr int COLOUR_RANGE_BYTES = 576;
extern const uint8_t FPG_MAGIC[7];
extern const uint8_t MAP_MAGIC[7];
// The colour-range block written into new files: 16 records of 36 bytes,
// record i being 16, 0, 0, 0 then 32 bytes of 16 * i.
void default_colour_ranges(uint8_t out[COLOUR_RANGE_BYTES]);
