// The graphic table, loose graphics, the FPG and MAP loaders and writers,
// and the graphic built-ins.
//
// Every loader checks sizes against the file before using them: an FPG
// shorter than its 1352-byte header is refused as not an FPG (106); the
// walk over its records stops at the first record whose code is not
// 1..999, whose header does not fit in the file, whose sizes are negative
// or whose length is not enough for its own points and pixels or runs past
// the end of the file (records of zero width or height are passed over).
// MAP and PCX files shorter than their header, points and pixels (or, for
// PCX, its image data and palette) claim are refused with 144.
#include "files/graphics.h"

#include <cstdlib>

#include "files/formats.h"
#include "files/lookup.h"
#include "files/pcx.h"
#include "files/safe_write.h"
#include "vm/builtins.h"
#include "vm/bytes.h"
#include "vm/errors.h"
#include "vm/interp.h"
#include "vm/trace.h"

GraphicFile g[MAX_FPG];
int32_t max_grf;
int32_t next_map_code = FIRST_LOOSE_CODE;
void (*process_fpg)(char *buffer, int length) = nullptr;
void (*process_map)(char *buffer, int length) = nullptr;
bool (*file_palette_hook)(const uint8_t *pal, uint8_t table[256]) = nullptr;
void (*load_screen_hook)(int32_t code) = nullptr;
static const uint8_t black_palette[768] = {};
const uint8_t *program_palette = black_palette;

// Hands a file's palette to the palette layer; true with `table` filled when
// the file's pixels are to be remapped.
static bool file_palette(const uint8_t *pal, uint8_t table[256]) {
  return file_palette_hook && file_palette_hook(pal, table);
}

// The same for a file with one picture of `length` pixels, remapped here.
static void adapt_pixels(const uint8_t *pal, uint8_t *pixels, size_t length) {
  uint8_t table[256];
  if (!file_palette(pal, table)) return;
  for (size_t i = 0; i < length; i++) pixels[i] = table[pixels[i]];
}

const uint8_t FPG_MAGIC[7] = {'f', 'p', 'g', 0x1A, 0x0D, 0x0A, 0x00};
const uint8_t MAP_MAGIC[7] = {'m', 'a', 'p', 0x1A, 0x0D, 0x0A, 0x00};

static uint8_t *file0_codes[FILE0_CODES];  // the permanent code array of file 0

void default_colour_ranges(uint8_t out[COLOUR_RANGE_BYTES]) {
  for (int i = 0; i < 16; i++) {
    uint8_t *r = out + 36 * i;
    r[0] = 16;
    r[1] = r[2] = r[3] = 0;
    memset(r + 4, (uint8_t)(16 * i), 32);
  }
}

void graphic_center(const uint8_t *gr, int32_t *cx, int32_t *cy) {
  if (graphic_num_points(gr) > 0) {
    graphic_point(gr, 0, cx, cy);
    if (*cx != 0xFFFF) return;
  }
  *cx = graphic_width(gr) / 2;
  *cy = graphic_height(gr) / 2;
}

int32_t graphic_fault(int32_t file, int32_t code) {
  if (file < 0 || file >= MAX_FPG) return 109;
  max_grf = file == 0 ? FILE0_CODES : FPG_CODES;
  if (code < 1 || code >= max_grf) return 110;
  if (!g[file].grf) return 111;
  if (!g[file].grf[code]) return 121;
  return 0;
}

uint8_t *graphic_find(int32_t file, int32_t code) {
  return graphic_fault(file, code) ? nullptr : g[file].grf[code];
}

uint8_t *graphic_check(int32_t file, int32_t code) {
  int32_t fault = graphic_fault(file, code);
  if (fault) {
    e(fault);
    return nullptr;
  }
  return g[file].grf[code];
}

// ---------------------------------------------------------------------------
// Loose graphics

uint8_t *alloc_loose_graphic(int32_t width, int32_t height, int32_t num_points) {
  if (width < 0 || height < 0 || num_points < 0) return nullptr;
  uint64_t bytes = LOOSE_GAP + GR_POINTS + 4 * (uint64_t)num_points + (uint64_t)width * (uint64_t)height;
  if (bytes > ((uint64_t)1 << 40)) return nullptr;
  uint8_t *block = static_cast<uint8_t *>(calloc(1, (size_t)bytes));
  if (!block) return nullptr;
  uint8_t *gr = block + LOOSE_GAP;
  gr_set32(gr, GR_WIDTH, width);
  gr_set32(gr, GR_HEIGHT, height);
  gr_set32(gr, GR_NUM_POINTS, num_points);
  return gr;
}

void free_loose_graphic(uint8_t *gr) {
  if (gr) free(gr - LOOSE_GAP);
}

// The first free code from next_map_code up to 1999, then from 1000 on.
// next_map_code follows the code taken only when an occupied slot was
// passed on the way. 0 when all 1000 codes are taken.
static int32_t take_loose_code() {
  bool passed = false;
  for (int32_t i = 0; i < FILE0_CODES - FIRST_LOOSE_CODE; i++) {
    int32_t code = next_map_code + i;
    if (code >= FILE0_CODES) code -= FILE0_CODES - FIRST_LOOSE_CODE;
    if (!file0_codes[code]) {
      if (passed) next_map_code = code;
      return code;
    }
    passed = true;
  }
  return 0;
}

int32_t register_loose_graphic(uint8_t *gr) {
  int32_t code = take_loose_code();
  if (code) file0_codes[code] = gr;
  return code;
}

// ---------------------------------------------------------------------------
// Table set-up

static void free_fpg_entry(int n) {
  free(g[n].fpg);
  g[n].fpg = nullptr;
  if (n == 0) {
    memset(file0_codes, 0, FPG_CODES * sizeof file0_codes[0]);
  } else {
    free(g[n].grf);
    g[n].grf = nullptr;
  }
}

void graphics_init() {
  for (int n = 0; n < MAX_FPG; n++)
    if (g[n].fpg || (n > 0 && g[n].grf)) free_fpg_entry(n);
  for (int code = FIRST_LOOSE_CODE; code < FILE0_CODES; code++) free_loose_graphic(file0_codes[code]);
  memset(file0_codes, 0, sizeof file0_codes);
  memset(g, 0, sizeof g);
  g[0].grf = file0_codes;
  next_map_code = FIRST_LOOSE_CODE;
  max_grf = 0;
}

// ---------------------------------------------------------------------------
// FPG

// The lowest free entry, or -1 after error 104.
static int free_fpg_slot() {
  for (int n = 0; n < MAX_FPG; n++)
    if (!g[n].fpg) return n;
  e(104);
  return -1;
}

// The code array an FPG loaded into entry n will use, or null after error 100.
static uint8_t **prepare_codes(int n) {
  if (n == 0) {
    memset(file0_codes, 0, FPG_CODES * sizeof file0_codes[0]);
    return file0_codes;
  }
  uint8_t **codes = static_cast<uint8_t **>(calloc(FPG_CODES, sizeof(uint8_t *)));
  if (!codes) e(100);
  return codes;
}

static void release_codes(int n, uint8_t **codes) {
  if (n != 0) free(codes);
}

// Stores the records of the FPG in buf under their codes; records of zero
// width or height are passed over.
static void walk_fpg(uint8_t *buf, size_t len, uint8_t **codes, const uint8_t *table) {
  size_t at = FPG_HEADER_BYTES;
  FpgRecord rec;
  while (fpg_next_record(buf, len, &at, &rec, nullptr)) {
    if (rec.width == 0 || rec.height == 0) continue;
    uint8_t *gr = buf + rec.offset;
    codes[rec.code] = gr;
    if (table) {
      uint8_t *px = graphic_pixels(gr);
      for (size_t i = 0, n = (size_t)rec.width * rec.height; i < n; i++) px[i] = table[px[i]];
    }
  }
}

// Installs an FPG file held in buf (malloc'd, taken over) into entry n.
// Returns n, or -1 after error 106 (buf freed, entry left free).
static int32_t install_fpg(int n, uint8_t **codes, uint8_t *buf, size_t len) {
  const uint8_t *pal;
  if (!parse_fpg(buf, len, &pal, nullptr)) {
    free(buf);
    release_codes(n, codes);
    e(106);
    return -1;
  }
  g[n].fpg = buf;
  if (process_fpg) process_fpg(reinterpret_cast<char *>(buf), (int)len);
  uint8_t table[256];
  bool remap = file_palette(pal, table);
  g[n].grf = codes;
  trace("num: %d ptr: %lx\n", n, (unsigned long)(uintptr_t)codes);
  walk_fpg(buf, len, codes, remap ? table : nullptr);
  trace("fpg search ended, %d: ptr: %lx\n", n, (unsigned long)(uintptr_t)buf);
  return n;
}

int32_t load_fpg_bytes(const uint8_t *data, size_t len) {
  int n = free_fpg_slot();
  if (n < 0) return -1;
  uint8_t **codes = prepare_codes(n);
  if (!codes) return -1;
  uint8_t *buf = static_cast<uint8_t *>(malloc(len + 1));
  if (!buf) {
    release_codes(n, codes);
    e(100);
    return -1;
  }
  memcpy(buf, data, len);
  return install_fpg(n, codes, buf, len);
}

// Raises the error of a failed resource read; `not_found` is the loader's own.
static void resource_error(ResourceStatus st, int not_found) {
  switch (st) {
    case RES_OK: break;
    case RES_NOT_FOUND: e(not_found); break;
    case RES_NO_MEMORY: e(100); break;
    case RES_PACK_FAILED: e(200); break;
  }
}

static void _load_fpg() {
  int32_t name_value = arg(1, 0);
  ret(1, 0);
  char name[FULL_MAX + 1];
  program_name(name_value, name, sizeof name);
  int n = free_fpg_slot();
  if (n < 0) return;
  uint8_t **codes = prepare_codes(n);
  if (!codes) return;
  trace("fpg wanted is [%s]\n", name);
  uint8_t *buf = nullptr;
  size_t len = 0;
  ResourceStatus st = read_resource(name, &buf, &len);
  if (st != RES_OK) {
    release_codes(n, codes);
    resource_error(st, 105);
    return;
  }
  trace("read %zu bytes of %zu\n", len, len);
  int32_t r = install_fpg(n, codes, buf, len);
  pila[sp] = r >= 0 ? r : name_value;
}

static void _unload_fpg() {
  int32_t n = arg(1, 0);
  ret(1, 0);
  if (n < 0 || n >= MAX_FPG) {
    e(109);
    return;
  }
  if (!g[n].fpg) e(109);
  free_fpg_entry(n);
}

// ---------------------------------------------------------------------------
// MAP and PCX

int32_t store_loose(uint8_t *gr) {
  int32_t code = register_loose_graphic(gr);
  if (!code) {
    free_loose_graphic(gr);
    e(ERR_NO_LOOSE_CODE);
  }
  return code;
}

// A MAP file in buf (malloc'd, taken over): stays whole, with the record's
// header written at byte 1330 so that the file's points and pixels follow it.
static int32_t install_map(uint8_t *buf, size_t len) {
  if (process_map) process_map(reinterpret_cast<char *>(buf), (int)len);
  MapLayout map;
  if (!parse_map(buf, len, &map, nullptr)) {
    free(buf);
    e(144);
    return -1;
  }
  adapt_pixels(map.palette, buf + MAP_HEADER_BYTES + 4 * (size_t)map.num_points, (size_t)map.width * map.height);
  uint8_t *gr = buf + LOOSE_GAP;
  gr_set32(gr, GR_WIDTH, (int32_t)map.width);
  gr_set32(gr, GR_HEIGHT, (int32_t)map.height);
  gr_set32(gr, GR_NUM_POINTS, (int32_t)map.num_points);
  int32_t code = store_loose(gr);
  return code ? code : 0;
}

static int32_t install_pcx(uint8_t *buf, size_t len) {
  PcxInfo info;
  if (!parse_pcx(buf, len, &info, nullptr)) {
    free(buf);
    e(144);
    return -1;
  }
  uint8_t *gr = alloc_loose_graphic(info.width, info.height, 0);
  if (!gr) {
    free(buf);
    e(100);
    return 0;
  }
  uint8_t pal[768];
  bool whole = descomprime_PCX(buf, len, info, graphic_pixels(gr), pal);
  free(buf);
  if (!whole) {
    free_loose_graphic(gr);
    e(144);
    return -1;
  }
  adapt_pixels(pal, graphic_pixels(gr), (size_t)info.width * info.height);
  return store_loose(gr);
}

// A MAP or PCX file in buf (taken over). The code, 0 after most errors, -1
// after error 144 (the built-in then returns the name): every refusal of
// either parser, a file of neither kind included, is 144.
static int32_t install_loose_file(uint8_t *buf, size_t len) {
  if (len >= 7 && memcmp(buf, MAP_MAGIC, 7) == 0) return install_map(buf, len);
  return install_pcx(buf, len);
}

int32_t load_map_bytes(const uint8_t *data, size_t len) {
  uint8_t *buf = static_cast<uint8_t *>(malloc(len + 1));
  if (!buf) {
    e(100);
    return 0;
  }
  memcpy(buf, data, len);
  int32_t r = install_loose_file(buf, len);
  return r < 0 ? 0 : r;
}

// load_map on a name already read from the program: the result the
// built-in leaves (code, 0, or -1 for "the name").
static int32_t load_map_named(char *name) {
  uint8_t *buf = nullptr;
  size_t len = 0;
  ResourceStatus st = read_resource(name, &buf, &len);
  if (st != RES_OK) {
    resource_error(st, 143);
    return 0;
  }
  return install_loose_file(buf, len);
}

static void _load_map() {
  int32_t name_value = arg(1, 0);
  ret(1, 0);
  char name[FULL_MAX + 1];
  program_name(name_value, name, sizeof name);
  int32_t r = load_map_named(name);
  pila[sp] = r < 0 ? name_value : r;
}

// Frees loose graphic `code` and empties its slot.
static void drop_loose(int32_t code) {
  free_loose_graphic(file0_codes[code]);
  file0_codes[code] = nullptr;
}

static void _unload_map() {
  int32_t code = arg(1, 0);
  ret(1, code);
  if (code < FIRST_LOOSE_CODE || code >= FILE0_CODES || !file0_codes[code]) return;
  drop_loose(code);
}

static void _new_map() {
  int32_t w = arg(5, 0), h = arg(5, 1), cx = arg(5, 2), cy = arg(5, 3), colour = arg(5, 4);
  ret(5, 0);
  if (w < 1 || w > 32768 || h < 1 || h > 32768) return e(153);
  if (colour < 0 || colour > 255) return e(154);
  if (cx < 0 || cx >= w || cy < 0 || cy >= h) return e(155);
  uint8_t *gr = alloc_loose_graphic(w, h, 1);
  if (!gr) return e(100);
  uint8_t *pt = gr + GR_POINTS;
  put_u16(pt, (uint32_t)cx);
  put_u16(pt + 2, (uint32_t)cy);
  memset(graphic_pixels(gr), colour, (size_t)w * h);
  pila[sp] = store_loose(gr);
}

static void _load_screen() {
  int32_t name_value = arg(1, 0);
  ret(1, 0);
  char name[FULL_MAX + 1];
  program_name(name_value, name, sizeof name);
  int32_t code = load_map_named(name);
  if (code <= 0) return;
  if (load_screen_hook) load_screen_hook(code);
  drop_loose(code);
}

// ---------------------------------------------------------------------------
// Writers

std::vector<uint8_t> encode_map(const uint8_t *pixels, int32_t w, int32_t h) {
  std::vector<uint8_t> out;
  if (w < 1 || h < 1 || w > 65535 || h > 65535) return out;
  size_t area = (size_t)w * (size_t)h;
  try {
    out.assign(MAP_HEADER_BYTES + area, 0);
  } catch (...) {
    return std::vector<uint8_t>();
  }
  uint8_t *m = out.data();
  memcpy(m, MAP_MAGIC, 7);
  put_u16(m + 8, (uint32_t)w);
  put_u16(m + 10, (uint32_t)h);
  m[12] = 1;
  memcpy(m + 48, program_palette, 768);
  default_colour_ranges(m + 816);
  memcpy(m + MAP_HEADER_BYTES, pixels, area);
  return out;
}

int graba_MAP(const uint8_t *pixels, int32_t w, int32_t h, FILE *out) {
  std::vector<uint8_t> file = encode_map(pixels, w, h);
  if (file.empty()) return 1;
  return fwrite(file.data(), 1, file.size(), out) == file.size() ? 0 : 2;
}

// save_map and save_pcx: the graphic written in one format through the
// output-file rule, replacing an old file only once the new one is complete.
// A name over 255 characters cannot be created (123); a write that fails (a
// full disk) is error 124, with the old file left as it was.
static void save_graphic(bool pcx) {
  int32_t file = arg(3, 0), code = arg(3, 1), name_value = arg(3, 2);
  ret(3, 0);
  char name[256];
  bool named = program_name(name_value, name, sizeof name);
  uint8_t *gr = graphic_check(file, code);
  if (!gr) return;
  int32_t w = graphic_width(gr), h = graphic_height(gr);
  SafeFile sf;
  if (!named || !open_save_file(name, &sf)) return e(123);
  std::vector<uint8_t> data =
      pcx ? encode_pcx(graphic_pixels(gr), w, h, program_palette) : encode_map(graphic_pixels(gr), w, h);
  if (data.empty()) {
    safe_abort(&sf);
    return e(100);
  }
  safe_put(&sf, data.data(), data.size());
  if (!safe_commit(&sf)) return e(124);
  pila[sp] = 1;
}

static void _save_map() { save_graphic(false); }
static void _save_pcx() { save_graphic(true); }

void register_graphics_builtins() {
  static const BuiltinRow rows[] = {
      {bi_load_fpg, _load_fpg},
      {bi_unload_fpg, _unload_fpg},
      {bi_load_map, _load_map},
      {bi_unload_map, _unload_map},
      {bi_new_map, _new_map},
      {bi_save_pcx, _save_pcx},
      {bi_save_map, _save_map},
      {bi_load_screen, _load_screen},
  };
  register_builtins(own_files, rows);
}

